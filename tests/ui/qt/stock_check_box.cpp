// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog with one stock check box and nothing of the program's: what the screen-reader check
// times a tick of the program's against, in the same session.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Stock check box");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QCheckBox("Stock", &dialog));
    dialog.show();
    return QApplication::exec();
}
