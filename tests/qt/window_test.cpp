/*
 * Drives the real window through Qt and checks what a user would meet: the starting state, the
 * counter, the spinner, the run behind the result button, the error box and the layout. Each
 * window test builds a TForm1 over a fresh folder, clicks or types, then looks at the widgets, the
 * files written and the recorded requests to open the paper. An error box holds up the click that
 * raised it, so PressResult plants a timer beforehand that reads and closes the box from inside. A
 * separate test compares the group box frame with the style's own drawing. main creates the
 * QApplication that the widgets need before the tests run.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "generation/cp1251.h"
#include "generation/random_stream.h"
#include "tests/run_fixture.h"
#include "ui/layout.h"
#include "ui/qt/group_box_style.h"
#include "ui/qt/start_up.h"
#include "ui/qt/unit1.h"
#include "ui/qt/up_down.h"

// Readable failures for Qt's strings.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace morvex::ui {
namespace {

// What the error box showed, read while it was open.
struct BoxSeen {
    // The fields are copies, because the test looks at them after the box has been dismissed.
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    Qt::TextFormat format;
    QList<QAbstractButton*>::size_type buttonCount;
    bool modal;
};

// A window over a fresh folder, with the request to open the paper recorded, not carried out.
class WindowTest : public testing::RunFolder {
protected:
    void SetUp() override {
        // The base class comes first, as the environment handed to the window is built from the
        // fixture's folder.
        RunFolder::SetUp();
        form.emplace(Environment(random));
    }
    void TearDown() override {
        // The window goes before the fixture takes down the folder it works in.
        form.reset();
        RunFolder::TearDown();
    }

    std::array<QCheckBox*, 14> Boxes() const {
        std::array<QCheckBox*, 14> boxes{};
        for (int kind = 1; kind <= 14; ++kind) {
            // Kind k sits at index k - 1, so c1b1 is boxes[0] and c1b14 is boxes[13]. A box that
            // is not found leaves a null pointer, which StartsAsLaidOut asserts against.
            boxes[static_cast<std::size_t>(kind - 1)] =
                form->findChild<QCheckBox*>(QString("c1b%1").arg(kind));
        }
        return boxes;
    }

    // Presses the result button; when an error box comes up, reads it and presses its OK.
    std::optional<BoxSeen> PressResult() {
        std::optional<BoxSeen> seen;
        QTimer watcher;
        watcher.setSingleShot(true);
        // Runs inside the error box's own event loop, while the click below is still waiting. If
        // no modal message box is up, nothing is recorded and the result stays empty.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            seen = BoxSeen{box->windowTitle(),    box->text(),
                           box->icon(),           box->textFormat(),
                           box->buttons().size(), box->windowModality() == Qt::ApplicationModal};
            // Pressed only after the fields have been read; this closes the box and lets the click
            // return.
            box->button(QMessageBox::Ok)->click();
        });
        // Has to start before the click, which does not return until an error box has been closed.
        // A zero timeout fires as soon as an event loop runs.
        watcher.start(0);
        form->Morvex->click();
        // On a run without an error the timer may still be pending; stopping it keeps it from
        // firing later on.
        watcher.stop();
        return seen;
    }

    // The paper is stored in CP1251 while the literals in these tests are UTF-8, so it is decoded
    // before being searched.
    std::string PaperUtf8() const { return DecodeCp1251(ReadBytes(kPaperFileName)); }

    // Declared before form, so it is destroyed after the window whose environment was made from
    // it.
    RandomStream random;
    std::optional<TForm1> form;
};

TEST_F(WindowTest, StartsAsLaidOut) {
    for (QCheckBox* box : Boxes()) {
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_FALSE(box->isTristate());
    }
    EXPECT_EQ(form->Edit1->text(), "20");
    // The edit field and the spinner each show a count, and the two must agree from the start.
    EXPECT_EQ(form->UpDown1->Position(), 20);
    EXPECT_EQ(form->Label5->text(), "0");
    EXPECT_EQ(form->windowTitle(), "Morvex v0.03 (Генератор контрольных)");
    EXPECT_EQ(form->objectName(), "Form1");
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(form->minimumSize(), QSize(442, 457));
    EXPECT_EQ(form->maximumSize(), QSize(442, 457));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->Memo1->toPlainText(),
              "1. Галочками отметьте типы заданий\n2. Поставьте количество вариантов\n"
              "3. Нажмине кнопку \"Результат\"");
    EXPECT_EQ(form->TabbedNotebook1->count(), 1);
    EXPECT_EQ(form->TabbedNotebook1->tabText(0), "6 класс");
    // No practical limit on the length of the typed count; a bad value is reported when the button
    // is pressed.
    EXPECT_EQ(form->Edit1->maxLength(), std::numeric_limits<int>::max());
    EXPECT_EQ(QFontInfo(form->font()).family(), "Liberation Sans");
}

TEST_F(WindowTest, EveryControlIsFoundByNameAndReadByItsText) {
    for (const ControlSpec& row : kLayout) {
        const auto* control = form->findChild<QWidget*>(QString::fromUtf8(row.name));
        ASSERT_NE(control, nullptr) << row.name;
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(const_cast<QWidget*>(control));
        ASSERT_NE(accessible, nullptr) << row.name;
        // Panels, the memo and the notebook are only required to have an accessible interface; the
        // other kinds must also have a name that a screen reader can speak.
        const bool named = row.kind != ControlKind::Panel && row.kind != ControlKind::Memo &&
                           row.kind != ControlKind::TabbedNotebook;
        if (named) {
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << row.name;
        }
    }
    // An edit field has no caption of its own, so its accessible name comes from the label that
    // has it as buddy, trailing space included.
    EXPECT_EQ(form->Label1->buddy(), form->Edit1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Edit1)->text(QAccessible::Name),
              "Всего вариантов: ");
    // The arrows are checked for a name set explicitly, since an arrow alone gives a screen reader
    // nothing to say.
    EXPECT_FALSE(form->UpDown1->UpArrow()->accessibleName().isEmpty());
    EXPECT_FALSE(form->UpDown1->DownArrow()->accessibleName().isEmpty());
}

TEST_F(WindowTest, ShowsCentredOnTheScreen) {
    ShowCentred(*form);
    // The frame's size is known only once the window system has shown the window, so the geometry
    // is read after this wait and after the pending events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*form));
    QCoreApplication::processEvents();
    const QRect screen = form->screen()->geometry();
    const QRect outer = form->frameGeometry();
    // The frame is centred, not just the client area, and over the whole screen. On a screen 1280
    // wide, a frame 442 wide starts at (1280 - 442) / 2 = 419; a frame larger than the screen
    // starts at 0, not at a negative position.
    EXPECT_EQ(outer.left(), std::max(0, (screen.width() - outer.width()) / 2));
    EXPECT_EQ(outer.top(), std::max(0, (screen.height() - outer.height()) / 2));
    EXPECT_EQ(form->size(), QSize(442, 457));
}

TEST_F(WindowTest, CounterFollowsEveryTickAndUntick) {
    const auto boxes = Boxes();
    // Measured while the label shows "0", for comparison with the two-digit text later.
    const int baseWidth = form->Label5->width();
    // Kind number, then the counter after clicking that box.
    const std::vector<std::pair<int, const char*>> clicks = {
        {3, "1"}, {3, "0"}, {14, "1"}, {1, "2"}, {7, "3"}, {14, "2"}, {1, "1"}, {7, "0"}};
    for (const auto& [kind, shown] : clicks) {
        QTest::mouseClick(boxes[static_cast<std::size_t>(kind - 1)], Qt::LeftButton);
        EXPECT_EQ(form->Label5->text(), shown) << "after clicking c1b" << kind;
    }
    // The clicks above leave all the boxes unticked, so one click on each ticks the full fourteen.
    for (QCheckBox* box : boxes) box->click();
    EXPECT_EQ(form->Label5->text(), "14");
    // The label widens with its text while its left edge stays at 320.
    EXPECT_GT(form->Label5->width(), baseWidth);
    EXPECT_EQ(form->Label5->x(), 320);
    // The Space key ticks as a click does.
    boxes[4]->setFocus();
    // boxes[4] is c1b5, ticked by the loop above, so the key unticks it and the counter drops from
    // 14 to 13.
    QTest::keyClick(boxes[4], Qt::Key_Space);
    EXPECT_EQ(form->Label5->text(), "13");
}

TEST_F(WindowTest, SpinnerStepsWithinZeroToHundredAndNeverLimitsTyping) {
    QToolButton* down = form->UpDown1->DownArrow();
    // The count starts at 20, so twenty presses reach exactly 0, and the five after that must not
    // go below it.
    for (int press = 1; press <= 20; ++press) down->click();
    EXPECT_EQ(form->Edit1->text(), "0");
    for (int press = 0; press < 5; ++press) down->click();
    EXPECT_EQ(form->Edit1->text(), "0");

    // From 0, the first hundred presses reach 100 and the other twenty change nothing. The keys go
    // to the edit field, which has to pass them on to the spinner.
    for (int press = 0; press < 120; ++press) QTest::keyClick(form->Edit1, Qt::Key_Up);
    EXPECT_EQ(form->Edit1->text(), "100");
    QTest::keyClick(form->Edit1, Qt::Key_Down);
    EXPECT_EQ(form->Edit1->text(), "99");
    form->UpDown1->UpArrow()->click();
    EXPECT_EQ(form->Edit1->text(), "100");

    form->Edit1->clear();
    // A typed 500 is beyond the spinner's range and must be neither cut to 100 nor refused.
    QTest::keyClicks(form->Edit1, "500");
    EXPECT_EQ(form->Edit1->text(), "500");
    EXPECT_EQ(PressResult(), std::nullopt);
    const std::string paper = PaperUtf8();
    // The "<" ends the number, so 500 cannot match as the start of a longer one. Variant 500
    // present and 501 absent show that the count was used as typed.
    EXPECT_NE(paper.find("Вариант №500<"), std::string::npos);
    EXPECT_EQ(paper.find("Вариант №501<"), std::string::npos);
}

TEST_F(WindowTest, ResultWithNothingTickedRunsAndOpensThePaper) {
    // No ticks is a valid request: the run raises no error, writes a paper and asks once for it to
    // be opened.
    EXPECT_EQ(PressResult(), std::nullopt);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], folder / kPaperFileName);
    EXPECT_TRUE(std::filesystem::exists(folder / kPaperFileName));
    EXPECT_TRUE(form->Morvex->isEnabled());
    EXPECT_EQ(form->Edit1->text(), "20");
    EXPECT_EQ(form->Label5->text(), "0");
}

TEST_F(WindowTest, RunFromTicksWritesEachTickedKindPerVariant) {
    form->c1b2->click();
    form->c1b13->click();
    form->Edit1->setText("3");
    EXPECT_EQ(PressResult(), std::nullopt);
    const std::string paper = PaperUtf8();
    std::size_t xyz = 0;
    // Each search restarts one byte past the last hit. The phrase must occur once per variant, 3
    // in all, although two kinds are ticked.
    for (auto at = paper.find("Найдите значение"); at != std::string::npos;
         at = paper.find("Найдите значение", at + 1)) {
        ++xyz;
    }
    EXPECT_EQ(xyz, 3u);
    EXPECT_EQ(form->Label5->text(), "2");
    EXPECT_TRUE(form->c1b2->isChecked());
    EXPECT_TRUE(form->c1b13->isChecked());
}

TEST_F(WindowTest, ErrorsShowInTheErrorBoxAndLeaveTheWindowAsItWas) {
    InitialiseApplication();
    form->c1b5->click();
    form->Edit1->setText("abc");
    const std::optional<BoxSeen> seen = PressResult();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->text, "'abc' is not a valid integer value.");
    EXPECT_EQ(seen->caption, "qt_tests");
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_EQ(seen->format, Qt::PlainText);
    EXPECT_EQ(seen->buttonCount, 1);
    EXPECT_TRUE(seen->modal);
    EXPECT_TRUE(opened.empty());
    // A bad count is refused before a paper is made, so the folder has no file under that name.
    EXPECT_FALSE(std::filesystem::exists(folder / kPaperFileName));
    EXPECT_EQ(form->Edit1->text(), "abc");
    EXPECT_EQ(form->Label5->text(), "1");
    EXPECT_TRUE(form->c1b5->isChecked());

    // Markup in the count text shows as typed.
    form->Edit1->setText("<b>7</b>");
    EXPECT_EQ(PressResult()->text, "'<b>7</b>' is not a valid integer value.");

    // A paper that cannot be created reaches the same box, naming the file.
    form->Edit1->setText("2");
    // A folder under the paper's name makes creating the file fail.
    std::filesystem::create_directory(folder / kPaperFileName);
    const std::optional<BoxSeen> fileError = PressResult();
    ASSERT_TRUE(fileError.has_value());
    // Only the file name is checked, as the system's part of the message depends on the locale.
    EXPECT_TRUE(fileError->text.contains("kont.html")) << fileError->text.toStdString();
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowTest, ControlsStandWhereTheTableSays) {
    // Geometry is relative to the parent, so the table's position for the group box only holds if
    // its parent is the notebook's page.
    EXPECT_EQ(form->GroupBox1->parentWidget(), form->TabbedNotebook1->widget(0));
    for (const ControlSpec& row : kLayout) {
        SCOPED_TRACE(std::string(row.name));
        const auto* control = form->findChild<QWidget*>(QString::fromUtf8(row.name));
        ASSERT_NE(control, nullptr);
        const QRect expected(row.rect.left, row.rect.top, row.rect.width, row.rect.height);
        const QRect actual = control->geometry();
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            // A label is as wide as its text, which the chosen font keeps near the table.
            EXPECT_EQ(actual.topLeft(), expected.topLeft());
            EXPECT_EQ(actual.height(), expected.height());
            EXPECT_NEAR(actual.width(), expected.width(), 4);
            // The tolerance above must not hide a clipped caption, so the text is also measured in
            // the label's own font.
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
                      actual.width());
        } else {
            EXPECT_EQ(actual, expected);
        }
        if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
            EXPECT_TRUE(box->font().bold());
            EXPECT_LE(box->sizeHint().width(), actual.width()) << "text cut off";
        }
    }
    EXPECT_EQ(form->Panel1->geometry(), QRect(8, 416, 425, 33));
    EXPECT_EQ(form->Panel1->frameShadow(), QFrame::Raised);
    EXPECT_EQ(form->Panel1->lineWidth(), 1);
    EXPECT_TRUE(form->Label5->font().bold());
    EXPECT_FALSE(form->Label4->font().bold());
    // The group box itself is not bold, so the boldness checked above cannot have been inherited
    // from it.
    EXPECT_FALSE(form->GroupBox1->font().bold());
}

// The group box frame the window draws itself must be the one the application's style draws,
// pixel for pixel: at the window's font, at the sizes another screen density gives, and where it
// leaves the drawing to the application's style (no caption, a check box in the caption).
TEST(GroupBoxStyleTest, DrawsTheFrameAsTheApplicationsStyleDoes) {
    struct Case {
        int pixels;
        const char* title;
        bool checkable;
    };
    for (const Case& sample :
         {Case{11, "Сложение отрицательнх чисел", false}, Case{9, "Сложение", false},
          Case{13, "Сложение", false}, Case{16, "Сложение", false}, Case{22, "Сложение", false},
          Case{11, "", false}, Case{11, "Сложение", true}}) {
        SCOPED_TRACE(::testing::Message() << sample.pixels << " px, \"" << sample.title << '"');
        QWidget window;
        QFont font = WindowFont();
        font.setPixelSize(sample.pixels);
        // The box takes its font from the window, as the real one does, and so is drawn at the
        // sample's size.
        window.setFont(font);
        // Declared after its parent, the box is destroyed first and takes itself off the parent's
        // list, so it is not deleted twice.
        QGroupBox box(QString::fromUtf8(sample.title), &window);
        box.setCheckable(sample.checkable);
        box.setGeometry(0, 0, 201, 305);
        // Must be taken before setStyle, while the box is still drawn by the application's style;
        // it is the reference picture.
        const QImage drawnByTheApplication = box.grab().toImage();
        box.setStyle(GroupBoxStyle::Instance());
        EXPECT_EQ(box.grab().toImage(), drawnByTheApplication);
    }
}

}  // namespace
}  // namespace morvex::ui

// Google Test reads its flags first, so list_tests is already set when it is checked and
// QApplication gets only the arguments left over.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window system, and the build lists them on any machine.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
