// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "generation/cp1251.h"
#include "generation/kind_selection.h"
#include "generation/random_stream.h"
#include "tests/platform/run_folder.h"
#include "tests/ui/qt/text_queries.h"
#include "ui/layout.h"
#include "ui/qt/error_box.h"
#include "ui/qt/first_frame.h"
#include "ui/qt/paper_opener.h"
#include "ui/qt/start_up.h"
#include "ui/qt/unit1.h"
#include "ui/qt/up_down.h"
#include "ui/window_rules.h"

namespace morvex::ui {
namespace {

// What the error box showed, read while it was open.
struct BoxSeen {
    QString caption;
    QString text;
    bool stopIcon;
    Qt::TextFormat format;
    qsizetype buttonCount;
    bool modal;
    // Where the box, its OK button and its shown text lay on the screen, and the screen's area.
    QRect frame;
    QRect okButton;
    QRect shown;
    QRect screen;
    // The text as the box shows it, whether all its lines fit, and its face.
    QString shownText;
    bool shownWhole;
    bool shownFixedPitch;
    // What a screen reader is told beside the text, on the OK button that has the focus.
    QString description;
};

QRect GlobalRect(const QWidget& widget) {
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

// Reads every error box that comes up while it lives and presses its OK, so that a test goes on
// past the box's own event loop.
class BoxWatcher {
public:
    BoxWatcher() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<ErrorBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            const QLabel* shown = box->ShownText();
            seen_.push_back(
                BoxSeen{box->windowTitle(), box->Text(), !box->Icon()->pixmap().isNull(),
                        shown->textFormat(), box->findChildren<QAbstractButton*>().size(),
                        box->windowModality() == Qt::ApplicationModal, box->frameGeometry(),
                        GlobalRect(*box->OkButton()), GlobalRect(*shown),
                        box->screen()->availableGeometry(), shown->text(),
                        shown->heightForWidth(shown->width()) <= shown->height(),
                        QFontInfo(shown->font()).fixedPitch(),
                        QAccessible::queryAccessibleInterface(box->OkButton())
                            ->text(QAccessible::Description)});
            box->OkButton()->click();
        });
        timer_.start();
    }

    std::optional<BoxSeen> First() const {
        if (seen_.empty()) return std::nullopt;
        return seen_.front();
    }

    // Lets the event loop run until a box has come and gone, for at most the limit.
    std::optional<BoxSeen> Await(int milliseconds = 20000) {
        (void)QTest::qWaitFor([this] { return !seen_.empty(); }, milliseconds);
        return First();
    }

private:
    QTimer timer_;
    std::vector<BoxSeen> seen_;
};

// The layout name of the control that holds the focus: a control's inner widget (the
// notebook's tab row) counts as the control.
std::string FocusedControl() {
    for (const QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (FindControl(w->objectName().toStdString()) != nullptr) {
            return w->objectName().toStdString();
        }
    }
    return "(none)";
}

// A window over a fresh folder, with the request to open the paper recorded, not carried out.
class WindowTest : public testing::RunFolder {
protected:
    void SetUp() override {
        RunFolder::SetUp();
        form.emplace(Environment(random));
    }
    void TearDown() override {
        form.reset();
        RunFolder::TearDown();
    }

    std::array<QCheckBox*, kKindCount> Boxes() const {
        std::array<QCheckBox*, kKindCount> boxes{};
        for (int kind = 1; kind <= kKindCount; ++kind) {
            boxes[static_cast<std::size_t>(kind - 1)] =
                form->findChild<QCheckBox*>(QString("c1b%1").arg(kind));
        }
        return boxes;
    }

    // Presses the result button; when an error box comes up, reads it and presses its OK.
    std::optional<BoxSeen> PressResult() {
        BoxWatcher watcher;
        form->Morvex->click();
        return watcher.First();
    }

    std::string PaperUtf8() const { return DecodeCp1251(ReadBytes(kPaperFileName)); }

    RandomStream random;
    std::optional<TForm1> form;
};

TEST_F(WindowTest, StartsAsLaidOut) {
    for (QCheckBox* box : Boxes()) {
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_FALSE(box->isTristate());
    }
    EXPECT_EQ(form->Edit1->text(), QString::number(kSpinnerStart));
    EXPECT_EQ(form->UpDown1->Position(), kSpinnerStart);
    EXPECT_EQ(form->Label5->text(), "0");
    EXPECT_EQ(form->windowTitle(), "Morvex v0.03 (Генератор контрольных)");
    EXPECT_EQ(form->objectName(), "Form1");
    const QSize size(kClientSize.width, kClientSize.height);
    EXPECT_EQ(form->minimumSize(), size);
    EXPECT_EQ(form->maximumSize(), size);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->Memo1->toPlainText(),
              "1. Галочками отметьте типы заданий\n2. Поставьте количество вариантов\n"
              "3. Нажмине кнопку \"Результат\"");
    EXPECT_EQ(form->TabbedNotebook1->count(), 1);
    EXPECT_EQ(form->TabbedNotebook1->tabText(0), "6 класс");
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
        const bool named = row.kind != ControlKind::Panel && row.kind != ControlKind::Memo &&
                           row.kind != ControlKind::TabbedNotebook;
        if (named) {
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << row.name;
        }
    }
    EXPECT_EQ(form->Label1->buddy(), form->Edit1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Edit1)->text(QAccessible::Name),
              "Всего вариантов: ");
    EXPECT_FALSE(form->UpDown1->UpArrow()->accessibleName().isEmpty());
    EXPECT_FALSE(form->UpDown1->DownArrow()->accessibleName().isEmpty());
}

