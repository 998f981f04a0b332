// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace morvex::ui {

// Where a Wayland compositor draws no title bars (weston, GNOME's mutter), Qt draws its own, and
// its own title bar offers minimise and maximise on every window whatever the window's flags (Qt
// 6.4's bradient draws all three; the adwaita decoration of later Qts takes its buttons from the
// desktop's layout, not from the window): the fixed window would offer a maximise that does
// nothing, and the error box could be minimised away, leaving the window it blocks looking alive.
// There the program runs through X11 (Xwayland), whose window manager draws the title bars by the
// flags, as the compositor's own does for X11 windows.
//
// The arguments to hand QApplication: argv as it is, with "-platform xcb" added where Qt would
// otherwise draw the title bars itself, so that nothing the program starts (the browser) inherits
// the choice. A platform already chosen (QT_QPA_PLATFORM, -platform) is kept.
class PlatformArguments {
public:
    PlatformArguments(int argc, char** argv);
    PlatformArguments(const PlatformArguments&) = delete;
    PlatformArguments& operator=(const PlatformArguments&) = delete;

    // Kept alive for QApplication, which holds on to both.
    int& Count() { return count_; }
    char** Values() { return values_.data(); }
    bool ThroughX11() const { return throughX11_; }

private:
    std::vector<std::string> storage_;
    std::vector<char*> values_;
    int count_ = 0;
    bool throughX11_ = false;
};

// The rule itself, for its tests: whether to add "-platform xcb", from the environment's
// display variables, whether the arguments choose a platform, and whether the Wayland
// compositor draws title bars (asked only where it matters).
struct DisplaySetting {
    bool platformChosen = false;  // QT_QPA_PLATFORM set, or a -platform argument
    bool waylandSession = false;  // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland
    bool x11Display = false;      // DISPLAY set: Xwayland or an X server to go to
};
bool GoesThroughX11(const DisplaySetting& setting, bool (*compositorDrawsTitleBars)());

// Whether the Wayland compositor offers to draw title bars (zxdg_decoration_manager_v1), asked
// over a connection of its own that is closed again; false where there is none to ask.
bool CompositorDrawsTitleBars();

}  // namespace morvex::ui
