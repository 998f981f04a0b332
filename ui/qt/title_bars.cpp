// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/title_bars.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace morvex::ui {

namespace {

// A variable set to an empty string counts as unset, so DISPLAY="" gives no X display to go to.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool IsWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return IsSet("WAYLAND_DISPLAY") || (type != nullptr && std::string_view(type) == "wayland");
}

// Only the option's presence counts, not its value: "-platform xcb" and "--platform=offscreen"
// both return true. The scan starts at 1 to pass over the program's name.
bool ChoosesPlatform(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform" ||
            argument.starts_with("-platform=") || argument.starts_with("--platform=")) {
            return true;
        }
    }
    return false;
}

// Runs inside the round trip, once per global announced; data is the caller's bool, which is only
// ever raised, so later globals cannot undo a match.
void NoteGlobal(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/,
                const char* interface, std::uint32_t /*version*/) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool*>(data) = true;
}

// libwayland aborts on an event whose handler is null, so removals need one too.
void IgnoreRemoval(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

}  // namespace

bool CompositorDrawsTitleBars() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    bool offered = false;
    wl_registry* registry = wl_display_get_registry(display);
    // libwayland keeps the pointer to the listener rather than a copy, hence static storage.
    static const wl_registry_listener kListener = {NoteGlobal, IgnoreRemoval};
    wl_registry_add_listener(registry, &kListener, &offered);
    // One round trip brings every global the compositor has.
    const bool answered = wl_display_roundtrip(display) >= 0;
    // The registry belongs to the connection, so it goes before the disconnect.
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}

bool GoesThroughX11(const DisplaySetting& setting, bool (*compositorDrawsTitleBars)()) {
    if (setting.platformChosen || !setting.waylandSession || !setting.x11Display) return false;
    return !compositorDrawsTitleBars();
}

PlatformArguments::PlatformArguments(int argc, char** argv) {
    const DisplaySetting setting{IsSet("QT_QPA_PLATFORM") || ChoosesPlatform(argc, argv),
                                 IsWaylandSession(), IsSet("DISPLAY")};
    throughX11_ = GoesThroughX11(setting, CompositorDrawsTitleBars);
    storage_.assign(argv, argv + argc);
    if (throughX11_) {
        storage_.insert(storage_.begin() + (argc > 0 ? 1 : 0), {"-platform", "xcb"});
    }
    // Pointers are taken only once storage_ has its final contents: an insertion moves the strings
    // and would leave them dangling.
    for (std::string& argument : storage_) values_.push_back(argument.data());
    count_ = static_cast<int>(storage_.size());
    // The closing null follows argv's convention and stays out of count_: with "-platform xcb"
    // added to one argument, count_ is 3 and values_ holds 4.
    values_.push_back(nullptr);
}

}  // namespace morvex::ui