TEST_F(WindowTest, ShowsCentredOnTheScreen) {
    ShowCentred(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*form));
    QCoreApplication::processEvents();
    const QRect screen = form->screen()->geometry();
    const QRect outer = form->frameGeometry();
    EXPECT_EQ(outer.left(), std::max(0, (screen.width() - outer.width()) / 2));
    EXPECT_EQ(outer.top(), std::max(0, (screen.height() - outer.height()) / 2));
    EXPECT_EQ(form->size(), QSize(kClientSize.width, kClientSize.height));
}

TEST_F(WindowTest, CounterFollowsEveryTickAndUntick) {
    const auto boxes = Boxes();
    const int baseWidth = form->Label5->width();
    // Kind number, then the counter after clicking that box.
    const std::vector<std::pair<int, const char*>> clicks = {
        {3, "1"}, {3, "0"}, {14, "1"}, {1, "2"}, {7, "3"}, {14, "2"}, {1, "1"}, {7, "0"}};
    for (const auto& [kind, shown] : clicks) {
        QTest::mouseClick(boxes[static_cast<std::size_t>(kind - 1)], Qt::LeftButton);
        EXPECT_EQ(form->Label5->text(), shown) << "after clicking c1b" << kind;
    }
    for (QCheckBox* box : boxes) box->click();
    EXPECT_EQ(form->Label5->text(), QString::number(kKindCount));
    EXPECT_GT(form->Label5->width(), baseWidth);
    EXPECT_EQ(form->Label5->x(), 320);
    // The Space key ticks as a click does.
    boxes[4]->setFocus();
    QTest::keyClick(boxes[4], Qt::Key_Space);
    EXPECT_EQ(form->Label5->text(), QString::number(kKindCount - 1));
}

TEST_F(WindowTest, SpinnerStepsWithinZeroToHundredAndNeverLimitsTyping) {
    QToolButton* down = form->UpDown1->DownArrow();
    for (int press = 1; press <= 20; ++press) down->click();
    EXPECT_EQ(form->Edit1->text(), "0");
    for (int press = 0; press < 5; ++press) down->click();
    EXPECT_EQ(form->Edit1->text(), "0");

    for (int press = 0; press < 120; ++press) QTest::keyClick(form->Edit1, Qt::Key_Up);
    EXPECT_EQ(form->Edit1->text(), "100");
    QTest::keyClick(form->Edit1, Qt::Key_Down);
    EXPECT_EQ(form->Edit1->text(), "99");
    form->UpDown1->UpArrow()->click();
    EXPECT_EQ(form->Edit1->text(), "100");

    form->Edit1->clear();
    QTest::keyClicks(form->Edit1, "500");
    EXPECT_EQ(form->Edit1->text(), "500");
    EXPECT_EQ(PressResult(), std::nullopt);
    const std::string paper = PaperUtf8();
    EXPECT_NE(paper.find("Вариант №500<"), std::string::npos);
    EXPECT_EQ(paper.find("Вариант №501<"), std::string::npos);
}

TEST_F(WindowTest, ResultWithNothingTickedRunsAndOpensThePaper) {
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
    EXPECT_EQ(seen->text, QString::fromUtf8("'abc' is not a valid integer value."));
    // The English sentence is explained to a screen reader in Russian.
    EXPECT_EQ(seen->description.toStdString(), kCountErrorDescription);
    EXPECT_EQ(seen->caption, "qt_tests");
    EXPECT_TRUE(seen->stopIcon);
    EXPECT_EQ(seen->format, Qt::PlainText);
    EXPECT_EQ(seen->buttonCount, 1);
    EXPECT_TRUE(seen->modal);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / kPaperFileName));
    EXPECT_EQ(form->Edit1->text(), "abc");
    EXPECT_EQ(form->Label5->text(), "1");
    EXPECT_TRUE(form->c1b5->isChecked());

    // Markup in the count text shows as typed.
    form->Edit1->setText("<b>7</b>");
    EXPECT_EQ(PressResult()->text, QString::fromUtf8("'<b>7</b>' is not a valid integer value."));

    // A paper that cannot be created reaches the same box, naming the file.
    form->Edit1->setText("2");
    std::filesystem::create_directory(folder / kPaperFileName);
    const std::optional<BoxSeen> fileError = PressResult();
    ASSERT_TRUE(fileError.has_value());
    EXPECT_TRUE(fileError->text.contains("kont.html")) << fileError->text.toStdString();
    // Russian already: nothing to explain.
    EXPECT_EQ(fileError->description, "");
    EXPECT_TRUE(opened.empty());
}

TEST_F(WindowTest, ControlsStandWhereTheTableSays) {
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
    EXPECT_EQ(form->Panel1->frameShadow(), QFrame::Raised);
    EXPECT_EQ(form->Panel1->lineWidth(), 1);
    EXPECT_TRUE(form->Label5->font().bold());
    EXPECT_FALSE(form->Label4->font().bold());
    EXPECT_FALSE(form->GroupBox1->font().bold());
}

