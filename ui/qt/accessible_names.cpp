// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <string_view>

#include "ui/qt/utf8_text.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

// A scroll button's name by its arrow. Qt gives the arrows only once the tabs overflow their
// row; until then the button's side is the one Qt made it for, which its object name tells.
void NameScrollButton(QToolButton* button) {
    bool left = button->objectName() == QLatin1StringView("ScrollLeftButton");
    switch (button->arrowType()) {
        case Qt::LeftArrow:
        case Qt::UpArrow:
            left = true;
            break;
        case Qt::RightArrow:
        case Qt::DownArrow:
            left = false;
            break;
        case Qt::NoArrow:
            break;
    }
    button->setAccessibleName(FromUtf8(left ? kScrollTabsLeftName : kScrollTabsRightName));
}

// Names a scroll button again each time Qt shows it, its arrow set.
class ScrollButtonNamer : public QObject {
public:
    explicit ScrollButtonNamer(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* button = qobject_cast<QToolButton*>(watched)) NameScrollButton(button);
        }
        return QObject::eventFilter(watched, event);
    }
};

constexpr std::string_view kCounterName = "Label5";

QAccessibleInterface* CounterFactory(const QString& /*className*/, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label == nullptr || label->objectName() != QLatin1StringView(kCounterName)) return nullptr;
    return new QAccessibleWidget(label, QAccessible::Notification);
}

}  // namespace

void UseCounterAccessible(QLabel* counter) {
    static const bool installed = [] {
        QAccessible::installFactory(CounterFactory);
        return true;
    }();
    (void)installed;
    // Made before the factory was there, Qt's own is dropped; the next query makes ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(counter);
    if (made != nullptr && made->role() != QAccessible::Notification) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void AnnounceCounter(QLabel* counter) {
    QAccessibleEvent shown(counter, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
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
    QTabBar* tabs = notebook->tabBar();
    auto* namer = new ScrollButtonNamer(tabs);
    for (QToolButton* button : tabs->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        NameScrollButton(button);
        button->installEventFilter(namer);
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
