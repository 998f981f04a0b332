// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <limits>
#include <string_view>
#include <type_traits>

#include "ui/form_fields.h"
#include "ui/layout.h"
#include "ui/qt/accessible_names.h"
#include "ui/qt/count_box_accessible.h"
#include "ui/qt/error_box.h"
#include "ui/qt/paper_opener.h"
#include "ui/qt/press_gate.h"
#include "ui/qt/start_up.h"
#include "ui/qt/up_down.h"
#include "ui/qt/utf8_text.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

// The label that shows how many tasks a variant holds, and its caption.
constexpr std::string_view kCounterName = "Label5";
constexpr std::string_view kCounterCaptionName = "Label4";

QRect ToQRect(const Rect& rect) { return {rect.left, rect.top, rect.width, rect.height}; }

// A label keeps its left edge and height and takes the width of its text, measured as the
// classic toolkit measures it: the text's advance, with no margin of its own.
void FitLabelToText(QLabel* label) {
    label->resize(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->height());
}

// While the window is built, the application's font is the window's. Some controls lay out their
// text once with the application's font before they take their window's (the memo's empty
// document, the count box's first text); with the window's font there, no face the window never
// shows is loaded at start. The error box keeps the application's own.
class WindowFontWhileBuilding {
public:
    explicit WindowFontWhileBuilding(const QFont& windowFont)
        : applicationFont_(QApplication::font()) {
        QApplication::setFont(windowFont);
    }
    ~WindowFontWhileBuilding() { QApplication::setFont(applicationFont_); }
    WindowFontWhileBuilding(const WindowFontWhileBuilding&) = delete;
    WindowFontWhileBuilding& operator=(const WindowFontWhileBuilding&) = delete;

private:
    QFont applicationFont_;
};

QWidget* MakeControl(const ControlSpec& row, QWidget* parent, QLineEdit* spinnerBuddy) {
    const QString text = FromUtf8(row.text);
    switch (row.kind) {
        case ControlKind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            QStringList lines;
            for (std::string_view line : kMemoLines) lines << FromUtf8(line);
            memo->setPlainText(lines.join('\n'));
            memo->setReadOnly(true);
            // Read-only, yet with a caret the keyboard moves line by line, so that a screen
            // reader reads the line it comes to; copying and selecting are all it allows.
            memo->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                          Qt::TextSelectableByKeyboard);
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return memo;
        }
        case ControlKind::TabbedNotebook: {
            auto* notebook = new QTabWidget(parent);
            notebook->addTab(new QWidget(notebook), text);
            return notebook;
        }
        case ControlKind::Panel: {
            auto* panel = new QFrame(parent);
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            panel->setLineWidth(1);
            return panel;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case ControlKind::Label:
            if (row.name == kCounterName) return new Counter(text, parent);
            if (row.name == kCounterCaptionName) return new CounterCaption(text, parent);
            return new QLabel(text, parent);
        case ControlKind::Edit: {
            // The text comes once the box is whole, so that nothing Qt tells a screen reader
            // meanwhile makes an accessible for a plain line edit.
            auto* edit = new CountBox(parent);
            edit->setText(text);
            // The count box takes any length; the run alone decides what the text means.
            edit->setMaxLength(std::numeric_limits<int>::max());
            return edit;
        }
        case ControlKind::UpDown:
            return new UpDown(spinnerBuddy, parent);
        case ControlKind::Button: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);
            return button;
        }
    }
    return nullptr;
}

}  // namespace