TEST_F(WindowTest, CounterFollowsATickWhateverMadeIt) {
    // Each way of changing a box's state, applied once to tick and once to untick it.
    const std::vector<std::pair<const char*, std::function<void(QCheckBox*)>>> ways = {
        {"mouse", [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton); }},
        {"Space",
         [](QCheckBox* box) {
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Space);
         }},
        {"accessible toggle",
         [](QCheckBox* box) {
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
             ASSERT_NE(accessible, nullptr);
             ASSERT_NE(accessible->actionInterface(), nullptr);
             accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
        {"toggle()", [](QCheckBox* box) { box->toggle(); }},
        {"setChecked", [](QCheckBox* box) { box->setChecked(!box->isChecked()); }},
    };
    const auto boxes = Boxes();
    boxes[0]->click();
    for (const auto& [way, change] : ways) {
        SCOPED_TRACE(way);
        change(boxes[8]);
        EXPECT_TRUE(boxes[8]->isChecked());
        EXPECT_EQ(form->Label5->text(), "2");
        change(boxes[8]);
        EXPECT_FALSE(boxes[8]->isChecked());
        EXPECT_EQ(form->Label5->text(), "1");
    }
}

TEST_F(WindowTest, FocusStartsMarkedOnTheFirstKindAndTabWalksTheKeyboardOrder) {
    ShowCentred(*form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*form));
    ASSERT_EQ(QApplication::focusWidget(), form->c1b1);
    // The style draws a focus mark only for keyboard focus; the box must be painted with one.
    QStyleOptionButton option;
    option.initFrom(form->c1b1);
    EXPECT_TRUE(option.state & QStyle::State_HasFocus);
    EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange);

    // Round once with Tab and once with Shift+Tab, from the first kind back to it.
    const auto walk = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        std::vector<std::string> visited = {FocusedControl()};
        for (std::size_t step = 0; step < kTabOrder.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            visited.push_back(FocusedControl());
        }
        return visited;
    };
    std::vector<std::string> round(kTabOrder.begin(), kTabOrder.end());
    round.push_back(round.front());
    EXPECT_EQ(walk(Qt::Key_Tab, Qt::NoModifier), round);
    EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier),
              std::vector<std::string>(round.rbegin(), round.rend()));
}

TEST_F(WindowTest, EnterOrKeypadEnterOnTheFocusedResultButtonMakesOnePaperEach) {
    ShowCentred(*form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*form));
    form->Morvex->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form->Morvex);

    QTest::keyClick(form->Morvex, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1u);
    QTest::keyClick(form->Morvex, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened.size(), 2u);
    // A held key repeats its press; that is still the one paper.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QApplication::sendEvent(form->Morvex, &repeat);
    EXPECT_EQ(opened.size(), 2u);
    QTest::keyClick(form->Morvex, Qt::Key_Space);
    EXPECT_EQ(opened.size(), 3u);
}

// Every name in the accessible tree under root that a reader lists, with the interface it belongs
// to. The tab row's hidden scroll buttons keep Qt's own names, which its catalogue makes Russian
// (QtCatalogue).
void CollectNames(QAccessibleInterface* node, std::vector<std::pair<QString, QString>>& names) {
    if (node == nullptr || node->state().invisible) return;
    const QString name = node->text(QAccessible::Name);
    if (!name.isEmpty()) {
        names.emplace_back(name, node->object() != nullptr ? node->object()->objectName() : "");
    }
    for (int i = 0; i < node->childCount(); ++i) CollectNames(node->child(i), names);
}

bool RelatedAsLabel(QWidget* labelled, QWidget* label) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(labelled);
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
        if (other->object() == label) return true;
    }
    return false;
}

TEST_F(WindowTest, AScreenReaderFindsEveryControlNamedInRussian) {
    ShowCentred(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*form));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&*form);
    ASSERT_NE(window, nullptr);
    // Seen by AT-SPI as a frame, not a filler.
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QString::fromUtf8(kWindowTitle));

    const auto accessible = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget);
    };
    EXPECT_EQ(accessible(form->Memo1)->text(QAccessible::Name), "Инструкция");
    // The counter reads with its caption and follows the ticks. It is a notification, which a
    // reader speaks when it is shown anew, wherever the focus is; a label relation would make
    // the reader say the caption alone.
    EXPECT_EQ(accessible(form->Label5)->text(QAccessible::Name), "Всего заданий в варианте: 0");
    EXPECT_EQ(accessible(form->Label5)->role(), QAccessible::Notification);
    EXPECT_TRUE(accessible(form->Label5)->relations(QAccessible::Label).isEmpty());
    Boxes()[2]->click();
    EXPECT_EQ(accessible(form->Label5)->text(QAccessible::Name), "Всего заданий в варианте: 1");
    // Kinds 13 and 14 are read by their captions, their samples only as descriptions: a label
    // relation would make a reader say the sample in place of the caption.
    EXPECT_EQ(accessible(form->c1b13)->text(QAccessible::Name), "Найти значение x + y + z");
    EXPECT_EQ(accessible(form->c1b14)->text(QAccessible::Name), "Упростите выражение:");
    EXPECT_FALSE(RelatedAsLabel(form->c1b13, form->Label2));
    EXPECT_FALSE(RelatedAsLabel(form->c1b14, form->Label3));
    for (QWidget* sample : {form->Label2, form->Label3}) {
        EXPECT_TRUE(accessible(sample)->relations(QAccessible::Labelled).isEmpty());
    }
    EXPECT_TRUE(RelatedAsLabel(form->c1b13, form->GroupBox1));
    EXPECT_TRUE(RelatedAsLabel(form->Edit1, form->Label1));

    // No name in English: each is Russian or the very text the window shows.
    std::set<QString> shown = {QString::fromUtf8(kWindowTitle)};
    for (const ControlSpec& row : kLayout) shown.insert(QString::fromUtf8(row.text));
    std::vector<std::pair<QString, QString>> names;
    CollectNames(window, names);
    for (const auto& [name, owner] : names) {
        const bool russian = std::any_of(name.begin(), name.end(), [](QChar c) {
            return c.script() == QChar::Script_Cyrillic;
        });
        EXPECT_TRUE(russian || shown.contains(name))
            << owner.toStdString() << ": " << name.toStdString();
    }
}

