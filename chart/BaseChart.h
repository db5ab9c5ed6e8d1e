#pragma once

#include "chart/ChartTypes.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <memory>
#include <vector>

namespace chart {

class Box;
class TextBox;
class LegendBox;

// What every chart has: its size, background, rounded frame, free text
// boxes, titles and legend, and the picture output. The chart is given its
// scale factor when it is made and keeps copies of everything it is given,
// so a finished chart can be rasterised on any thread, and charts at
// different factors can be drawn on several threads at once.
class BaseChart {
public:
    BaseChart(int width, int height, int bgColour = Color::Background, int edgeColour = Color::Transparent,
              int raisedEffect = 0, double scaleFactor = 1);
    virtual ~BaseChart();
    BaseChart(const BaseChart&) = delete;
    BaseChart& operator=(const BaseChart&) = delete;

    static constexpr double kNoValue = chart::kNoValue;
    static double chartTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0)
    {
        return chart::chartTime(year, month, day, hour, minute, second);
    }
    // A silver metallic gradient; `angle` 90 runs top to bottom.
    static int silverColor(int angle = 90);
    // Bar effects; accepted for the bar layer's border call.
    static int glassEffect(int glareSize = 3, int glareDirection = 4, int raisedEffect = 5);
    static int softLighting(int direction = 4, int raisedEffect = 4);

    // The scale factor this chart was made with.
    double scaleFactorOfChart() const { return m_scale; }

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    void setSize(int width, int height);

    void setBackground(int colour, int edgeColour = Color::Transparent, int raisedEffect = 0);
    // Radii in DEVICE pixels (callers pass them already multiplied by the
    // scale factor); -1 for r2..r4 repeats r1. The area outside the rounded
    // outline takes `exteriorColour`.
    void setRoundedFrame(int exteriorColour = Color::Background, int r1 = 10, int r2 = -1, int r3 = -1, int r4 = -1);

    TextBox* addText(int x, int y, const QString& text, const QString& font = QString(), double fontSize = 8,
                     int fontColour = Color::TextColor, int alignment = Align::TopLeft, double angle = 0,
                     bool vertical = false);
    TextBox* addTitle(const QString& text, const QString& font = QString(), double fontSize = 12,
                      int fontColour = Color::TextColor, int bgColour = Color::Transparent,
                      int edgeColour = Color::Transparent);
    // One legend per chart: a second call replaces it. The box an earlier
    // call returned stays valid (callers may still hold it) but is not drawn.
    LegendBox* addLegend(int x, int y, bool vertical = true, const QString& font = QString(), double fontSize = 10);
    LegendBox* getLegend() const { return m_legend.get(); }
    // The text boxes and titles, in the order they were added.
    int getTextBoxCount() const { return int(m_boxes.size()); }
    TextBox* getTextBox(int i) const { return i >= 0 && i < int(m_boxes.size()) ? m_boxes[size_t(i)].get() : nullptr; }
    // Lays the legend out (its size is final afterwards) and returns it.
    LegendBox* layoutLegend();

    void setAMPM(const QString& am, const QString& pm);
    const QString& amText() const { return m_am; }
    const QString& pmText() const { return m_pm; }

    // Lays the chart out now; queries that need the layout do it themselves.
    virtual void layout();
    // How a picture is made: all on the calling thread, or with work that
    // needs no painter (inking each line layer) spread over worker threads
    // as well; for a caller that holds nothing other threads wait for.
    enum class PaintWork { OnThisThread, Spread };
    // The picture: (width x scale) by (height x scale) pixels with device
    // pixel ratio = the chart's scale factor.
    QImage makeChartPicture(PaintWork work = PaintWork::OnThisThread);

    // Internal: the model changed, any cached layout is stale.
    void touch() { ++m_generation; }

protected:
    // Everything between the background and the boxes.
    virtual void paintContent(QPainter& p, PaintWork work) {}
    // What stands at ZOrder::Pointer among the boxes (a meter's pointers).
    virtual void paintTopContent(QPainter& p) {}
    // Boxes the chart's parts own (a meter's zone labels), drawn with the
    // chart's own boxes in z order.
    virtual void collectBoxes(std::vector<const Box*>& out) const {}
    quint64 generation() const { return m_generation; }

    double m_scale;
    int m_width;
    int m_height;
    int m_bgColour;
    int m_edgeColour;
    int m_frameExterior = Color::Transparent;
    int m_frameRadius[4] = {0, 0, 0, 0};  // device pixels
    bool m_hasFrame = false;
    QString m_am = QStringLiteral("am");
    QString m_pm = QStringLiteral("pm");
    std::vector<std::unique_ptr<TextBox>> m_boxes;  // texts and titles, in order added
    std::unique_ptr<LegendBox> m_legend;
    std::vector<std::unique_ptr<LegendBox>> m_replacedLegends;

private:
    quint64 m_generation = 1;
};

}  // namespace chart