TForm1::TForm1(RunEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      environment_(std::move(environment)) {
    InstallAccessibleFactory();
    if (!environment_.openPaper) {
        environment_.openPaper = [this](const std::filesystem::path& paper) { OpenPaper(paper); };
    }
    setObjectName(FromUtf8(kWindowName));
    setWindowTitle(FromUtf8(kWindowTitle));
    setFont(WindowFont());
    const WindowFontWhileBuilding buildingFont(font());
    PaintInButtonFace();
    setAutoFillBackground(true);

    // One bold font shared by every bold control: one font to resolve and one engine to look up,
    // where a copy per control made each resolve its own.
    QFont boldFont = font();
    boldFont.setBold(true);

    QHash<QString, QWidget*> controls;
    for (const ControlSpec& row : kLayout) {
        QWidget* parentWidget = this;
        if (!row.parent.empty()) {
            parentWidget = controls.value(FromUtf8(row.parent));
            // Controls on the notebook lie on its one page.
            if (auto* notebook = qobject_cast<QTabWidget*>(parentWidget)) {
                parentWidget = notebook->widget(0);
            }
        }
        QWidget* control = MakeControl(
            row, parentWidget, qobject_cast<QLineEdit*>(controls.value(FromUtf8(kSpinnerBuddy))));
        control->setObjectName(FromUtf8(row.name));
        control->setGeometry(ToQRect(row.rect));
        if (row.bold) control->setFont(boldFont);
        // Every label takes the width of its text, whatever the table gives it.
        if (row.kind == ControlKind::Label) FitLabelToText(qobject_cast<QLabel*>(control));
        controls.insert(control->objectName(), control);
    }

    BindFields(*this, [&controls](auto*& field, const ControlSpec& row) {
        using Control = std::remove_reference_t<decltype(*field)>;
        field = qobject_cast<Control*>(controls.value(FromUtf8(row.name)));
        Q_ASSERT(field != nullptr);
    });

    // What a screen reader says for each control. The count box is named after the label in
    // front of it. The counter holds its caption in its own name and has no label: a reader
    // says an object's label in place of its name, which here would be the caption without
    // the count. The boxes of kinds 13 and 14 keep their captions for names, their samples in
    // their descriptions, for the same reason. None of it changes what the window shows.
    Label1->setBuddy(Edit1);
    for (QCheckBox* box : CheckBoxes(*this)) {
        if (const ControlSpec* sample = SampleOf(box->objectName().toStdString())) {
            box->setAccessibleDescription(FromUtf8(sample->text));
        }
    }
    Memo1->setAccessibleName(FromUtf8(kMemoAccessibleName));
    NameMemoParts(Memo1);
    // One tab never needs its row scrolled.
    TabbedNotebook1->setUsesScrollButtons(false);
    NameNotebookParts(TabbedNotebook1);
    Panel1->setAccessibleName(FromUtf8(kPanelAccessibleName));

    // Whatever changes a tick (the mouse, Space, a screen reader's toggle action, code) counts.
    for (QCheckBox* box : CheckBoxes(*this)) {
        connect(box, &QCheckBox::toggled, this,
                [this, box] { ShowWhatEscapes([this, box] { c1b1Click(box); }); });
    }
    // «Результат» runs once per press, and a run's error box waits for what was done meanwhile.
    new PressGate(
        Morvex, [this] { return RunGuarded([this] { MorvexClick(Morvex); }); },
        [this](const ErrorReport& escaped) { ShowErrorBox(this, escaped); });

    for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
        setTabOrder(controls.value(FromUtf8(kTabOrder[i - 1])),
                    controls.value(FromUtf8(kTabOrder[i])));
    }
    // Focus starts on the first kind; ShowCentred marks it.
    controls.value(FromUtf8(kTabOrder.front()))->setFocus(Qt::TabFocusReason);

    setFixedSize(kClientSize.width, kClientSize.height);
}

void TForm1::PaintInButtonFace() {
    // The classic window is drawn in the button-face colour, which Qt calls Button.
    QPalette face = palette();
    bool changed = false;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (face.color(group, QPalette::Window) == face.color(group, QPalette::Button)) continue;
        face.setColor(group, QPalette::Window, face.color(group, QPalette::Button));
        changed = true;
    }
    if (changed) setPalette(face);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The desktop's colours may change under a running window (a dark theme chosen, a style
    // polishing its palette as the window is shown): the window follows the new button face.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        PaintInButtonFace();
    }
}

KindSelection TForm1::Selection() const {
    const auto boxes = CheckBoxes(*this);
    return SelectionFromTicks(
        [&](int kind) { return boxes[static_cast<std::size_t>(kind - 1)]->isChecked(); });
}

void TForm1::c1b1Click(QObject* /*Sender*/) {
    Label5->setText(QString::fromStdString(CounterText(Selection())));
    FitLabelToText(Label5);
    // The new total, told once and by the counter alone. Once the event is done, so that Qt has
    // told the box's new state first and the reader says "отмечено" before the total.
    QMetaObject::invokeMethod(
        Label5, [counter = static_cast<Counter*>(Label5)] { AnnounceCounter(counter); },
        Qt::QueuedConnection);
}

void TForm1::ShowAfterThisEvent(const std::string& message) {
    QMetaObject::invokeMethod(
        this, [this, report = ReportOf(message)] { ShowErrorBox(this, report); },
        Qt::QueuedConnection);
}

void TForm1::ShowWhatEscapes(const std::function<void()>& work) {
    if (const std::optional<ErrorReport> escaped = RunGuarded(work)) ShowErrorBox(this, *escaped);
}

void TForm1::OpenPaper(const std::filesystem::path& paper) {
    const TellNotOpened tell = [this](const std::string& message) { ShowAfterThisEvent(message); };
    if (const auto escaped = RunGuarded([&] { ui::OpenPaper(paper, this, tell); }))
        ShowAfterThisEvent(escaped->text);
}

void TForm1::MorvexClick(QObject* /*Sender*/) {
    GenerationRun(Selection(), Edit1->text().toStdString(), environment_);
}

}  // namespace morvex::ui