// The count box's accessible is tried on a bare box; here, that the window's box has it and is
// bound to the window's spinner.
TEST_F(WindowTest, TheCountBoxIsASpinBoxSteppingTheWindowsSpinner) {
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form->Edit1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::SpinBox);
    ASSERT_NE(box->valueInterface(), nullptr);
    EXPECT_EQ(box->valueInterface()->currentValue(), 20);
    box->valueInterface()->setCurrentValue(57);
    EXPECT_EQ(form->Edit1->text(), "57");
    EXPECT_EQ(form->UpDown1->Position(), 57);
}

// The memo answers every text query and keeps a caret for the keyboard, yet nothing typed
// reaches its text.
TEST_F(WindowTest, TheMemoAnswersEveryTextQueryAndTakesNoTyping) {
    ASSERT_NE(QAccessible::queryAccessibleInterface(form->Memo1)->textInterface(), nullptr);
    AskEveryPiece(QAccessible::queryAccessibleInterface(form->Memo1)->textInterface());
    if (HasFatalFailure()) return;
    ShowCentred(*form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*form));
    form->Memo1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->Memo1, Qt::Key_Down);
    EXPECT_EQ(form->Memo1->textCursor().blockNumber(), 1);
    QTest::keyClicks(form->Memo1, "x");
    EXPECT_TRUE(form->Memo1->toPlainText().startsWith("1. Галочками"));
    EXPECT_FALSE(form->Memo1->toPlainText().contains('x'));
}

// Which events a tick raises only a reader over AT-SPI sees (Qt tells none on the offscreen
// platform): the screen-reader check counts them. Here: the total is the counter's alone.
TEST_F(WindowTest, TheTotalIsTheCountersAloneAndEachBoxKeepsItsSample) {
    const auto description = [](QWidget* box) {
        return QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
    };
    QAccessibleInterface* counter = QAccessible::queryAccessibleInterface(form->Label5);
    ASSERT_EQ(counter->role(), QAccessible::Notification);
    for (QCheckBox* box : {form->c1b1, form->c1b13, form->c1b14}) box->click();
    EXPECT_EQ(counter->text(QAccessible::Name), "Всего заданий в варианте: 3");
    EXPECT_EQ(description(form->c1b1), "");
    EXPECT_EQ(description(form->c1b13), "x = 8,3  y = 5,8  z = 7,9");
    EXPECT_EQ(description(form->c1b14), "-385 + n + (-439)");
}

// Every object of the tree under node that is on the screen, and its name.
void CollectShown(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& shown) {
    if (node == nullptr || node->state().invisible) return;
    shown.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) CollectShown(node->child(i), shown);
}

TEST_F(WindowTest, EveryObjectOnTheScreenIsNamed) {
    ShowCentred(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*form));
    std::vector<QAccessibleInterface*> shown;
    CollectShown(QAccessible::queryAccessibleInterface(&*form), shown);
    // The notebook's page stack and page, the memo's text area, scroll bar and its frame, the
    // panel: all of Qt's own making or nameless by nature.
    EXPECT_GE(shown.size(), 30u);
    for (QAccessibleInterface* node : shown) {
        const QObject* object = node->object();
        EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
            << (object ? object->metaObject()->className() : "?") << " "
            << (object ? object->objectName().toStdString() : "") << " role " << node->role();
    }
}

// A one-icon theme in the test's folder, made current for one test.
class IconThemeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        savedPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
        const std::filesystem::path themes = folder / "icons";
        for (const char* theme : {"with-icon", "without-icon"}) {
            std::filesystem::create_directories(themes / theme / "16x16" / "apps");
            std::ofstream(themes / theme / "index.theme")
                << "[Icon Theme]\nName=" << theme << "\nDirectories=16x16/apps\n\n"
                << "[16x16/apps]\nSize=16\nType=Fixed\n";
        }
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        image.save(QString::fromStdString(
            (themes / "with-icon" / "16x16" / "apps" / (std::string(kIconName) + ".png"))
                .string()));
        QIcon::setThemeSearchPaths({QString::fromStdString(themes.string())});
    }
    void TearDown() override {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
        WindowTest::TearDown();
    }

    QStringList savedPaths;
    QString savedTheme;
};

