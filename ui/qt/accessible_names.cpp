// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <string_view>
#include <utility>

#include "ui/qt/count_box_accessible.h"
#include "ui/qt/error_box.h"
#include "ui/qt/unit1.h"
#include "ui/qt/utf8_text.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

class CounterAccessible : public QAccessibleWidget {
public:
    explicit CounterAccessible(Counter* counter)
        : QAccessibleWidget(counter, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        return FromUtf8(
            CounterAccessibleName(static_cast<QLabel*>(widget())->text().toStdString()));
    }
};

// Read by its text, as any label, but listed as not shown.
class HiddenLabel : public QAccessibleWidget {
public:
    explicit HiddenLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        return static_cast<QLabel*>(widget())->text();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

template <typename Widget>
bool Is(const QString& className) {
    return className == QLatin1StringView(Widget::staticMetaObject.className());
}

// Qt asks once for each class of the object's, its own first, so each of ours is met by name.
QAccessibleInterface* ProgramAccessible(const QString& className, QObject* object) {
    // A screen reader takes a plain QWidget for a filler; the main window is to be a frame.
    if (Is<TForm1>(className)) {
        return new QAccessibleWidget(static_cast<TForm1*>(object), QAccessible::Window);
    }
    if (Is<CountBox>(className)) return new CountBoxAccessible(static_cast<CountBox*>(object));
    if (Is<Counter>(className)) return new CounterAccessible(static_cast<Counter*>(object));
    // A screen reader is to take the error box for an alert, as it takes a message box.
    if (Is<ErrorBox>(className)) {
        return new QAccessibleWidget(static_cast<ErrorBox*>(object), QAccessible::AlertMessage);
    }
    if (Is<CounterCaption>(className)) {
        return new HiddenLabel(static_cast<CounterCaption*>(object));
    }
    return nullptr;
}

}  // namespace

Counter::Counter(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAccessibleName(FromUtf8(CounterAccessibleName({})));
}

void InstallAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(ProgramAccessible);
        return true;
    }();
    (void)installed;
}

void AnnounceCounter(Counter* counter) {
    // A reader keeps an object's name once read until told it changed (Orca 48 would say the
    // first total ever after); the change itself goes unsaid, as the counter has no focus.
    QAccessibleEvent renamed(counter, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // An announcement is said as it stands; a notification shown is said with its role word
    // ("уведомление"), which tells the teacher nothing.
    QAccessibleAnnouncementEvent told(
        counter, FromUtf8(CounterAccessibleName(counter->text().toStdString())));
    QAccessible::updateAccessibility(&told);
#else
    // Qt 6.4 makes no announcement: the notification is shown, and said with its role word.
    QAccessibleEvent shown(counter, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

void NameNotebookParts(QTabWidget* notebook) {
    notebook->setAccessibleName(FromUtf8(kNotebookAccessibleName));
    for (int page = 0; page < notebook->count(); ++page) {
        notebook->widget(page)->setAccessibleName(notebook->tabText(page));
    }
    if (auto* pages =
            notebook->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        pages->setAccessibleName(FromUtf8(kNotebookPagesAccessibleName));
    }
}

void NameMemoParts(QPlainTextEdit* memo) {
    memo->viewport()->setAccessibleName(FromUtf8(kMemoTextAccessibleName));
    const std::pair<QScrollBar*, std::string_view> bars[] = {
        {memo->verticalScrollBar(), kMemoVerticalScrollName},
        {memo->horizontalScrollBar(), kMemoHorizontalScrollName},
    };
    for (const auto& [bar, name] : bars) {
        bar->setAccessibleName(FromUtf8(name));
        // The bar sits in a frame of the memo's own, listed as a part of it.
        if (bar->parentWidget() != memo) bar->parentWidget()->setAccessibleName(FromUtf8(name));
    }
}

}  // namespace morvex::ui
