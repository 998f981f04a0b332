// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/press_filter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace morvex::ui {
namespace {

// A bare window with one push button and one edit, whose button's every click is a run that
// keeps the thread for a while; the program's loop is the test's, through the filter.
class PressFilterTest : public ::testing::Test {
public:
    void SetUp() override {
        WNDCLASSW type{};
        type.lpfnWndProc = &PressFilterTest::Proc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"PressFilterTest";
        RegisterClassW(&type);
        window = CreateWindowExW(0, L"PressFilterTest", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                 0, 300, 200, nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        button = CreateWindowExW(0, L"BUTTON", L"Результат", WS_CHILD | WS_VISIBLE, 10, 10, 100,
                                 30, window, nullptr, type.hInstance, nullptr);
        edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 50, 100, 20, window,
                               nullptr, type.hInstance, nullptr);
        filter.Watch(button);
        current = this;
        runs = 0;
    }
    void TearDown() override {
        DestroyWindow(window);
        current = nullptr;
    }

    // The program's loop over what is waiting.
    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (filter.Drops(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    static void PostClick(HWND target) {
        PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && current != nullptr) {
            current->filter.Run([] {
                ++current->runs;
                if (current->duringRun) current->duringRun();
                Sleep(100);
            });
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static inline PressFilterTest* current = nullptr;
    HWND window = nullptr;
    HWND button = nullptr;
    HWND edit = nullptr;
    PressFilter filter;
    int runs = 0;
    void (*duringRun)() = nullptr;
};

// While the run is busy the teacher clicks the button again, presses Enter and Space on it,
// and types into the edit: the presses are dropped, the typing is handled after the run, in
// its order, and a press after the run starts one.
TEST_F(PressFilterTest, OnlyWhatWouldStartAnotherRunIsDropped) {
    duringRun = [] {
        if (current->runs > 1) return;
        PostClick(current->button);
        for (WPARAM key : {VK_RETURN, VK_SPACE}) {
            PostMessageW(current->button, WM_KEYDOWN, key, 1);
            PostMessageW(current->button, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        }
        for (wchar_t c : std::wstring(L"42")) PostMessageW(current->edit, WM_CHAR, c, 1);
    };
    PostClick(button);
    Pump();
    EXPECT_EQ(runs, 1);
    wchar_t typed[8] = {};
    GetWindowTextW(edit, typed, 8);
    EXPECT_EQ(std::wstring(typed), L"42");

    // Made after the run: a run again.
    Sleep(20);
    PostClick(button);
    Pump();
    EXPECT_EQ(runs, 2);
}

// A run's error box comes after what was made meanwhile, which is handed on in its order.
TEST_F(PressFilterTest, WaitingInputIsHandedOnInItsOrderWithoutThePresses) {
    duringRun = [] {
        PostMessageW(current->edit, WM_KEYDOWN, 'A', 1);
        PostClick(current->button);
        PostMessageW(current->edit, WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u));
    };
    filter.Run([this] { duringRun(); });
    std::string order;
    filter.HandleWaitingInput([&order](MSG& msg) {
        switch (msg.message) {
            case WM_KEYDOWN:
                order += "key down, ";
                break;
            case WM_KEYUP:
                order += "key up, ";
                break;
            case WM_LBUTTONUP:
                order += "button up, ";
                break;
            default:
                order += "other, ";
                break;
        }
    });
    // The button's release passes: with its press gone, it presses nothing.
    EXPECT_EQ(order, "key down, button up, key up, ");
}

}  // namespace
}  // namespace morvex::ui