// Shows a window as the program does and returns once what waits for its first frame has run
// (work after the first frame runs in the order it was asked for, so a later request's turn
// comes after all of the window's own).
void ShowUntilAfterFirstFrame(QWidget& window) {
    ShowCentred(window);
    int runs = 0;
    AfterFirstFrame(window, [&runs] { ++runs; });
    ASSERT_TRUE(QTest::qWaitFor([&runs] { return runs > 0; }));
    // Once only: a second showing has no first frame.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST_F(IconThemeTest, TheWindowCarriesTheThemesIconOfTheDesktopEntrysName) {
    QIcon::setThemeName("with-icon");
    TForm1 withIcon(Environment(random));
    // The icon is looked up once the window's first frame is out; the taskbar needs it only then.
    EXPECT_TRUE(withIcon.windowIcon().isNull());
    ShowUntilAfterFirstFrame(withIcon);
    EXPECT_FALSE(withIcon.windowIcon().isNull());
    EXPECT_EQ(withIcon.windowIcon().name(), kIconName);
    EXPECT_FALSE(withIcon.windowIcon().pixmap(16).isNull());

    QIcon::setThemeName("without-icon");
    TForm1 withoutIcon(Environment(random));
    ShowUntilAfterFirstFrame(withoutIcon);
    EXPECT_TRUE(withoutIcon.windowIcon().isNull());

    // The desktop entry names the same icon, and is filed under the id the program announces.
    const std::filesystem::path entry = std::filesystem::path(MORVEX_SOURCE_DIR) / "packaging" /
                                        (std::string(kDesktopFileName) + ".desktop");
    std::ifstream in(entry);
    ASSERT_TRUE(in) << entry;
    std::vector<std::string> icons;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Icon=")) icons.push_back(line.substr(5));
    }
    EXPECT_EQ(icons, std::vector<std::string>{kIconName});
}

TEST_F(WindowTest, AHugeOrControlCountTextShowsShortAndReadableInTheErrorBox) {
    // clang-format off
    const struct { QString text; bool controls; } cases[] = {
        {QString(1'000'000, 'a'), false}, {QString("7\t\x01\x1B[31m2"), true}};
    // clang-format on
    for (const auto& [countText, controls] : cases) {
        SCOPED_TRACE(countText.left(20).toStdString());
        form->Edit1->setText(countText);
        const std::optional<BoxSeen> seen = PressResult();
        ASSERT_TRUE(seen.has_value());
        // A text with control characters stands between isolates, so nothing in it can turn
        // the message around, and they are shown as symbols; a plain text stands as typed.
        const QString opens = controls ? QString("'") + QChar(0x2068) : QString("'");
        const QString closes = controls ? QChar(0x2069) + QString("'") : QString("'");
        EXPECT_TRUE(seen->text.startsWith(opens)) << seen->text.left(300).toStdString();
        EXPECT_TRUE(seen->text.endsWith(closes + " is not a valid integer value."))
            << seen->text.left(300).toStdString();
        const qsizetype opening = opens.size() - 1;
        const qsizetype closing = seen->text.lastIndexOf(closes);
        ASSERT_LT(opening, closing);
        // At most 200 characters of the text, then an ellipsis when it was longer.
        EXPECT_LE(closing - opening - 1, 201);
        EXPECT_FALSE(std::any_of(seen->text.begin(), seen->text.end(),
                                 [](QChar c) { return c.unicode() < 0x20; }))
            << "a control character in the box: " << seen->text.left(300).toStdString();
        EXPECT_EQ(form->Edit1->text(), countText);
    }
}

// A word wider than the box (a count of 200 digits, a folder deep down) is broken where it
// reaches the box's edge; the box with its OK button stays on a 1024 x 768 screen and its text
// stays as it was.
TEST_F(WindowTest, TheErrorBoxWithALongWordFitsTheScreen) {
    const QString digits(200, '7');
    const std::string deep = "/home/" + std::string(120, 'u') + "/" + std::string(300, 'f');
    const std::string fileError = "Не удалось записать файл kont.html в папку " + deep;
    std::vector<std::pair<std::function<void()>, QString>> cases;
    cases.emplace_back(
        [&] {
            form->Edit1->setText(digits);
            form->Morvex->click();
        },
        "'" + digits + "' is not a valid integer value.");
    cases.emplace_back([&] { ShowErrorBox(&*form, ReportOf(fileError)); },
                       QString::fromStdString(fileError + "."));
    ShowCentred(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*form));
    for (const auto& [show, text] : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        BoxWatcher watcher;
        show();
        const std::optional<BoxSeen> seen = watcher.First();
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->text, text);
        EXPECT_EQ(seen->shownText, text);
        const QRect screen = seen->screen.intersected(QRect(0, 0, 1024, 768));
        EXPECT_TRUE(screen.contains(seen->frame))
            << seen->frame.width() << "x" << seen->frame.height();
        EXPECT_TRUE(seen->frame.contains(seen->okButton));
        EXPECT_TRUE(seen->frame.contains(seen->shown));
        EXPECT_TRUE(seen->shownWhole);
        EXPECT_FALSE(seen->shown.intersects(seen->okButton));
    }
}

