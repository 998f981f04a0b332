// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/error_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "ui/error_report.h"

namespace morvex::ui {
namespace {

// Everything the box is, on a box of its own: the stop icon, one OK with the focus, the
// application's title, application-modal, the text as plain text byte for byte, an alert for a
// screen reader, the description on the OK button, and Ctrl+C copying it.
TEST(ErrorBox, ShowsTheReportAsAMessageBoxDoes) {
    const ErrorReport report{"'<b>7</b>' is not a valid integer value.", "Ошибка: пояснение"};
    ErrorBox box(report, nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));

    EXPECT_EQ(box.windowTitle(), QCoreApplication::applicationName());
    EXPECT_FALSE(box.Icon()->pixmap().isNull());
    EXPECT_EQ(box.findChildren<QAbstractButton*>().size(), 1);
    EXPECT_EQ(box.OkButton()->text().remove('&'), "OK");
    EXPECT_EQ(QApplication::focusWidget(), box.OkButton());
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box.ShownText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(box.Text().toStdString(), report.text);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);
    // The alert's event as it opens reaches only a reader listening over AT-SPI: the
    // screen-reader check hears it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box.OkButton())
                  ->text(QAccessible::Description)
                  .toStdString(),
              report.description);

    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    const QString rule = "---------------------------\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rule + box.windowTitle() + "\n" + rule +
                                                        QString::fromStdString(report.text) +
                                                        "\n" + rule + "OK   \n" + rule);

    QTest::keyClick(box.OkButton(), Qt::Key_Space);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

// Minimised all the same (a window manager's key or menu), the box comes straight back.
TEST(ErrorBox, CannotBeLeftMinimised) {
    QWidget window;
    window.show();
    ErrorBox box(ErrorReport{"'abc' is not a valid integer value.", ""}, &window);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&box] { return !box.isMinimized() && box.isActiveWindow(); }))
        << "the box stayed minimised";
}

// A report without a description tells a reader nothing beside its text.
TEST(ErrorBox, AReportWithoutADescriptionAddsNone) {
    const ErrorBox box(ReportOf("Не удалось записать файл kont.html: сбой"), nullptr);
    EXPECT_EQ(box.Text(), "Не удалось записать файл kont.html: сбой.");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(box.OkButton())->text(QAccessible::Description), "");
}

}  // namespace
}  // namespace morvex::ui
