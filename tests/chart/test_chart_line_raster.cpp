// Lines inked straight into the picture must look like the painter's round
// pen: per pixel the same share of ink within a small tolerance, the same
// ink in total, clipped to the clip, and a translucent line that crosses
// itself no darker where it does.

#include "chart/LineRaster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

using chart::LineRaster;

namespace {

constexpr int kSide = 120;

// How far each pixel moved from white towards pure blue.
std::vector<double> blueInk(const QImage& img) {
    std::vector<double> ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink.push_back(1.0 - img.pixelColor(x, y).redF());
    return ink;
}

QImage white() {
    QImage img(kSide, kSide, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace

TEST(LineRaster, InksWhatTheRoundPenInks) {
    struct Case {
        const char* what;
        std::vector<std::vector<QPointF>> runs;
        double width;
        // Share of the total ink the two may differ by. Where many
        // segments reach the same edge pixel the painter adds up their
        // shares and the raster keeps the largest: dense runs differ a
        // little more.
        double inkTolerance = 0.04;
    };
    const Case cases[] = {
        {"horizontal", {{{10, 50.5}, {110, 50.5}}}, 4},
        {"steep and shallow", {{{10, 100}, {30, 12.3}, {70, 80.7}, {110, 75}}}, 4},
        {"dense column runs", {{{40, 20}, {40.3, 90}, {40.6, 30}, {40.9, 60}, {41.2, 25}, {41.5, 70}}}, 4, 0.07},
        {"a lone point and thin line", {{{60.2, 60.7}}, {{10, 10}, {100, 30}}}, 2},
        {"odd width", {{{15, 15}, {105, 95}}}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QImage byPen = white();
        {
            QPainter p(&byPen);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(Qt::blue, k.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const auto& run : k.runs) {
                if (run.size() == 1)
                    p.drawPoint(run.front());
                else
                    p.drawPolyline(run.data(), int(run.size()));
            }
        }
        QImage direct = white();
        {
            QPainter p(&direct);
            QRect clip;
            QImage* target = LineRaster::directTarget(p, clip);
            ASSERT_EQ(target, &direct);
            ASSERT_TRUE(LineRaster::stroke(*target, clip, k.runs, k.width, Qt::blue));
        }
        const auto a = blueInk(byPen), b = blueInk(direct);
        double totalA = 0, totalB = 0, worst = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            totalA += a[i];
            totalB += b[i];
            worst = std::max(worst, std::abs(a[i] - b[i]));
        }
        EXPECT_LT(worst, 0.35);
        EXPECT_NEAR(totalB, totalA, k.inkTolerance * totalA);
    }
}

TEST(LineRaster, KeepsToTheClipAndDoesNotDarkenWhereATranslucentLineCrossesItself) {
    QImage img = white();
    QPainter p(&img);
    p.setClipRect(QRect(20, 20, 60, 60));
    QRect clip;
    QImage* target = LineRaster::directTarget(p, clip);
    ASSERT_EQ(target, &img);
    EXPECT_EQ(clip, QRect(20, 20, 60, 60));
    const QColor translucent(0, 0, 255, 128);
    const std::vector<std::vector<QPointF>> back_and_forth = {{{0, 50.5}, {110, 50.5}, {10, 50.5}, {100, 50.5}}};
    ASSERT_TRUE(LineRaster::stroke(*target, clip, back_and_forth, 4, translucent));
    p.end();
    const QColor once = img.pixelColor(50, 50);
    EXPECT_NEAR(once.redF(), 127.0 / 255, 0.01);
    EXPECT_EQ(img.pixelColor(30, 50), once);
    EXPECT_EQ(img.pixelColor(19, 50), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(80, 50), QColor(Qt::white));
}

TEST(LineRaster, LeavesToThePainterWhatItCannotInkDirectly) {
    QImage scaled = white();
    QPainter p(&scaled);
    p.scale(2, 2);
    QRect clip;
    EXPECT_EQ(LineRaster::directTarget(p, clip), nullptr);
    p.resetTransform();
    p.setOpacity(0.5);
    EXPECT_EQ(LineRaster::directTarget(p, clip), nullptr);
    p.end();
    QImage indexed(10, 10, QImage::Format_Grayscale8);
    QPainter g(&indexed);
    EXPECT_EQ(LineRaster::directTarget(g, clip), nullptr);
}

TEST(LineRaster, PointsThatAreNotNumbersOrFarOffInkOnlyWhatLiesInThePicture) {
    QImage img = white();
    QPainter p(&img);
    QRect clip;
    QImage* target = LineRaster::directTarget(p, clip);
    ASSERT_EQ(target, &img);
    const double nan = std::nan("");
    const double far = 1e300;
    const std::vector<std::vector<QPointF>> runs = {
        {{nan, 10}, {50, 10}},    // no segment: one end is not a number
        {{10, 100}, {20, nan}},
        {{far, far}, {far, far}}, // a dot far off
        {{-5, 60.5}, {kSide + 5, 60.5}},
    };
    ASSERT_TRUE(LineRaster::stroke(*target, clip, runs, 2, QColor(Qt::blue)));
    // A line that runs far out of the picture is left to the painter.
    EXPECT_FALSE(LineRaster::stroke(*target, clip, {{{-far, 30.5}, {far, 30.5}}}, 2, QColor(Qt::blue)));
    p.end();
    EXPECT_EQ(img.pixelColor(30, 10), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(15, 100), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(0, 60), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(kSide - 1, 60), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(60, 30), QColor(Qt::white));
}