// The error box speaks in the application's font, in a proportional face even where the
// desktop's default is a fixed-pitch one.
TEST_F(WindowTest, TheErrorBoxShowsInAProportionalFace) {
    const QFont desktops = QApplication::font();
    QFont fixed = desktops;
    fixed.setFamilies({"Liberation Mono"});
    ASSERT_TRUE(QFontInfo(fixed).fixedPitch()) << "Liberation Mono is not installed";
    for (const QFont& font : {desktops, fixed}) {
        SCOPED_TRACE(font.family().toStdString());
        QApplication::setFont(font);
        KeepProportionalFont();
        form->Edit1->setText("abc");
        const std::optional<BoxSeen> seen = PressResult();
        ASSERT_TRUE(seen.has_value());
        EXPECT_FALSE(seen->shownFixedPitch);
    }
    QApplication::setFont(desktops);
}

// Qt's own texts read in Russian whatever the locale (ctest runs this under ru_RU.UTF-8 and
// C.UTF-8 too): the count box's context menu and the tab bar's scroll buttons, made after the
// catalogue is in as the program makes its window; the OK button stays "OK", as the catalogue
// has it.
class QtCatalogue : public WindowTest {};

TEST_F(QtCatalogue, QtsOwnTextsReadInRussian) {
    QTranslator* catalogue = InstallQtCatalogue();
    ASSERT_NE(catalogue, nullptr) << "no qtbase_ru.qm (Debian package qt6-translations-l10n)";
    const auto russian = [](QString text) {
        // The shortcut after the tab stays as keys are named.
        text = text.section('\t', 0, 0).remove('&');
        const bool latin = std::any_of(text.begin(), text.end(), [](QChar c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
        const bool cyrillic = std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x400 && c.unicode() <= 0x4FF;
        });
        return cyrillic && !latin;
    };
    {
        std::unique_ptr<QMenu> menu(form->Edit1->createStandardContextMenu());
        int texts = 0;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            ++texts;
            EXPECT_TRUE(russian(action->text())) << action->text().toStdString();
        }
        EXPECT_GE(texts, 7);
        QTabWidget notebook;
        for (QToolButton* button : notebook.tabBar()->findChildren<QToolButton*>()) {
            EXPECT_TRUE(russian(button->accessibleName()))
                << button->accessibleName().toStdString();
        }
        const ErrorBox box(ReportOf("x"), nullptr);
        EXPECT_EQ(box.OkButton()->text().remove(QLatin1Char('&')), "OK");
    }
    QCoreApplication::removeTranslator(catalogue);
    delete catalogue;
}

// The window with the real opener: the paper goes to whatever xdg-open is first on PATH.
class OpenerTest : public WindowTest {
protected:
    void SetUp() override {
        RunFolder::SetUp();
        savedPath = qgetenv("PATH");
        savedFolder = std::filesystem::current_path();
        bin = folder / "bin";
        std::filesystem::create_directory(bin);
        form.emplace(InTheFolder(folder));
    }
    void TearDown() override {
        form.reset();
        qputenv("PATH", savedPath);
        std::filesystem::current_path(savedFolder);
        WindowTest::TearDown();
    }

    // Runs into runFolder with the window's own opener, as in the program.
    RunEnvironment InTheFolder(const std::filesystem::path& runFolder) {
        RunEnvironment environment = Environment(random);
        environment.folder = runFolder;
        environment.openPaper = nullptr;
        return environment;
    }

    // A stand-in xdg-open running the given lines (shell lines unless another interpreter is
    // named), ahead of the system's on PATH.
    void StandIn(const std::string& lines, const std::string& interpreter = "/bin/sh") {
        const std::filesystem::path script = bin / "xdg-open";
        std::ofstream(script) << "#!" << interpreter << "\n" << lines << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":/usr/bin:/bin");
    }

    // What the box says for a paper written into folderText that could not be opened.
    static QString NotOpened(const std::string& folderText, const char* reason) {
        return QString::fromStdString("Файл kont.html записан в папку " + folderText +
                                      ", но открыть его не удалось: " + reason + ".");
    }

    QByteArray savedPath;
    std::filesystem::path savedFolder;
    std::filesystem::path bin;
};

TEST_F(OpenerTest, AnOpenerThatFindsNoBrowserIsReportedNamingTheFolder) {
    StandIn("exit 3");
    BoxWatcher watcher;
    form->Morvex->click();
    const std::optional<BoxSeen> seen = watcher.Await();
    ASSERT_TRUE(seen.has_value()) << "no box for an opener that found no browser";
    EXPECT_EQ(seen->text,
              NotOpened(folder.string(), "не найдена программа для открытия веб-страниц"));
    EXPECT_TRUE(seen->stopIcon);
    EXPECT_TRUE(std::filesystem::exists(folder / kPaperFileName));
}

