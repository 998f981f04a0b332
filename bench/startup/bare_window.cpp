// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up: the least a Qt Widgets program of the main window's size does to
// show some Cyrillic text. No font, palette or style is set, as in any plain Qt program.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(442, 457);
    QLabel label(QString::fromUtf8("Генератор контрольных"), &window);
    label.move(8, 8);
    window.show();
    return QApplication::exec();
}
