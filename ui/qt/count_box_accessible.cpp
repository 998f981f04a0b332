// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/count_box_accessible.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QStringView>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "generation/count_text.h"
#include "generation/decimal_text.h"
#include "ui/layout.h"
#include "ui/qt/field_look.h"
#include "ui/qt/text_boundaries.h"
#include "ui/qt/up_down.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

// Presents a line edit to assistive tools as a spin box that also offers text, editing and value
// interfaces. A factory picks the edit by its object name, and one object then serves each
// interface. Text queries take the edit's current text, have it cut into a span by the unit chosen
// here, and return that piece with its offsets. Selections and edits go back through the
// QLineEdit, while values go through the UpDown found beside it. No text or value is cached, so
// answers follow the widgets.
TextUnit UnitOf(QAccessible::TextBoundaryType boundaryType) {
    switch (boundaryType) {
        case QAccessible::CharBoundary:
            return TextUnit::Character;
        case QAccessible::WordBoundary:
            return TextUnit::Word;
        case QAccessible::SentenceBoundary:
            return TextUnit::Sentence;
        // A line edit holds a single line, so a paragraph and a line are the same piece.
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary:
            return TextUnit::Line;
        case QAccessible::NoBoundary:
            return TextUnit::Whole;
    }
    return TextUnit::Whole;
}

// The piece a span names, with its offsets handed back as the interface gives them.
QString Piece(const QString& text, TextSpan span, int* startOffset, int* endOffset) {
    *startOffset = span.start;
    *endOffset = span.end;
    // A negative start means there is no such piece: the offsets go out unchanged, with empty
    // text. Otherwise the end is exclusive: span 1 to 3 of "120" becomes mid(1, 2), which is "20".
    if (span.start < 0) return {};
    return text.mid(span.start, span.end - span.start);
}

std::u16string_view View(const QString& text) {
    const QStringView view(text);
    return {view.utf16(), static_cast<std::size_t>(view.size())};
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Orca 48 says a spin box's value by its "valuetext" before anything else and minds no step; a
// blank one keeps the bridge's 0 from being said for an empty box. The same whatever the box
// holds: Qt tells a reader of no change to an attribute, so a reader may keep an old copy, and a
// box holding text is read by its text.
class BlankValueText : public QAccessibleAttributesInterface {
public:
    QList<QAccessible::Attribute> attributeKeys() const override {
        return {QAccessible::Attribute::Custom};
    }

    QVariant attributeValue(QAccessible::Attribute key) const override {
        if (key != QAccessible::Attribute::Custom) return {};
        return QVariant::fromValue(
            QHash<QString, QString>{{QStringLiteral("valuetext"), QStringLiteral(" ")}});
    }
};
#endif

}  // namespace

void CountBox::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    const bool selects = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                         reason == Qt::ShortcutFocusReason;
    if (!selects || hasSelectedText()) {
        QLineEdit::focusInEvent(event);
        return;
    }
    // Qt tells a reader of the focus only once this event is done; the selection it would make
    // here would be heard first.
    QFocusEvent unselecting(event->type(), Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&unselecting);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && !hasSelectedText()) selectAll();
        },
        Qt::QueuedConnection);
}

bool CountBox::event(QEvent* event) {
    const bool handled = QLineEdit::event(event);
    switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::Resize:
            FitToStyle();
            break;
        default:
            break;
    }
    return handled;
}

void CountBox::FitToStyle() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The largest count a run makes is what the box must show whole.
    const QString widest = QString::fromStdString(FormatWhole(kMaxVariants));
    const QMargins fitted =
        FittedTextMargins(textMargins(), contents, rect(), fontMetrics(), widest);
    if (fitted != textMargins()) setTextMargins(fitted);
    ownOutline_ = hasFrame() && StyleLeavesNoFrame(contents, rect());
}

void CountBox::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!ownOutline_) return;
    QPainter painter(this);
    painter.setPen(OutlineColour(palette(), hasFocus()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

CountBoxAccessible::CountBoxAccessible(CountBox* edit)
    : QAccessibleWidget(edit, QAccessible::SpinBox) {}

QLineEdit* CountBoxAccessible::Edit() const { return static_cast<QLineEdit*>(widget()); }

// Matches on the buddy and not on mere presence, as the parent may hold other spinners. The result
// is null while the edit has no parent or no spinner is bound to it, so callers must check.
UpDown* CountBoxAccessible::Spinner() const {
    QWidget* parent = Edit()->parentWidget();
    if (parent == nullptr) return nullptr;
    for (UpDown* spinner : parent->findChildren<UpDown*>(Qt::FindDirectChildrenOnly)) {
        if (spinner->Buddy() == Edit()) return spinner;
    }
    return nullptr;
}

QAccessible::State CountBoxAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Edit()->isReadOnly();
    state.readOnly = Edit()->isReadOnly();
    state.selectableText = true;
    return state;
}

QString CountBoxAccessible::text(QAccessible::Text t) const {
    // The value as text is what stands in the box, even when it is no number; currentValue asks
    // the spinner instead.
    if (t == QAccessible::Value) return Edit()->text();
    return QAccessibleWidget::text(t);
}

void* CountBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    switch (type) {
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        case QAccessible::AttributesInterface: {
            static BlankValueText blank;
            return static_cast<QAccessibleAttributesInterface*>(&blank);
        }
#endif
        case QAccessible::ValueInterface:
            // Offered whatever the text: a reader keeps the interfaces it first saw, and without
            // one it would say nothing of a step.
            return static_cast<QAccessibleValueInterface*>(this);
        default:
            return QAccessibleWidget::interface_cast(type);
    }
}

void CountBoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0 || !Edit()->hasSelectedText()) return;
    *startOffset = Edit()->selectionStart();
    *endOffset = Edit()->selectionStart() + Edit()->selectionLength();
}

int CountBoxAccessible::selectionCount() const { return Edit()->hasSelectedText() ? 1 : 0; }

void CountBoxAccessible::addSelection(int startOffset, int endOffset) {
    // A line edit has one selection at most, so adding one replaces what was selected.
    setSelection(0, startOffset, endOffset);
}

void CountBoxAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) Edit()->deselect();
}

void CountBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const int length = characterCount();
    const int start = std::clamp(startOffset, 0, length);
    const int end = std::clamp(endOffset, 0, length);
    // The length may be negative: start 3 and end 1 give -2, which QLineEdit takes as a selection
    // running backwards, with the caret at 1.
    Edit()->setSelection(start, end - start);
}

int CountBoxAccessible::cursorPosition() const { return Edit()->cursorPosition(); }

void CountBoxAccessible::setCursorPosition(int position) { Edit()->setCursorPosition(position); }

QString CountBoxAccessible::text(int startOffset, int endOffset) const {
    const QString all = Edit()->text();
    // -1 for the end is how AT-SPI asks for the rest of the text.
    if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
    startOffset = std::max(startOffset, 0);
    // Checked after both ends are brought into range, so a reversed or empty range gives empty
    // text. For "20", offsets 1 and -1 become 1 and 2 and give "0".
    if (startOffset >= endOffset) return {};
    return all.mid(startOffset, endOffset - startOffset);
}

QString CountBoxAccessible::textBeforeOffset(int offset,
                                             QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    const QString all = Edit()->text();
    return Piece(all, SpanBefore(View(all), offset, UnitOf(boundaryType)), startOffset, endOffset);
}

QString CountBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    const QString all = Edit()->text();
    return Piece(all, SpanAfter(View(all), offset, UnitOf(boundaryType)), startOffset, endOffset);
}

QString CountBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    const QString all = Edit()->text();
    return Piece(all, SpanAt(View(all), offset, UnitOf(boundaryType)), startOffset, endOffset);
}

int CountBoxAccessible::characterCount() const { return static_cast<int>(Edit()->text().size()); }

// Measured from the caret, whose place the box tells, so that the box's scrolling is counted.
QRect CountBoxAccessible::characterRect(int offset) const {
    const QString shown = Edit()->displayText();
    // The offset just past the last character is allowed and gets a rectangle of zero width, the
    // place where a caret at the end stands.
    if (offset < 0 || offset > shown.size()) return {};
    const QRect caret = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics(Edit()->font());
    // Shifts the caret's x by the difference between two text widths. With digits 6 pixels wide
    // and the caret at x 20 after two of them, offset 0 lies at 20 + 0 - 12 = 8.
    const int x = caret.x() + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(Edit()->cursorPosition()));
    const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.mid(offset, 1)) : 0;
    return {Edit()->mapToGlobal(QPoint(x, caret.y())), QSize(width, caret.height())};
}

int CountBoxAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = Edit()->mapFromGlobal(point);
    if (!Edit()->rect().contains(local)) return -1;
    return Edit()->inputMethodQuery(Qt::ImCursorPosition, QPointF(local)).toInt();
}

void CountBoxAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The end is visited first and the start last, so that the start is surely in view when the
    // range is wider than the box. The caret stays at the start.
    Edit()->setCursorPosition(endIndex);
    Edit()->setCursorPosition(startIndex);
}

QString CountBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const int length = characterCount();
    // There are no attributes to report, so the whole text counts as one uniform run; an offset
    // outside it gets -1 for both ends.
    const bool inside = offset >= 0 && offset <= length;
    *startOffset = inside ? 0 : -1;
    *endOffset = inside ? length : -1;
    return {};
}

void CountBoxAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, {});
}

void CountBoxAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

// Through the box's own editing, so that undo and the box's signals see it as typing.
void CountBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    // Read-only stops the user's typing but not calls made by the program, so it has to be tested
    // here. deleteText and insertText are covered too, since both come through this method.
    if (Edit()->isReadOnly()) return;
    const int length = characterCount();
    const int start = std::clamp(startOffset, 0, length);
    // The end is clamped from start upwards, so a reversed range turns into an insertion: in a
    // text of length 3, offsets 5 and 1 both become 3.
    const int end = std::clamp(endOffset, start, length);
    Edit()->setSelection(start, end - start);
    // insert replaces the selection or, without one, writes at the caret, so an empty range needs
    // the caret placed explicitly.
    if (start == end) Edit()->setCursorPosition(start);
    Edit()->insert(text);
}

// Not a number where the box holds none: Qt's bridge would hand a reader a missing value as 0.
QVariant CountBoxAccessible::currentValue() const {
    const std::optional<double> value = CountBoxValue(Edit()->text().toStdString());
    return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

void CountBoxAccessible::setCurrentValue(const QVariant& value) {
    bool number = false;
    const int position = value.toInt(&number);
    // A value that does not convert to int is dropped, because toInt would give 0 for it and move
    // the spinner there.
    if (UpDown* spinner = Spinner(); spinner != nullptr && number) spinner->MoveTo(position);
}

QVariant CountBoxAccessible::maximumValue() const { return kSpinnerMax; }

QVariant CountBoxAccessible::minimumValue() const { return kSpinnerMin; }

// A reader speaks a spin box's value only where the box holds no text, and Qt's bridge hands it a
// missing value as 0. Orca 43 says a value with the decimals its step implies, and nothing where
// the step implies none (one below 0): a box holding no number offers no usable step.
QVariant CountBoxAccessible::minimumStepSize() const {
    return CountBoxValue(Edit()->text().toStdString()) ? 1 : -1;
}

}  // namespace morvex::ui