TEST_F(OpenerTest, AnOpenerThatFailedIsToldWhetherAnyProgramOpensWebPages) {
    // xdg-open gives 4 for whatever the desktop's opener refused (gio, kde-open), finding no
    // program included; the desktop is then asked through xdg-mime, whose answer decides.
    struct Case {
        const char* description;
        std::string mime;  // the stand-in xdg-mime's lines; none at all when empty
        const char* reason;
    };
    const std::string asked = "[ \"$*\" = 'query default text/html' ] || exit 1\n";
    const char* none = "не найдена программа для открытия веб-страниц";
    const char* failed = "программа для открытия веб-страниц сообщила об ошибке";
    const std::filesystem::path pidFile = folder / "mime.pid";
    const Case cases[] = {
        {"no program named", asked + "exit 0", none},
        {"none found by KDE's search", asked + "exit 4", none},
        {"a program named", asked + "echo firefox-esr.desktop", failed},
        {"no answer but a failure", "exit 3", failed},
        {"no xdg-mime", "", failed},
        {"an xdg-mime that hangs", "echo $$ >'" + pidFile.string() + "'\nexec sleep 30", failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        StandIn("exit 4");
        const std::filesystem::path mime = bin / "xdg-mime";
        std::filesystem::remove(mime);
        if (c.mime.empty()) {
            qputenv("PATH", QByteArray::fromStdString(bin.string()));
        } else {
            std::ofstream(mime) << "#!/bin/sh\n" << c.mime << "\n";
            std::filesystem::permissions(mime, std::filesystem::perms::owner_all);
        }
        BoxWatcher watcher;
        form->Morvex->click();
        const std::optional<BoxSeen> seen = watcher.Await();
        ASSERT_TRUE(seen.has_value()) << "no box for an opener that failed";
        EXPECT_EQ(seen->text, NotOpened(folder.string(), c.reason));
    }
    std::ifstream in(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    ::kill(pid, SIGKILL);
}

TEST_F(OpenerTest, TheOpenerStartsWithNoneOfTheProgramsSignalSettings) {
    // Set as the program has them: TERM, INT and HUP held, a file-size limit's and a closed
    // pipe's signals ignored.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal);
    sigset_t maskBefore;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &ending, &maskBefore), 0);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction xfszBefore{};
    struct sigaction pipeBefore{};
    sigaction(SIGXFSZ, &ignore, &xfszBefore);
    sigaction(SIGPIPE, &ignore, &pipeBefore);

    const std::filesystem::path status = folder / "status";
    // Not a shell: dash empties its mask as it starts, and would hide the one it was given.
    const std::string part = status.string() + ".part";
    // clang-format off
    StandIn("BEGIN {\n"
            "    while ((getline line < \"/proc/self/status\") > 0) print line > \"" + part + "\"\n"
            "    close(\"" + part + "\")\n"
            "    system(\"mv '" + part + "' '" + status.string() + "'\")\n"
            "}",
            "/usr/bin/awk -f");
    // clang-format on
    const std::optional<BoxSeen> box = PressResult();
    const bool copied = QTest::qWaitFor([&] { return std::filesystem::exists(status); }, 10000);
    pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
    sigaction(SIGXFSZ, &xfszBefore, nullptr);
    sigaction(SIGPIPE, &pipeBefore, nullptr);
    EXPECT_EQ(box, std::nullopt);
    ASSERT_TRUE(copied) << "the stand-in did not run";

    // The stand-in's mask and what it ignores, as /proc tells them.
    unsigned long long blocked = 0;
    unsigned long long ignored = 0;
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("SigBlk:")) blocked = std::stoull(line.substr(7), nullptr, 16);
        if (line.starts_with("SigIgn:")) ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    const auto bit = [](int signal) { return 1ULL << (signal - 1); };
    EXPECT_EQ(blocked, 0U) << std::hex << blocked;
    for (const int signal : {SIGXFSZ, SIGPIPE, SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EQ(ignored & bit(signal), 0U) << strsignal(signal) << " ignored";
    }
}

TEST_F(OpenerTest, NoOpenerAtAllIsReportedNamingTheFolder) {
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
    BoxWatcher watcher;
    form->Morvex->click();
    // Found out inside the run, told only once the press has been handled.
    EXPECT_EQ(watcher.First(), std::nullopt) << "the box came up inside the run";
    const std::optional<BoxSeen> seen = watcher.Await();
    ASSERT_TRUE(seen.has_value()) << "no box when xdg-open is missing";
    EXPECT_EQ(
        seen->text,
        NotOpened(folder.string(), "не удалось запустить программу xdg-open из пакета xdg-utils"));
}

TEST_F(OpenerTest, AnOpenerThatCannotBeStartedIsNamedNotTheMissingPackage) {
    const std::filesystem::path script = bin / "xdg-open";
    std::ofstream(script) << "#!/nowhere/sh\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
    BoxWatcher watcher;
    form->Morvex->click();
    const std::optional<BoxSeen> seen = watcher.Await();
    ASSERT_TRUE(seen.has_value()) << "no box for an opener that cannot run";
    EXPECT_EQ(
        seen->text,
        NotOpened(folder.string(), ("не удалось запустить программу " + script.string()).c_str()));
}

