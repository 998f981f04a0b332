// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/error_box.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "ui/handler_guard.h"
#include "ui/qt/utf8_text.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

// The box's message, wrapped at word boundaries and, for a word wider than the box, where it
// reaches the edge. A QLabel breaks lines between words only, and a long word (a pasted count,
// a deep folder) would widen the box past the screen or run past its edge.
class WrappedText : public QLabel {
public:
    WrappedText(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setObjectName(QStringLiteral("ErrorText"));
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
        return LaidOut(inner)->height + margins.top() + margins.bottom();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect inner = contentsRect();
        LaidOut(inner.width())->layout.draw(&painter, inner.topLeft());
    }

private:
    struct Lines {
        QTextLayout layout;
        int height = 0;
    };

    std::unique_ptr<Lines> LaidOut(int width) const {
        auto lines = std::make_unique<Lines>();
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        lines->layout.setText(shown);
        lines->layout.setFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        lines->layout.setTextOption(option);
        qreal y = 0;
        lines->layout.beginLayout();
        for (QTextLine line = lines->layout.createLine(); line.isValid();
             line = lines->layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition({0, y});
            y += line.height();
        }
        lines->layout.endLayout();
        lines->height = static_cast<int>(std::ceil(y));
        return lines;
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
};

// Puts the wrapping text in the place of the box's own label, which stays hidden and keeps the
// text for what reads it from the box (copying with Ctrl+C, the box's text()).
void WrapTheText(QMessageBox& box) {
    for (QLabel* stock : box.findChildren<QLabel*>()) {
        if (stock->text() != box.text() || box.text().isEmpty()) continue;
        auto* shown = new WrappedText(box.text(), &box);
        shown->setContentsMargins(stock->contentsMargins());
        delete box.layout()->replaceWidget(stock, shown);
        stock->hide();
        return;
    }
}

}  // namespace

void ShowErrorBox(QWidget* parent, std::string_view utf8Message,
                  std::string_view utf8Description) {
    const std::string text = ErrorBoxText(utf8Message);
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), FromUtf8(text),
                    QMessageBox::Ok, parent);
    // A count text holding markup must show as typed.
    box.setTextFormat(Qt::PlainText);
    WrapTheText(box);
    if (!utf8Description.empty()) box.setAccessibleDescription(FromUtf8(utf8Description));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void RunGuarded(QWidget* parent, const std::function<void()>& work) {
    if (const std::optional<EscapedError> escaped = EscapedMessage(work)) {
        ShowErrorBox(parent, escaped->message, escaped->description);
    }
}

}  // namespace morvex::ui
