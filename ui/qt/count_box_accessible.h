// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessibleWidget>
#include <QLineEdit>

namespace morvex::ui {

class UpDown;

// The count box (Edit1): a plain line edit, of a class of its own so that its accessible is a
// CountBoxAccessible from the start, and so that it is seen as a field showing its whole text
// in every style (ui/qt/field_look.h).
class CountBox : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    // Come to by Tab, the box selects its text once the focus is told, so that a screen reader
    // says the box's name before "выделен".
    void focusInEvent(QFocusEvent* event) override;
    // Each time the style has polished the box (and when its font or size changes), its text
    // margins are fitted to the largest count and its own outline chosen.
    bool event(QEvent* event) override;
    // The box as its style draws it, and the outline where the style draws no frame.
    void paintEvent(QPaintEvent* event) override;

private:
    void FitToStyle();

    bool ownOutline_ = false;
};

// What a screen reader sees of the count box: a spin box whose value is the number its text
// reads as (CountBoxValue), never the spinner's position, and none for any other text (which a
// reader reads instead, as the value's place is the text's), and whose text is the box's,
// cut into characters, words, sentences and lines by the program's own rules at every offset, with
// its selection exactly what is selected. The box stays a plain line edit to the user; only its
// accessible changes.
class CountBoxAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface,
                           public QAccessibleValueInterface {
public:
    explicit CountBoxAccessible(CountBox* edit);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    QLineEdit* Edit() const;
    // The spinner bound to the box, looked up when asked: a screen reader may ask for the
    // box's accessible while the window is still being built.
    UpDown* Spinner() const;
};

}  // namespace morvex::ui
