/*
 * Keeps what charts have in common (size, colours, frame, text boxes, legend) and renders it all
 * into an image. The setters that change the chart call touch(). makeChartPicture runs layout(),
 * picks a pixel format, paints the background, then the content, and lastly the boxes in z order.
 * The chart owns its boxes and legends; callers get plain pointers that live as long as the chart
 * keeps them.
 */
#include "chart/BaseChart.h"

#include "chart/LegendBox.h"
#include "chart/TextBox.h"
#include "chart/TitleBox.h"
#include "platform/PictureMemory.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {
int clampSide(int v)
{
    return std::clamp(v, 0, kMaxChartSide);
}
}  // namespace

BaseChart::BaseChart(int width, int height, int bgColour, int edgeColour, int, double scaleFactor)
    : m_scale(clampScaleFactor(scaleFactor)), m_width(clampSide(width)), m_height(clampSide(height)),
      m_bgColour(bgColour), m_edgeColour(edgeColour)
{}

BaseChart::~BaseChart() = default;

int BaseChart::silverColor(int angle)
{
    // The angle is brought into 0 .. 359 before it goes into the low bits, since % keeps the sign
    // in C++: -90 becomes 270.
    return int(quint32(Color::SilverBase) | quint32(((angle % 360) + 360) % 360));
}

int BaseChart::glassEffect(int glareSize, int glareDirection, int raisedEffect)
{
    // Packs each argument into four bits, so (1, 2, 3) gives 0x10123. The masks keep a large
    // argument from spilling into its neighbour. The leading bit makes the code non-zero whatever
    // the arguments.
    return 0x10000 | (glareSize & 0xF) << 8 | (glareDirection & 0xF) << 4 | (raisedEffect & 0xF);
}

int BaseChart::softLighting(int direction, int raisedEffect)
{
    return 0x20000 | (direction & 0xF) << 4 | (raisedEffect & 0xF);
}

void BaseChart::setSize(int width, int height)
{
    m_width = clampSide(width);
    m_height = clampSide(height);
    touch();
}

void BaseChart::setBackground(int colour, int edgeColour, int)
{
    m_bgColour = colour;
    m_edgeColour = edgeColour;
    touch();
}

void BaseChart::setRoundedFrame(int exteriorColour, int r1, int r2, int r3, int r4)
{
    // The first radius is the default for the others, so it is made non-negative before they are
    // read: (10, -1, 0, -1) gives 10, 10, 0, 10.
    const int first = std::clamp(r1, 0, 4 * kMaxDevicePixels);
    const int in[4] = {first, r2, r3, r4};
    for (int i = 0; i < 4; ++i)
        m_frameRadius[i] = in[i] < 0 ? first : std::min(in[i], 4 * kMaxDevicePixels);
    m_frameExterior = exteriorColour;
    m_hasFrame = true;
    touch();
}

TextBox* BaseChart::addText(int x, int y, const QString& text, const QString& font, double fontSize, int fontColour,
                            int alignment, double angle, bool)
{
    ChartText::Style st;
    st.font = font;
    st.size = isPlottable(fontSize) && fontSize > 0 ? std::min(fontSize, 500.0) : 8;
    st.colour = fontColour;
    st.angle = isPlottable(angle) ? angle : 0;
    auto box = std::make_unique<TextBox>(this, text, st);
    box->setAlignment(alignment);
    box->setPos(x, y);
    box->setZOrder(ZOrder::Text);
    // Boxes are held by pointer, so the ones returned earlier stay valid as the list grows.
    m_boxes.push_back(std::move(box));
    touch();
    return m_boxes.back().get();
}

// A title goes into the same list as other text and is painted by the same z order rule; an
// unusable font size becomes 12.
TextBox* BaseChart::addTitle(const QString& text, const QString& font, double fontSize, int fontColour, int bgColour,
                             int edgeColour)
{
    ChartText::Style st;
    st.font = font;
    st.size = isPlottable(fontSize) && fontSize > 0 ? std::min(fontSize, 500.0) : 12;
    st.colour = fontColour;
    auto box = std::make_unique<TitleBox>(this, text, st);
    box->setBackground(bgColour, edgeColour);
    box->setZOrder(ZOrder::Text);
    m_boxes.push_back(std::move(box));
    touch();
    return m_boxes.back().get();
}

LegendBox* BaseChart::addLegend(int x, int y, bool vertical, const QString& font, double fontSize)
{
    ChartText::Style st;
    st.font = font;
    st.size = isPlottable(fontSize) && fontSize > 0 ? std::min(fontSize, 500.0) : 10;
    // The earlier legend is kept alive, because the caller may still hold its pointer, but only
    // the current one is painted.
    if (m_legend)
        m_replacedLegends.push_back(std::move(m_legend));
    m_legend = std::make_unique<LegendBox>(this, x, y, vertical, st);
    m_legend->setZOrder(ZOrder::Text);
    touch();
    return m_legend.get();
}

// Runs the layout first, so that the legend returned reflects it.
LegendBox* BaseChart::layoutLegend()
{
    layout();
    return m_legend.get();
}