// Takes every descriptor the process may still open, as a program at its `ulimit -n` has none
// left, and gives them back when it goes.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd = 0; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken_.push_back(fd);
    }
    ~DescriptorsUsedUp() {
        for (const int fd : taken_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

// The process's locale set to name while it lives; false when name is not generated here.
class LocaleSet {
public:
    explicit LocaleSet(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleSet() { std::setlocale(LC_ALL, saved_.c_str()); }
    LocaleSet(const LocaleSet&) = delete;
    LocaleSet& operator=(const LocaleSet&) = delete;
    explicit operator bool() const { return set_; }

private:
    std::string saved_;
    bool set_ = false;
};

TEST_F(OpenerTest, OutOfDescriptorsTheBoxSaysSoInTheSystemsRussian) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers open a pipe to look at memory, which needs descriptors";
#endif
    const LocaleSet russian("ru_RU.UTF-8");
    if (!russian) GTEST_SKIP() << "ru_RU.UTF-8 is not generated here";
    StandIn("exit 0");
    // The run writes both files; only the opener finds no descriptor left.
    RunEnvironment environment = InTheFolder(folder);
    environment.openPaper = [this](const std::filesystem::path& paper) {
        const DescriptorsUsedUp noneLeft;
        form->OpenPaper(paper);
    };
    form.emplace(std::move(environment));
    BoxWatcher watcher;
    form->Morvex->click();
    const std::optional<BoxSeen> seen = watcher.Await();
    ASSERT_TRUE(seen.has_value()) << "no box for an opener without descriptors";
    EXPECT_EQ(seen->text,
              NotOpened(folder.string(),
                        "не хватает дескрипторов файлов, чтобы запустить программу xdg-open: "
                        "Слишком много открытых файлов"));
}

// The program's own standard output and error caught in a file while it lives.
class StreamsCaught {
public:
    explicit StreamsCaught(const std::filesystem::path& file) : file_(file) {
        std::fflush(nullptr);
        const int caught = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            saved_.push_back(dup(fd));
            dup2(caught, fd);
        }
        close(caught);
    }
    ~StreamsCaught() {
        std::fflush(nullptr);
        dup2(saved_[0], STDOUT_FILENO);
        dup2(saved_[1], STDERR_FILENO);
        for (const int fd : saved_) close(fd);
    }
    StreamsCaught(const StreamsCaught&) = delete;
    StreamsCaught& operator=(const StreamsCaught&) = delete;

    std::string Text() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path file_;
    std::vector<int> saved_;
};

TEST_F(OpenerTest, WhatTheOpenerPrintsReachesNeitherOfTheProgramsStreams) {
    const std::filesystem::path done = folder / "done";
    StandIn("echo 'xdg-open: on its output'\necho 'xdg-open: on its errors' >&2\n: >'" +
            done.string() + "'\nexit 4");
    std::string caught;
    bool ended = false;
    std::optional<BoxSeen> seen;
    {
        const StreamsCaught streams(folder / "streams");
        BoxWatcher watcher;
        form->Morvex->click();
        // Exit code 4 brings a box once it has ended, after all it printed.
        seen = watcher.Await();
        ended = std::filesystem::exists(done);
        caught = streams.Text();
    }
    ASSERT_TRUE(ended) << "the stand-in did not run";
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(caught.find("xdg-open:"), std::string::npos) << caught;
}

TEST_F(OpenerTest, AHangingOpenerNeitherHoldsTheWindowNorItsClosing) {
    const std::filesystem::path pidFile = folder / "opener.pid";
    StandIn("echo $$ >'" + pidFile.string() + "'\nexec sleep 30");
    EXPECT_EQ(PressResult(), std::nullopt);
    // The stand-in has written its whole line once it ends in a line feed.
    std::string pidLine;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::ifstream in(pidFile);
            pidLine.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return pidLine.ends_with('\n');
        },
        10000));
    const pid_t pid = std::stoi(pidLine);
    ASSERT_GT(pid, 0);

    // The press has been handled while the opener runs, and the window takes the next click.
    QTest::mouseClick(form->c1b3, Qt::LeftButton);
    EXPECT_EQ(form->Label5->text(), "1");

    // Closing neither kills the opener nor waits for it: it is still there afterwards.
    form->close();
    form.reset();
    EXPECT_EQ(::kill(pid, 0), 0) << "the opener was ended with the window";
    ::kill(pid, SIGKILL);
}

// Percent-decodes a file URL back to the bytes of its path.
std::string PathOfFileUrl(const std::string& url) {
    std::string path;
    for (std::size_t i = std::string("file://").size(); i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

TEST_F(OpenerTest, AFolderNamedInCp1251GetsItsOwnBytesToTheOpener) {
    // "Папка 1" in cp1251: no UTF-8 at all. The run writes by bare names into the working
    // directory, as the program does.
    const std::filesystem::path cp1251 = folder / "\xCF\xE0\xEF\xEA\xE0 1";
    std::filesystem::create_directory(cp1251);
    std::filesystem::current_path(cp1251);
    form.emplace(InTheFolder({}));
    const std::filesystem::path asked = folder / "asked";
    StandIn("printf '%s' \"$1\" >'" + asked.string() + "'\nexit 3");

    BoxWatcher watcher;
    form->Morvex->click();
    const std::optional<BoxSeen> seen = watcher.Await();

    std::ifstream in(asked);
    const std::string url{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(url, "file://" + folder.string() + "/%CF%E0%EF%EA%E0%201/kont.html");
    EXPECT_TRUE(std::filesystem::exists(PathOfFileUrl(url))) << url;
    // The box can show only what is text: the bytes that are not UTF-8 as U+FFFD.
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->text, NotOpened(folder.string() + "/\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD 1",
                                    "не найдена программа для открытия веб-страниц"));
}

}  // namespace
}  // namespace morvex::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window system, and the build lists them on any machine.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
