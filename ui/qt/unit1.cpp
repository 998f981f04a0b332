#include "ui/qt/unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "ui/layout.h"
#include "ui/qt/error_box.h"
#include "ui/qt/group_box_style.h"
#include "ui/qt/up_down.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(const Rect& rect) { return {rect.left, rect.top, rect.width, rect.height}; }

// A label keeps its left edge and height and takes the width of its text, measured as the
// classic toolkit measures it: the text's advance, with no margin of its own.
void FitLabelToText(QLabel* label) {
    label->resize(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->height());
}

// While the window is built, the application's font is the window's. Some controls lay out their
// text once with the application's font before they take their window's (the memo's empty
// document, the count box's first text); with the window's font there, no face the window never
// shows is loaded (about 1 ms and 0.3 MB at start). The error box keeps the application's own.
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
        case ControlKind::GroupBox: {
            auto* box = new QGroupBox(text, parent);
            box->setStyle(GroupBoxStyle::Instance());
            return box;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case ControlKind::Label:
            return new QLabel(text, parent);
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, parent);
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
    setObjectName(FromUtf8(kWindowName));
    setWindowTitle(FromUtf8(kWindowTitle));
    setFont(WindowFont());
    const WindowFontWhileBuilding buildingFont(font());
    // The classic window is drawn in the button-face colour, which Qt calls Button.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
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
        controls.insert(control->objectName(), control);
    }

    auto take = [&]<typename T>(T*& field, std::string_view name) {
        field = qobject_cast<T*>(controls.value(FromUtf8(name)));
        Q_ASSERT(field != nullptr);
    };
    take(Memo1, "Memo1");
    take(TabbedNotebook1, "TabbedNotebook1");
    take(GroupBox1, "GroupBox1");
    take(c1b1, "c1b1");
    take(c1b2, "c1b2");
    take(c1b3, "c1b3");
    take(c1b4, "c1b4");
    take(c1b5, "c1b5");
    take(c1b6, "c1b6");
    take(c1b7, "c1b7");
    take(c1b8, "c1b8");
    take(c1b9, "c1b9");
    take(c1b10, "c1b10");
    take(c1b11, "c1b11");
    take(c1b12, "c1b12");
    take(c1b13, "c1b13");
    take(c1b14, "c1b14");
    take(Label2, "Label2");
    take(Label3, "Label3");
    take(Panel1, "Panel1");
    take(Label1, "Label1");
    take(Edit1, "Edit1");
    take(UpDown1, "UpDown1");
    take(Label4, "Label4");
    take(Label5, "Label5");
    take(Morvex, "Morvex");

    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) FitLabelToText(label);
    // A screen reader names the count box after the label in front of it.
    Label1->setBuddy(Edit1);

    for (QCheckBox* box : CheckBoxes()) {
        connect(box, &QCheckBox::clicked, this,
                [this, box] { RunGuarded(this, [this, box] { c1b1Click(box); }); });
    }
    connect(Morvex, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { MorvexClick(Morvex); }); });

    setFixedSize(kClientSize.width, kClientSize.height);
}

std::array<QCheckBox*, kKindCount> TForm1::CheckBoxes() const {
    return {c1b1, c1b2, c1b3,  c1b4,  c1b5,  c1b6,  c1b7,
            c1b8, c1b9, c1b10, c1b11, c1b12, c1b13, c1b14};
}

void TForm1::c1b1Click(QObject* /*Sender*/) {
    const auto boxes = CheckBoxes();
    const KindSelection selection = SelectionFromTicks(
        [&](int kind) { return boxes[static_cast<std::size_t>(kind - 1)]->isChecked(); });
    Label5->setText(QString::fromStdString(CounterText(selection)));
    FitLabelToText(Label5);
}

void TForm1::MorvexClick(QObject* /*Sender*/) {
    const auto boxes = CheckBoxes();
    const KindSelection selection = SelectionFromTicks(
        [&](int kind) { return boxes[static_cast<std::size_t>(kind - 1)]->isChecked(); });
    GenerationRun(selection, Edit1->text().toStdString(), environment_);
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({"Liberation Sans", "Arial", "sans-serif"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

void ShowCentred(QWidget& window) {
    CentreOnScreen(window);
    window.show();
    // A window manager adds its frame only once the window is mapped; centre again by the
    // outer size it has then.
    QTimer::singleShot(0, &window, [&window] { CentreOnScreen(window); });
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