void BaseChart::setAMPM(const QString& am, const QString& pm)
{
    m_am = am;
    m_pm = pm;
    touch();
}

void BaseChart::layout() {}

QImage BaseChart::makeChartPicture(PaintWork work)
{
    layout();
    const double s = m_scale;
    // The margin keeps rounding noise from adding a column: 100 * 1.1 comes out just above 110,
    // which would otherwise round up to 111. The lower limit of 1 gives even an empty chart a
    // picture.
    const int devW = std::clamp(int(std::ceil(m_width * s - 1e-9)), 1, kMaxDevicePixels);
    int devH = std::clamp(int(std::ceil(m_height * s - 1e-9)), 1, kMaxDevicePixels);
    // A picture beyond the area limit keeps its width and loses its bottom.
    devH = int(std::min<qint64>(devH, std::max<qint64>(1, kMaxPictureArea / devW)));
    // A frame whose radii are all 0 is treated as a plain rectangle.
    const bool rounded = m_hasFrame && (m_frameRadius[0] || m_frameRadius[1] || m_frameRadius[2] || m_frameRadius[3]);
    // Where the background covers every pixel with an opaque colour the
    // picture has no transparency to keep: drawn without an alpha channel it
    // draws and encodes faster, and a PNG of it is smaller.
    const auto opaqueColour = [](int colour) { return !isInvisible(colour) && toQColor(colour).alpha() == 255; };
    // With rounded corners the exterior colour shows outside the outline, so it must be opaque as
    // well.
    const bool opaque = opaqueColour(m_bgColour) && (!rounded || opaqueColour(m_frameExterior));
    QImage img = PictureMemory::NewPicture(devW, devH,
                                           opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // A failed allocation is passed on as a null image, which callers have to check for.
    if (img.isNull())
        return img;
    if (opaque)
        img.fill(toQColor(rounded ? m_frameExterior : m_bgColour));
    else
        img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's pixel ratio is set below.
        QPainter p(&img);
        p.scale(s, s);
        const QRectF whole(0, 0, m_width, m_height);
        QPainterPath outline;
        if (rounded) {
            if (!isInvisible(m_frameExterior))
                p.fillRect(whole, toQColor(m_frameExterior));
            // Radii are kept in device pixels but the path is logical: 20 at a scale of 2 becomes
            // 10. The limit of half the shorter side keeps neighbouring corners from overlapping.
            const double maxR = std::min(whole.width(), whole.height()) / 2;
            double r[4];
            for (int i = 0; i < 4; ++i)
                r[i] = std::min(m_frameRadius[i] / s, maxR);
            // Runs clockwise from the top left, so the radii belong to the top left, top right,
            // bottom right and bottom left corners. Each arc is a quarter turn in a square of
            // twice its radius; the negative sweep is clockwise in Qt.
            outline.moveTo(r[0], 0);
            outline.lineTo(whole.right() - r[1], 0);
            outline.arcTo(QRectF(whole.right() - 2 * r[1], 0, 2 * r[1], 2 * r[1]), 90, -90);
            outline.lineTo(whole.right(), whole.bottom() - r[2]);
            outline.arcTo(QRectF(whole.right() - 2 * r[2], whole.bottom() - 2 * r[2], 2 * r[2], 2 * r[2]), 0, -90);
            outline.lineTo(r[3], whole.bottom());
            outline.arcTo(QRectF(0, whole.bottom() - 2 * r[3], 2 * r[3], 2 * r[3]), 270, -90);
            outline.lineTo(0, r[0]);
            outline.arcTo(QRectF(0, 0, 2 * r[0], 2 * r[0]), 180, -90);
            outline.closeSubpath();
        } else {
            outline.addRect(whole);
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        // An opaque picture without rounded corners was filled with the
        // background above; painting it again as a path would cover every
        // pixel a second time for the same result.
        if (!isInvisible(m_bgColour) && (rounded || !opaque))
            p.fillPath(outline, toQColor(m_bgColour));
        if (!isInvisible(m_edgeColour)) {
            p.setPen(QPen(toQColor(m_edgeColour), 1));
            p.drawPath(outline);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        paintContent(p, work);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        std::vector<const Box*> boxes;
        for (const auto& box : m_boxes)
            boxes.push_back(box.get());
        collectBoxes(boxes);
        // Added last, so among boxes of equal z order the stable sort paints the legend over the
        // others.
        if (m_legend)
            boxes.push_back(m_legend.get());
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const Box* a, const Box* b) { return a->getZOrder() < b->getZOrder(); });
        bool topDone = false;
        for (const Box* box : boxes) {
            // The top content goes in once, before the first box above ZOrder::Pointer, or after
            // the loop when no box lies that high.
            if (!topDone && box->getZOrder() > ZOrder::Pointer) {
                paintTopContent(p);
                topDone = true;
            }
            box->paint(p);
        }
        if (!topDone)
            paintTopContent(p);
    }
    // Set only after painting: QPainter applies an image's pixel ratio itself, which together with
    // p.scale would enlarge everything twice.
    img.setDevicePixelRatio(s);
    return img;
}

}  // namespace chart
