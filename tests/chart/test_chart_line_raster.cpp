// Lines inked straight into the picture must look like the painter's round
// pen: per pixel the same share of ink within a small tolerance, the same
// ink in total, clipped to the clip, and a translucent line that crosses
// itself no darker where it does.

#include "chart/LineRaster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

using chart::LineRaster;

namespace {

constexpr int kSide = 120;

// How far each pixel moved from white towards pure blue.
std::vector<double> blueInk(const QImage& img)
{
    std::vector<double> ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink.push_back(1.0 - img.pixelColor(x, y).redF());
    return ink;
}

// Inks the lines and lays them over the picture; false, with nothing
// inked, where the raster leaves them to the painter.
bool stroke(QImage& image, const QRect& clip, const std::vector<std::vector<QPointF>>& runs, double width,
            const QColor& colour)
{
    const auto ink = LineRaster::ink(clip, runs, width);
    if (!ink)
        return false;
    LineRaster::composite(image, *ink, colour);
    return true;
}

QImage white()
{
    QImage img(kSide, kSide, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

}  // namespace

TEST(LineRaster, InksWhatTheRoundPenInks)
{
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
            ASSERT_TRUE(stroke(*target, clip, k.runs, k.width, Qt::blue));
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

TEST(LineRaster, KeepsToTheClipAndDoesNotDarkenWhereATranslucentLineCrossesItself)
{
    QImage img = white();
    QPainter p(&img);
    p.setClipRect(QRect(20, 20, 60, 60));
    QRect clip;
    QImage* target = LineRaster::directTarget(p, clip);
    ASSERT_EQ(target, &img);
    EXPECT_EQ(clip, QRect(20, 20, 60, 60));
    const QColor translucent(0, 0, 255, 128);
    const std::vector<std::vector<QPointF>> back_and_forth = {{{0, 50.5}, {110, 50.5}, {10, 50.5}, {100, 50.5}}};
    ASSERT_TRUE(stroke(*target, clip, back_and_forth, 4, translucent));
    p.end();
    const QColor once = img.pixelColor(50, 50);
    EXPECT_NEAR(once.redF(), 127.0 / 255, 0.01);
    EXPECT_EQ(img.pixelColor(30, 50), once);
    EXPECT_EQ(img.pixelColor(19, 50), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(80, 50), QColor(Qt::white));
}

TEST(LineRaster, LeavesToThePainterWhatItCannotInkDirectly)
{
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

TEST(LineRaster, PointsThatAreNotNumbersOrFarOffInkOnlyWhatLiesInThePicture)
{
    QImage img = white();
    QPainter p(&img);
    QRect clip;
    QImage* target = LineRaster::directTarget(p, clip);
    ASSERT_EQ(target, &img);
    const double nan = std::nan("");
    const double far = 1e300;
    const std::vector<std::vector<QPointF>> runs = {
        {{nan, 10}, {50, 10}},  // no segment: one end is not a number
        {{10, 100}, {20, nan}},
        {{far, far}, {far, far}},  // a dot far off
        {{-5, 60.5}, {kSide + 5, 60.5}},
    };
    ASSERT_TRUE(stroke(*target, clip, runs, 2, QColor(Qt::blue)));
    // A line that runs far out of the picture is left to the painter.
    EXPECT_FALSE(stroke(*target, clip, {{{-far, 30.5}, {far, 30.5}}}, 2, QColor(Qt::blue)));
    p.end();
    EXPECT_EQ(img.pixelColor(30, 10), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(15, 100), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(0, 60), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(kSide - 1, 60), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(60, 30), QColor(Qt::white));
}

// The ink a pixel takes by definition: the share of it within half the pen
// width of the nearest segment (plus half a pixel of ramp), worked out
// segment by segment over the whole picture, with no box or clip to skip
// pixels by.
int expectedInk(const std::vector<std::vector<QPointF>>& runs, double width, int x, int y)
{
    const double reach = width / 2 + 0.5, inner = std::max(0.0, reach - 1);
    int best = 0;
    auto segment = [&](QPointF a, QPointF b) {
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
            return;
        const double dx = b.x() - a.x(), dy = b.y() - a.y(), len2 = dx * dx + dy * dy;
        const double px = x + 0.5 - a.x(), py = y + 0.5 - a.y();
        const double t = std::clamp((px * dx + py * dy) * (len2 > 0 ? 1 / len2 : 0), 0.0, 1.0);
        const double qx = px - t * dx, qy = py - t * dy, d2 = qx * qx + qy * qy;
        if (d2 >= reach * reach)
            return;
        const int ink = d2 <= inner * inner ? 255 : int(std::lround(std::min(1.0, reach - std::sqrt(d2)) * 255));
        best = std::max(best, ink);
    };
    for (const auto& run : runs) {
        if (run.size() == 1)
            segment(run.front(), run.front());
        for (size_t k = 0; k + 1 < run.size(); ++k)
            segment(run[k], run[k + 1]);
    }
    return best;
}

TEST(LineRaster, InkIsEachPixelsShareWithinReachOfTheLineCutToTheClip)
{
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<std::vector<QPointF>> runs;
        double width;
    };
    const Case cases[] = {
        {"ends just outside each edge", {{{18.6, 29.2}, {81.3, 29.7}, {80.6, 80.4}, {19.5, 80.9}, {18.6, 29.2}}}, 2},
        {"ends just inside each edge", {{{20.4, 30.3}, {79.6, 30.6}, {79.2, 79.4}, {20.7, 79.8}}}, 3},
        {"lone points, one on the corner", {{{19.8, 29.9}}, {{50.8, 55.3}}, {{61.2, 44.9}}}, 4},
        {"a wide pen's edge reaching in", {{{5, 26}, {110, 24.5}}, {{10, 84.5}, {100, 83}}}, 9},
        {"ends that are not numbers", {{{nan, 40}, {50, 40}, {60, 55}, {70, nan}}}, 2},
        {"dense columns", {{{40, 35}, {40.3, 78}, {40.6, 31}, {40.9, 76}, {41.2, 33}}}, 2},
    };
    for (const QRect& clip : {QRect(20, 30, 60, 50), QRect(0, 0, kSide, kSide)}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            const auto ink = LineRaster::ink(clip, k.runs, k.width);
            ASSERT_TRUE(ink);
            EXPECT_TRUE(ink->box.isEmpty() || clip.contains(ink->box));
            int inked = 0;
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    const int got = ink->box.contains(x, y)
                                        ? ink->coverage[size_t(y - ink->box.top()) * size_t(ink->box.width()) +
                                                        size_t(x - ink->box.left())]
                                        : 0;
                    ASSERT_EQ(got, clip.contains(x, y) ? expectedInk(k.runs, k.width, x, y) : 0) << x << "," << y;
                    inked += got > 0;
                }
            }
            EXPECT_GT(inked, 0);
        }
    }
}
