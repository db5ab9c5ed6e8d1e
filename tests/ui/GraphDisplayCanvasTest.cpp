// The preview canvas's placement of its picture: at its size in points and
// centred when it fits; shrunk with its aspect kept, centred and clear of
// the canvas's edges when it does not, so that neither its title nor its
// labels are cut off. Probed by pixel: the frame, the picture's own top and
// bottom rows, and the backdrop around it.

#include "ui/graphwindow/cGraphDisplayCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor kTopBand(200, 30, 30);
const QColor kBottomBand(30, 60, 200);
const QColor kPaper(255, 255, 255);
const QColor kBackdrop(0x55, 0x55, 0x55);
const QColor kFrame(0, 0, 0);

bool near(const QColor& a, const QColor& b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A picture of `width` x `height` points at `factor`: white, with a red band
// over its top tenth and a blue one over its bottom tenth, so that a probe
// tells whether its first and last rows were drawn.
QImage banded(int width, int height, int factor)
{
    QImage picture(width * factor, height * factor, QImage::Format_RGB32);
    picture.fill(kPaper);
    QPainter p(&picture);
    const int band = picture.height() / 10;
    p.fillRect(0, 0, picture.width(), band, kTopBand);
    p.fillRect(0, picture.height() - band, picture.width(), band, kBottomBand);
    p.end();
    picture.setDevicePixelRatio(factor);
    return picture;
}

TEST(GraphDisplayCanvasTest, PictureIsCentredAtItsSizeOrShrunkWholeIntoTheCanvas)
{
    const struct {
        const char* what;
        QSize canvas;
        QSize points;  // the picture's size in points
        int factor;
        double deviceRatio;  // of the surface painted on
        qint64 left, top, width, height;
    } cases[] = {
        // The worked example: drawn at its size, as always.
        {"fits, factor 2", {850, 377}, {770, 235}, 2, 1, 40, 71, 770, 235},
        {"fits exactly", {850, 377}, {850, 377}, 1, 1, 0, 0, 850, 377},
        {"fits, odd sizes", {851, 377}, {771, 311}, 1, 1, 40, 33, 771, 311},
        // A Vertical Bars gauge in the gauge editor: its height fills the
        // canvas less 16 at top and bottom.
        {"too tall", {662, 264}, {140, 578}, 1, 1, 303, 16, 56, 232},
        {"too tall, factor 2", {662, 264}, {140, 578}, 2, 1, 303, 16, 56, 232},
        {"too tall, on a screen of ratio 2", {662, 264}, {140, 578}, 2, 2, 303, 16, 56, 232},
        {"too wide", {850, 377}, {1200, 300}, 1, 1, 16, 86, 818, 204},
        {"too wide, factor 2", {850, 377}, {1200, 300}, 2, 1, 16, 86, 818, 204},
        {"one point too wide", {850, 377}, {851, 200}, 1, 1, 16, 92, 818, 192},
        {"too wide and too tall, height limits", {850, 377}, {2000, 1000}, 1, 1, 80, 16, 690, 345},
        {"too wide and too tall, width limits", {662, 264}, {1600, 400}, 2, 1, 16, 54, 630, 157},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cGraphDisplayCanvas canvas;
        canvas.resize(c.canvas);
        canvas.SetPicture(banded(c.points.width(), c.points.height(), c.factor));
        QImage shot(c.canvas * c.deviceRatio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(c.deviceRatio);
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        canvas.Event_Paint(painter);
        painter.end();

        EXPECT_EQ(canvas.picLeft, c.left);
        EXPECT_EQ(canvas.picTop, c.top);
        EXPECT_EQ(canvas.picWidth, c.width);
        EXPECT_EQ(canvas.picHeight, c.height);
        const bool fits = c.points.width() <= c.canvas.width() && c.points.height() <= c.canvas.height();
        if (fits)
            EXPECT_EQ(canvas.picScale, 1.0);
        else
            EXPECT_NEAR(canvas.picScale, double(c.width) / c.points.width(), 0.01);

        // Canvas point (x, y) on the painted surface.
        const auto at = [&](qint64 x, qint64 y) {
            return shot.pixelColor(int(double(x) * c.deviceRatio), int(double(y) * c.deviceRatio));
        };
        const qint64 right = c.left + c.width - 1, bottom = c.top + c.height - 1;
        const qint64 midX = c.left + c.width / 2, midY = c.top + c.height / 2;
        EXPECT_TRUE(near(at(c.left, midY), kFrame, 10)) << "left edge of the frame";
        EXPECT_TRUE(near(at(right, midY), kFrame, 10)) << "right edge of the frame";
        EXPECT_TRUE(near(at(midX, c.top), kFrame, 10)) << "top edge of the frame";
        EXPECT_TRUE(near(at(midX, bottom), kFrame, 10)) << "bottom edge of the frame";
        // Inside the frame the picture's first and last rows: nothing of it
        // was cut off.
        EXPECT_TRUE(near(at(midX, c.top + 2), kTopBand)) << at(midX, c.top + 2).name().toStdString();
        EXPECT_TRUE(near(at(midX, bottom - 2), kBottomBand)) << at(midX, bottom - 2).name().toStdString();
        EXPECT_TRUE(near(at(midX, midY), kPaper, 10));
        if (!fits) {
            // A shrunk picture keeps clear of every edge and of the size
            // label in the bottom-right corner.
            EXPECT_GE(c.left, cGraphDisplayCanvas::kFitMargin);
            EXPECT_GE(c.top, cGraphDisplayCanvas::kFitMargin);
            EXPECT_LE(c.left + c.width, c.canvas.width() - cGraphDisplayCanvas::kFitMargin);
            EXPECT_LE(c.top + c.height, c.canvas.height() - cGraphDisplayCanvas::kFitMargin);
            EXPECT_EQ(at(midX, bottom + 2), kBackdrop) << "below the picture";
            EXPECT_EQ(at(midX, c.top - 2), kBackdrop) << "above the picture";
            EXPECT_EQ(at(c.left - 2, midY), kBackdrop) << "left of the picture";
        }
    }
}

TEST(GraphDisplayCanvasTest, ShrunkPictureFollowsNewPicturesAndCanvasSizes)
{
    // The shrunk copy is kept between paints; a new picture or a new canvas
    // size must not show the old one.
    cGraphDisplayCanvas canvas;
    canvas.resize(662, 264);
    canvas.SetPicture(banded(140, 578, 2));
    const auto paint = [&] {
        QImage shot(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        canvas.Event_Paint(painter);
        return shot;
    };
    QImage shot = paint();
    EXPECT_TRUE(near(shot.pixelColor(int(canvas.picLeft + canvas.picWidth / 2), int(canvas.picTop + 2)), kTopBand));

    QImage green(280, 1156, QImage::Format_RGB32);
    green.fill(QColor(20, 180, 40));
    green.setDevicePixelRatio(2);
    canvas.SetPicture(green);
    shot = paint();
    EXPECT_TRUE(
        near(shot.pixelColor(int(canvas.picLeft + canvas.picWidth / 2), int(canvas.picTop + 2)), QColor(20, 180, 40)));

    // The gauge editor's canvas grows with its window: the picture is made
    // larger again, up to its own size.
    canvas.resize(962, 464);
    shot = paint();
    EXPECT_EQ(canvas.picHeight, 464 - 2 * cGraphDisplayCanvas::kFitMargin);
    EXPECT_EQ(canvas.picWidth, 140 * 432 / 578);
    EXPECT_TRUE(
        near(shot.pixelColor(int(canvas.picLeft + canvas.picWidth / 2), int(canvas.picTop + canvas.picHeight - 3)),
             QColor(20, 180, 40)));
    canvas.resize(962, 600);
    paint();
    EXPECT_EQ(canvas.picScale, 1.0);
    EXPECT_EQ(canvas.picHeight, 578);
}

}  // namespace
