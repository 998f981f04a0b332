// SPDX-License-Identifier: GPL-3.0-or-later
// The window drawn under every Qt 6 style Debian packages, in light and dark colours: the count
// box must be seen as a field and show the largest count whole. A style that is not installed
// is skipped, saying which package brings it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "generation/count_text.h"
#include "generation/decimal_text.h"
#include "platform/run_environment.h"
#include "ui/qt/field_look.h"
#include "ui/qt/unit1.h"

namespace morvex::ui {
namespace {

// The colours a window gets: the style's own, or those of the desktop's colour scheme, which a
// desktop's platform theme hands every Qt program (Plasma's Breeze and Breeze Dark schemes here,
// the closest pair of window and field colours a Debian desktop gives by default).
enum class Colours { Own, PlasmaLight, PlasmaDark };

struct StyleCase {
    const char* style;
    Colours colours;
    // The Debian package that brings the style, for the skip message.
    const char* package;
};

// clang-format off
constexpr StyleCase kCases[] = {
    {"Fusion", Colours::Own, "qt6-base"},
    {"Fusion", Colours::PlasmaLight, "qt6-base"},
    {"Fusion", Colours::PlasmaDark, "qt6-base"},
    {"Windows", Colours::Own, "qt6-base"},
    {"Windows", Colours::PlasmaLight, "qt6-base"},
    {"Windows", Colours::PlasmaDark, "qt6-base"},
    {"Breeze", Colours::Own, "kde-style-breeze, Qt 6's from Debian 13 on"},
    {"Breeze", Colours::PlasmaLight, "kde-style-breeze, Qt 6's from Debian 13 on"},
    {"Breeze", Colours::PlasmaDark, "kde-style-breeze, Qt 6's from Debian 13 on"},
    {"Adwaita", Colours::Own, "adwaita-qt6"},
    {"Adwaita-Dark", Colours::Own, "adwaita-qt6"},
    {"Adwaita-HighContrast", Colours::Own, "adwaita-qt6"},
    {"Adwaita-HighContrastInverse", Colours::Own, "adwaita-qt6"},
    // Breeze's way with a box too low for its frame, on any machine.
    {"BareBase", Colours::PlasmaLight, ""},
    {"BareBase", Colours::PlasmaDark, ""},
};
// clang-format on

const char* ColoursName(Colours colours) {
    switch (colours) {
        case Colours::Own:
            return "Own";
        case Colours::PlasmaLight:
            return "PlasmaLight";
        case Colours::PlasmaDark:
            return "PlasmaDark";
    }
    return "";
}

// A style that does with every line edit what Breeze does with one lower than its frame and a
// line of text: keeps no room for a frame, and draws the base alone.
class BareBaseStyle : public QProxyStyle {
public:
    BareBaseStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element == SE_LineEditContents) return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelLineEdit) {
            painter->fillRect(option->rect, option->palette.base());
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

QStyle* MakeStyle(const char* name) {
    if (std::string_view(name) == "BareBase") return new BareBaseStyle;
    return QStyleFactory::create(QString::fromLatin1(name));
}

// What GoogleTest and ctest print for a case.
void PrintTo(const StyleCase& row, std::ostream* out) {
    *out << row.style << " in " << ColoursName(row.colours) << " colours";
}

QPalette PlasmaPalette(bool dark) {
    const QColor window = dark ? QColor(32, 35, 38) : QColor(239, 240, 241);
    const QColor button = dark ? QColor(41, 44, 48) : QColor(252, 252, 252);
    const QColor view = dark ? QColor(20, 22, 24) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(252, 252, 252) : QColor(35, 38, 41);
    QPalette palette(button, window);
    palette.setColor(QPalette::Base, view);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(29, 31, 34) : QColor(247, 247, 247));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(role, text);
    }
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, dark ? QColor(252, 252, 252) : Qt::white);
    return palette;
}

// WCAG's relative luminance and the contrast ratio of two colours, 1 (none) to 21.
double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Contrast enough to see an edge: Adwaita's own light field frame has about 1.4; a white field
// on Plasma's near-white button face has 1.03.
constexpr double kVisibleEdge = 1.25;

// The strongest contrast against the window's colour along the middle third of the box's top
// (or left) side, in its outer two pixels: where its frame, or its base's edge, is.
double EdgeContrast(const QImage& shot, const QRect& box, const QColor& window, bool top) {
    double strongest = 1;
    const int length = top ? box.width() : box.height();
    for (int depth = 0; depth < 2; ++depth) {
        for (int i = length / 3; i < 2 * length / 3; ++i) {
            const QPoint at = top ? QPoint(box.left() + i, box.top() + depth)
                                  : QPoint(box.left() + depth, box.top() + i);
            strongest = std::max(strongest, Contrast(shot.pixelColor(at), window));
        }
    }
    return strongest;
}

