// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/error_box.h"

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/qt/accessible_names.h"
#include "ui/qt/utf8_text.h"

namespace morvex::ui {

namespace {

// The box's message, wrapped at word boundaries and, for a word wider than the box, where it
// reaches the edge. A QLabel breaks lines between words only, and a long word (a pasted count,
// a deep folder) would widen the box past the screen or run past its edge. The lines are laid
// out once for each width asked about, not again for every size query and paint.
class WrappedText : public QLabel {
public:
    WrappedText(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setObjectName(QStringLiteral("ErrorText"));
        // The label's own copying and selecting stay as a message box's: Ctrl+C is the box's.
        setTextInteractionFlags(Qt::NoTextInteraction);
    }

    QSize sizeHint() const override {
        const int width = ChosenWidth();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        const int inner = std::max(1, width - margins.left() - margins.right());
        return LaidOut(inner).height + margins.top() + margins.bottom();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect inner = contentsRect();
        LaidOut(inner.width()).layout.draw(&painter, inner.topLeft());
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange ||
            event->type() == QEvent::LayoutDirectionChange) {
            lines_.width = -1;
        }
        QLabel::changeEvent(event);
    }

private:
    struct Lines {
        int width = -1;
        QTextLayout layout;
        int height = 0;
    };

    const Lines& LaidOut(int width) const {
        if (lines_.width == width) return lines_;
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        lines_.layout.setText(shown);
        lines_.layout.setFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        lines_.layout.setTextOption(option);
        qreal y = 0;
        lines_.layout.beginLayout();
        for (QTextLine line = lines_.layout.createLine(); line.isValid();
             line = lines_.layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition({0, y});
            y += line.height();
        }
        lines_.layout.endLayout();
        lines_.height = static_cast<int>(std::ceil(y));
        lines_.width = width;
        return lines_;
    }

    // As wide as the text up to a comfortable line, wider only where the text would otherwise
    // be taller than the screen allows, and never wider than the screen leaves beside the icon.
    int ChosenWidth() const {
        const QFontMetrics metrics(font());
        const QMargins margins = contentsMargins();
        const int frame = margins.left() + margins.right();
        int natural = 0;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            natural = std::max(natural, metrics.horizontalAdvance(line));
        }
        const int comfortable = 60 * metrics.averageCharWidth();
        const QScreen* screen =
            this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        const QSize area =
            screen != nullptr ? screen->availableGeometry().size() : QSize(1024, 768);
        // The icon, the margins and a window frame beside the text; the button row and the
        // frame under it.
        const int widest = std::max(comfortable, area.width() - 160);
        const int tallest = area.height() - 160;
        int width = std::min(natural, comfortable) + frame;
        if (heightForWidth(width) > tallest) width = std::min(natural, widest) + frame;
        return width;
    }

    mutable Lines lines_;
};

}  // namespace

ErrorBox::ErrorBox(const ErrorReport& report, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    InstallAccessibleFactory();
    setWindowTitle(QCoreApplication::applicationName());
    setWindowModality(Qt::ApplicationModal);

    icon_ = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()
                         ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                         .pixmap(iconSize, iconSize));
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    shown_ = new WrappedText(FromUtf8(report.text), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    if (!report.description.empty()) ok_->setAccessibleDescription(FromUtf8(report.description));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon_, 0, 0, Qt::AlignTop);
    grid->addWidget(shown_, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);
    grid->setHorizontalSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    ok_->setDefault(true);
    ok_->setFocus(Qt::OtherFocusReason);
}

QString ErrorBox::Text() const { return shown_->text(); }

void ErrorBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QAccessibleEvent opened(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&opened);
}

void ErrorBox::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    // Once the window system has had its say, so that the box is shown over what it did.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible() || !isMinimized()) return;
            showNormal();
            raise();
            activateWindow();
        },
        Qt::QueuedConnection);
}

void ErrorBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // The caption, the text and the button, each between rules, as a message box copies.
        const QString rule = QStringLiteral("---------------------------\n");
        QGuiApplication::clipboard()->setText(rule + windowTitle() + '\n' + rule + Text() + '\n' +
                                              rule + ok_->text().remove('&') + "   \n" + rule);
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowErrorBox(QWidget* parent, const ErrorReport& report) {
    ErrorBox box(report, parent);
    box.exec();
}

}  // namespace morvex::ui
