// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/title_bars.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace morvex::ui {
namespace {

bool Draws() { return true; }
bool DrawsNone() { return false; }

// Through X11 only on a Wayland desktop that draws no title bars, with an X11 display beside it
// and no platform chosen.
TEST(TitleBars, X11OnlyWhereQtWouldDrawTheTitleBars) {
    struct Case {
        DisplaySetting setting;
        bool compositorDraws;
        bool throughX11;
    };
    // clang-format off
    const Case cases[] = {
        {{false, true, true}, false, true},    // GNOME, weston: Xwayland
        {{false, true, true}, true, false},    // KWin draws them: Wayland as it is
        {{true, true, true}, false, false},    // QT_QPA_PLATFORM or -platform: kept
        {{false, true, false}, false, false},  // no Xwayland to go to
        {{false, false, true}, false, false},  // an X11 desktop
    };
    // clang-format on
    for (const Case& row : cases) {
        EXPECT_EQ(GoesThroughX11(row.setting, row.compositorDraws ? Draws : DrawsNone),
                  row.throughX11)
            << "chosen " << row.setting.platformChosen << ", Wayland "
            << row.setting.waylandSession << ", X11 " << row.setting.x11Display
            << ", compositor draws " << row.compositorDraws;
    }
}

// Sets a variable for one test and puts it back.
class Variable {
public:
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Variable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<std::string> Handed(PlatformArguments& arguments) {
    return {arguments.Values(), arguments.Values() + arguments.Count()};
}

// A Wayland display nobody answers on counts as one that draws no title bars: the program's
// own arguments follow "-platform xcb"; a platform the user chose stays theirs.
TEST(TitleBars, TheArgumentsGainTheX11PlatformOnlyWhereNoneWasChosen) {
    const Variable wayland("WAYLAND_DISPLAY", "morvex-no-such-display");
    const Variable x11("DISPLAY", ":99");
    std::string program = "morvex";
    std::string style = "-style";
    std::string fusion = "Fusion";
    char* argv[] = {program.data(), style.data(), fusion.data(), nullptr};
    {
        const Variable none("QT_QPA_PLATFORM", nullptr);
        PlatformArguments arguments(3, argv);
        EXPECT_TRUE(arguments.ThroughX11());
        EXPECT_EQ(Handed(arguments),
                  (std::vector<std::string>{"morvex", "-platform", "xcb", "-style", "Fusion"}));
        EXPECT_EQ(arguments.Values()[arguments.Count()], nullptr);
    }
    const Variable chosen("QT_QPA_PLATFORM", "wayland");
    PlatformArguments arguments(3, argv);
    EXPECT_FALSE(arguments.ThroughX11());
    EXPECT_EQ(Handed(arguments), (std::vector<std::string>{"morvex", "-style", "Fusion"}));
}

}  // namespace
}  // namespace morvex::ui