// The columns of rect that hold text: pixels nearer the text's colour than the field's.
int InkWidth(const QImage& image, const QRect& rect, const QColor& ink, const QColor& field) {
    const double full = std::abs(Luminance(ink) - Luminance(field));
    int first = -1;
    int last = -1;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (std::abs(Luminance(image.pixelColor(x, y)) - Luminance(field)) > full / 2) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The width of the text's ink in the box, drawn at its own size and then ten times as wide.
std::pair<int, int> InkWidths(QLineEdit& box) {
    const auto ink = [&box] {
        const QImage image = box.grab().toImage();
        // Inside the box's outer three pixels, where a frame lies.
        return InkWidth(image, image.rect().adjusted(3, 3, -3, -3),
                        box.palette().color(QPalette::Text), box.palette().color(QPalette::Base));
    };
    const int shown = ink();
    const QSize size = box.size();
    box.resize(10 * size.width(), size.height());
    const int whole = ink();
    box.resize(size);
    return {shown, whole};
}

class StyleTest : public ::testing::TestWithParam<StyleCase> {
protected:
    void SetUp() override {
        const StyleCase& row = GetParam();
        QStyle* style = MakeStyle(row.style);
        if (style == nullptr) {
            GTEST_SKIP() << "the " << row.style << " style is not installed (" << row.package
                         << ")";
        }
        QApplication::setStyle(style);
        QApplication::setPalette(row.colours == Colours::Own
                                     ? style->standardPalette()
                                     : PlasmaPalette(row.colours == Colours::PlasmaDark));
        form = std::make_unique<TForm1>(platform::ProgramRunEnvironment({}));
        form->show();
    }
    void TearDown() override { form.reset(); }

    // The window as drawn, once the count box holds text.
    QImage Shot(const QString& text) {
        form->Edit1->setText(text);
        form->Edit1->setCursorPosition(static_cast<int>(text.size()));
        QImage shot = form->grab().toImage();
        if (const char* folder = std::getenv("MORVEX_STYLE_SHOTS")) {
            const StyleCase& row = GetParam();
            shot.save(QDir(QString::fromLocal8Bit(folder))
                          .filePath(QStringLiteral("%1-%2-%3.png")
                                        .arg(QLatin1String(row.style),
                                             QLatin1String(ColoursName(row.colours)), text)));
        }
        return shot;
    }

    // Edit1's rectangle in the window.
    QRect Box() const {
        return {form->Edit1->mapTo(form.get(), QPoint(0, 0)), form->Edit1->size()};
    }

    std::unique_ptr<TForm1> form;
};

TEST_P(StyleTest, TheCountBoxIsSeenAsAFieldOnTheWindowsButtonFace) {
    const QImage shot = Shot(QString::fromStdString(FormatWhole(kMaxVariants)));
    // The window keeps the button face, whatever the style.
    const QPalette& face = form->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(face.color(group, QPalette::Window).rgb(),
                  face.color(group, QPalette::Button).rgb());
    }
    const QColor window = face.color(QPalette::Window);
    EXPECT_EQ(shot.pixelColor(Box().left() - 2, Box().center().y()).rgb(), window.rgb());
    // The top and left edges, where every frame, flat or sunken, is drawn dark: a sunken
    // frame's light bottom and right edges may fade into a light window (the Windows style's
    // do on Plasma's colours) and the box still reads as a field.
    for (const bool top : {true, false}) {
        EXPECT_GE(EdgeContrast(shot, Box(), window, top), kVisibleEdge)
            << "the box's " << (top ? "top" : "left") << " edge does not stand out from the "
            << "window's " << window.name().toStdString();
    }
}

TEST_P(StyleTest, TheStylesTextAreaHoldsTheLargestCountAndALineOfTheFont) {
    const QLineEdit& edit = *form->Edit1;
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                        : 0;
    option.state |= QStyle::State_Sunken;
    const QRect area = edit.style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
                           .marginsRemoved(edit.textMargins());
    const QFontMetrics metrics(edit.font());
    const QString widest = QString::fromStdString(FormatWhole(kMaxVariants));
    // Beside the text QLineEdit keeps its own margin on either side and the caret's pixel.
    EXPECT_GE(area.width() - 2 * kLineEditOwnMargin, metrics.horizontalAdvance(widest) + 1)
        << "text area " << area.width() << " wide";
    EXPECT_GE(area.height(), metrics.height()) << "text area " << area.height() << " high";
}

TEST_P(StyleTest, TheCountBoxShowsEachCountWhole) {
    for (const QString& text : {QStringLiteral("20"), QString::number(kMaxVariants)}) {
        Shot(text);
        const auto [shown, whole] = InkWidths(*form->Edit1);
        EXPECT_EQ(shown, whole) << "the box shows \"" << text.toStdString() << "\" cut";
    }
}

// A desktop that turns dark under the running window: the window takes the new button face.
TEST(WindowColours, FollowTheDesktopsNewPalette) {
    QApplication::setPalette(PlasmaPalette(false));
    TForm1 form(platform::ProgramRunEnvironment({}));
    QApplication::setPalette(PlasmaPalette(true));
    // Qt tells the widgets of a new palette by an event.
    QCoreApplication::processEvents();
    const QPalette& face = form.palette();
    EXPECT_EQ(face.color(QPalette::Window).rgb(),
              PlasmaPalette(true).color(QPalette::Button).rgb());
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(face.color(group, QPalette::Window).rgb(),
                  face.color(group, QPalette::Button).rgb());
    }
}

// The style's name in letters (Adwaita-Dark is AdwaitaDark), then its colours.
std::string NameOf(const ::testing::TestParamInfo<StyleCase>& info) {
    std::string name = info.param.style;
    std::erase(name, '-');
    return name + "_" + ColoursName(info.param.colours);
}

INSTANTIATE_TEST_SUITE_P(Styles, StyleTest, ::testing::ValuesIn(kCases), NameOf);

}  // namespace
}  // namespace morvex::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window system, and the build lists them on any machine.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
