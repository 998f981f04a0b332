// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/start_up.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/ending_signals.h"
#include "ui/qt/first_frame.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

void InitialiseApplication() {
    // Lets a Wayland desktop match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    // Only the name: a display name would also be appended to the window's title bar text.
    const std::string title =
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString());
    QCoreApplication::setApplicationName(QString::fromStdString(title));
}

QTranslator* InstallQtCatalogue() {
    auto* catalogue = new QTranslator(QCoreApplication::instance());
    if (!catalogue->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(catalogue)) {
        delete catalogue;
        return nullptr;
    }
    return catalogue;
}

void KeepProportionalFont() {
    QFont font = QApplication::font();
    if (!QFontInfo(font).fixedPitch()) return;
    font.setFamilies({QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

bool DisplayGiven() {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
    std::fputs("morvex: нет графического дисплея\n", stderr);
    return false;
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({"Liberation Sans", "Arial", "sans-serif"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    // Stems and advances on whole pixels, as the classic window's bitmap font has them. It also
    // renders each glyph once: with the light hinting most desktops ask for, glyphs are placed
    // at fractions of a pixel and each is rendered again for every fraction it lands on, all
    // before the first frame.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void TakeEndingSignals(int descriptor) {
    if (descriptor < 0) return;
    // The application's for its life: a signal that comes while the window closes still ends
    // the program by it.
    auto* notifier =
        new QSocketNotifier(descriptor, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [descriptor] { platform::EndByHeldSignal(descriptor); });
}

void SetDesktopIcon(QWidget& window) {
    // The desktop's icon for the program, by the name its desktop entry gives; none at all
    // where the icon theme has no such icon.
    const QString icon = QString::fromLatin1(kIconName);
    window.setWindowIcon(QIcon::hasThemeIcon(icon) ? QIcon::fromTheme(icon) : QIcon());
}

void ShowCentred(QWidget& window) {
    CentreOnScreen(window);
    window.show();
    // The focus is drawn with its mark from the start, as after a Tab, so that a keyboard user
    // sees at once where Space and Tab will act. Showing a window clears the mark, so it is set
    // only now.
    window.setAttribute(Qt::WA_KeyboardFocusChange);
    // A window manager adds its frame only once the window is mapped; centre again by the
    // outer size it has then.
    QTimer::singleShot(0, &window, [&window] { CentreOnScreen(window); });
    // Finding an icon in the desktop's theme reads the theme's whole index, even where it finds
    // none; the icon is first needed by the taskbar, not by the first frame.
    AfterFirstFrame(window, [&window] { SetDesktopIcon(window); });
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect area = screen->geometry();
    const QSize outer = window.frameGeometry().size();
    const int left = std::max(0, (area.width() - outer.width()) / 2);
    const int top = std::max(0, (area.height() - outer.height()) / 2);
    window.move(area.left() + left, area.top() + top);
}

}  // namespace morvex::ui
