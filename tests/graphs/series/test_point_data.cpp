// The mouse-over point data of a drawn graph: building it from points and
// from a laid-out chart, finding the column under the mouse, and its binary
// and JSON forms (golden bytes and texts, limits, damaged sections).

#include "SeriesTestSupport.h"

#include "chart/LineLayer.h"
#include "chart/XYChart.h"
#include "graphs/series/PointDataFormat.h"
#include "graphs/series/cLayerPointData.h"
#include "platform/BinaryStream.h"
#include "platform/DateValue.h"
#include "platform/MemoryBlock.h"

#include <QJsonArray>

using namespace seriestest;

namespace {

class PointData : public SeriesTest {};

QByteArray sectionOf(const cLayerPointData& data)
{
    MemoryBlock block(0);
    BinaryStream stream(block);
    data.saveToBinaryStream(stream);
    return block.Bytes();
}

// The worked example: bounds 10, 190, 50, 700; two series (#FF0010 and
// #00FF00); a column at x 60 with a point of each, and one at x 70,000
// (beyond 16 bits) with a point of the second series at y 70,000.
void fillExample(cLayerPointData& data)
{
    data.plotAreaTop = 10;
    data.plotAreaBottom = 190;
    data.plotAreaLeft = 50;
    data.plotAreaRight = 700;
    data.colorIndex.push_back(QColor(255, 0, 16));
    data.addPointInfo(3.0e9, 3.14159, 60, 40);
    data.colorIndex.push_back(QColor(0, 255, 0));
    data.addPointInfo(3.0e9, 12.5, 60, -5);
    data.addPointInfo(3000000060.0, 0, 70000, 70000);
    data.finalize();
}

// An hour's chart from t0 on a 300 x 200 plot, values 0..100.
void setUpHourChart(chart::XYChart& chart, double t0)
{
    chart.setPlotArea(50, 20, 300, 200);
    chart.xAxis()->setLinearScale(t0 + chart::kChartTimeOffset1904, t0 + 3600 + chart::kChartTimeOffset1904);
    chart.yAxis()->setLinearScale(0, 100);
}

// The series' points as a line layer of the chart, made its layer.
chart::LineLayer* drawAsLine(chart::XYChart& chart, cSavedQuery& series)
{
    std::vector<double> xs;
    for (double d : series.DateCache)
        xs.push_back(d + chart::kChartTimeOffset1904);
    auto* layer = chart.addLineLayer(std::vector<double>(series.ValueCache.begin(), series.ValueCache.end()), 0x000000);
    layer->setXData(xs);
    series.myLayer = layer;
    return layer;
}

}  // namespace

TEST_F(PointData, ColumnsKeepOnePointPerSeriesOrderedByY)
{
    cLayerPointData data;
    data.colorIndex.push_back(QColor(Qt::red));
    data.addPointInfo(1, 3, 100, 40);
    data.addPointInfo(2, 7, 100, 20);  // same series and pixel: larger value, first y
    data.addPointInfo(3, 1, 90, 50);
    data.colorIndex.push_back(QColor(Qt::red));  // same colour, its own entry
    data.addPointInfo(4, 9, 100, 10);
    data.addPointInfo(5, 2, 100, 30);
    data.addPointInfo(6, 5, -20, 5);  // outside the plot area: kept
    EXPECT_TRUE(data.xCoords.empty());
    data.finalize();
    EXPECT_EQ(data.CreationIndex, nullptr);
    EXPECT_EQ(data.xCoords, (std::vector<qint64>{-20, 90, 100}));
    ASSERT_EQ(data.theData.size(), 3u);
    const cLayerXCoord& column = *data.theData[2];
    EXPECT_EQ(column.xCoord, 100);
    EXPECT_EQ(column.myDate, 5);  // the last point added to it
    EXPECT_EQ(column.yCoords, (std::vector<qint64>{10, 40}));
    EXPECT_EQ(column.valuePoints, (std::vector<double>{9, 7}));
    EXPECT_EQ(column.colorIndexes, (std::vector<qint64>{1, 0}));
    EXPECT_EQ(data.colorIndex.size(), 2u);

    // A second finalize changes nothing; clear drops only the columns.
    data.finalize();
    EXPECT_EQ(data.xCoords.size(), 3u);
    data.clear();
    EXPECT_TRUE(data.xCoords.empty());
    EXPECT_TRUE(data.theData.empty());
    EXPECT_EQ(data.colorIndex.size(), 2u);
    EXPECT_EQ(data.getNearestIndexFromMouse(100), 0);
}

TEST_F(PointData, NearestColumnToTheMouse)
{
    cLayerPointData data;
    data.xCoords = {10, 20};
    const std::pair<qint64, qint64> cases[] = {{15, 1}, {14, 0}, {100, 1}, {-50, 0}, {10, 0}, {20, 1}};
    for (const auto& [mouse, want] : cases)
        EXPECT_EQ(data.getNearestIndexFromMouse(mouse), want) << "mouse at " << mouse;
    // A column without a pixel is never chosen, however near.
    data.xCoords = {INT_MIN, 30};
    EXPECT_EQ(data.getNearestIndexFromMouse(-2147483000), 0);
    EXPECT_EQ(data.getNearestIndexFromMouse(25), 1);
    data.xCoords = {20'000'000};
    EXPECT_EQ(data.getNearestIndexFromMouse(0), 0);
}

TEST_F(PointData, ASeriesAddsItsLaidOutPoints)
{
    const double t0 = 3.0e9;
    auto unit = addUnit(51, QStringLiteral("Temp"), {{t0, 1}});
    auto first = seriesFor(unit);
    auto second = seriesFor(unit);
    auto layerless = seriesFor(unit);
    first->SetColor(0x00112233);
    second->SetColor(0x00445566);
    first->DateCache = {t0, t0 + 1, t0 + 1800, t0 + 3600};
    first->ValueCache = {10, 30, 50, 90};
    second->DateCache = {t0, t0 + 3600};
    second->ValueCache = {20, 40};

    chart::XYChart chart(400, 300);
    setUpHourChart(chart, t0);
    for (auto* series : {first.get(), second.get()})
        drawAsLine(chart, *series);

    cLayerPointData data;
    for (auto* series : {layerless.get(), first.get(), second.get()})
        series->makeLayerPointData(chart, data);
    data.finalize();
    // The series without a layer adds no colour; the next takes index 0.
    ASSERT_EQ(data.colorIndex.size(), 2u);
    EXPECT_EQ(data.colorIndex[0], QColor(0x11, 0x22, 0x33));
    const qint64 left = chart.getXCoor(t0 + chart::kChartTimeOffset1904);
    const qint64 right = chart.getXCoor(t0 + 3600 + chart::kChartTimeOffset1904);
    EXPECT_EQ(data.xCoords.front(), left);
    EXPECT_EQ(data.xCoords.back(), right);
    // t0 and t0 + 1 share a pixel: one point of the first series there.
    const cLayerXCoord& atLeft = *data.theData.front();
    EXPECT_EQ(atLeft.colorIndexes, (std::vector<qint64>{1, 0}));  // y ascending: 20 lies below 30
    EXPECT_EQ(atLeft.valuePoints, (std::vector<double>{20, 30}));
    EXPECT_EQ(atLeft.yCoords, (std::vector<qint64>{chart.getYCoor(20), chart.getYCoor(10)}));
    const cLayerXCoord& atRight = *data.theData.back();
    EXPECT_EQ(atRight.yCoords, (std::vector<qint64>{chart.getYCoor(90), chart.getYCoor(40)}));
    EXPECT_EQ(data.xCoords.size(), 3u);
}

TEST_F(PointData, BinaryGoldenBytes)
{
    struct Case {
        const char* name;
        std::function<void(cLayerPointData&)> fill;
        const char* hex;
    };
    const Case cases[] = {
        {"nothing", [](cLayerPointData&) {},
         "00000000000000000000000000000000"
         "ff"
         "ffff"},
        {"one colour", [](cLayerPointData& d) { d.colorIndex.push_back(QColor(255, 0, 16)); },
         "00000000000000000000000000000000"
         "00"
         "ff0010"
         "ffff"},
        {"bounds",
         [](cLayerPointData& d) {
             d.plotAreaTop = 10;
             d.plotAreaBottom = 190;
             d.plotAreaLeft = 50;
             d.plotAreaRight = 700;
         },
         "0000000a000000be00000032000002bc"
         "ff"
         "ffff"},
        {"worked example", fillExample,
         "0000000a000000be00000032000002bc"
         "01"
         "ff0010"
         "00ff00"
         "0001"
         "41e65a0bc0000000"
         "003c"
         "01"
         "01"
         "4029000000000000"
         "fffb"
         "00"
         "400921f9f01b866e"
         "0028"
         "41e65a0bc7800000"
         "1170"
         "00"
         "01"
         "0000000000000000"
         "1170"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cLayerPointData data;
        c.fill(data);
        const QByteArray bytes = sectionOf(data);
        EXPECT_EQ(bytes.toHex(), QByteArray(c.hex));

        cLayerPointData back;
        BinaryStream stream(bytes);
        back.loadFromBinaryStream(stream);
        EXPECT_EQ(stream.Position(), bytes.size());
        EXPECT_EQ(sectionOf(back), bytes);
    }
    // Read back: 16 bits of x unsigned, y signed.
    cLayerPointData example;
    fillExample(example);
    const QByteArray bytes = sectionOf(example);
    cLayerPointData back;
    BinaryStream stream(bytes);
    back.loadFromBinaryStream(stream);
    EXPECT_EQ(back.xCoords, (std::vector<qint64>{60, 0x1170}));
    EXPECT_EQ(back.theData[0]->yCoords, (std::vector<qint64>{-5, 40}));
    EXPECT_EQ(back.theData[1]->yCoords, (std::vector<qint64>{0x1170}));
    EXPECT_EQ(back.colorIndex[0], QColor(255, 0, 16));
    EXPECT_EQ(back.colorIndex[0].alpha(), 255);
}

TEST_F(PointData, JSONGoldenText)
{
    cLayerPointData data;
    fillExample(data);
    const QLocale c = QLocale::c();
    const QString d0 = DateValue(3.0e9).LongTime(c);
    const QString d1 = DateValue(3000000060.0).LongTime(c);
    EXPECT_TRUE(d0.startsWith(QStringLiteral("5:20:00")) || d0.startsWith(QStringLiteral("05:20:00")))
        << d0.toStdString();
    const QString want =
        QStringLiteral("{\"colorIndex\":[\"#FF0010\",\"#00FF00\"],"
                       "\"data\":[{\"ci\":[1,0],\"d\":\"%1\",\"v\":[\"12.5\",\"3.14\"],\"x\":60,\"y\":[-5,40]},"
                       "{\"ci\":[1],\"d\":\"%2\",\"v\":[\"\"],\"x\":70000,\"y\":[70000]}],"
                       "\"plotAreaBottom\":190,\"plotAreaLeft\":50,\"plotAreaRight\":700,\"plotAreaTop\":10,"
                       "\"xCoords\":[60,70000]}")
            .arg(d0, d1);
    EXPECT_EQ(QString::fromUtf8(data.jsonText(c)), want);

    cLayerPointData empty;
    EXPECT_EQ(empty.jsonText(c), QByteArray("{\"colorIndex\":[],\"data\":[],\"plotAreaBottom\":0,\"plotAreaLeft\":0,"
                                            "\"plotAreaRight\":0,\"plotAreaTop\":0,\"xCoords\":[]}"));
}

TEST_F(PointData, ValueTexts)
{
    const std::pair<double, const char*> cases[] = {
        {12, "12"},          {12.5, "12.5"}, {3.14159, "3.14"}, {0.5, ".5"},
        {-3.14159, "-3.14"}, {0, ""},        {-0.001, ""},      {1234.567, "1234.57"},
    };
    for (const auto& [value, want] : cases) {
        cLayerXCoord column;
        column.valuePoints = {value};
        EXPECT_EQ(column.saveToJSON(QLocale::c()).value(QStringLiteral("v")).toArray().at(0).toString(),
                  QString::fromLatin1(want))
            << value;
    }
}

TEST_F(PointData, TablesBeyondTheFormatAreCutToTheirFirstEntries)
{
    // 300 series with a point each in one column, and 70,000 columns of the
    // first series: more than 255 colours, 255 points and 65,535 columns.
    LogCapture log;
    cLayerPointData data;
    for (int s = 0; s < 300; ++s) {
        data.colorIndex.push_back(QColor(s % 256, 0, 0));
        data.addPointInfo(1, s, 5, 300 - s);
    }
    data.finalize();
    for (int x = 10; x < 70010; ++x) {
        auto column = std::make_unique<cLayerXCoord>();
        column->xCoord = x;
        column->colorIndexes = {0};
        column->valuePoints = {double(x)};
        column->yCoords = {1};
        data.xCoords.push_back(x);
        data.theData.push_back(std::move(column));
    }
    const QByteArray bytes = sectionOf(data);
    cLayerPointData back;
    BinaryStream stream(bytes);
    back.loadFromBinaryStream(stream);
    EXPECT_EQ(stream.Position(), bytes.size());
    EXPECT_EQ(back.colorIndex.size(), 255u);
    ASSERT_EQ(back.theData.size(), 65535u);
    // The big column keeps the points of the colours that were sent.
    const cLayerXCoord& big = *back.theData[0];
    EXPECT_EQ(big.pointCount(), 255);
    for (qint64 colour : big.colorIndexes)
        EXPECT_LT(colour, 255);
    EXPECT_EQ(back.theData.back()->xCoord, quint16(10 + 65533));
    EXPECT_TRUE(log.containsPart(QStringLiteral("point data too large for its binary form: sent 255 of 300 colours")));
}

TEST_F(PointData, TheReaderRefusesSectionsItsDataCannotHold)
{
    cLayerPointData example;
    fillExample(example);
    const QByteArray bytes = sectionOf(example);
    // Every section cut short, and counts that promise more than follows.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        cLayerPointData back;
        back.plotAreaTop = 77;
        BinaryStream stream(bytes.left(length));
        EXPECT_THROW(back.loadFromBinaryStream(stream), PointDataFormatError) << "cut at " << length;
        EXPECT_LE(stream.Position(), length);
        EXPECT_EQ(back.plotAreaTop, 77);  // left as it was
        EXPECT_TRUE(back.theData.empty());
    }
    QByteArray manyColumns = QByteArray::fromHex("00000000000000000000000000000000"
                                                 "ff"
                                                 "fffe");
    cLayerPointData back;
    BinaryStream columns(manyColumns);
    EXPECT_THROW(back.loadFromBinaryStream(columns), PointDataFormatError);

    // A point naming a colour the table does not hold.
    QByteArray badColour = bytes;
    badColour[16 + 1 + 6 + 2 + 11] = char(7);
    BinaryStream colours(badColour);
    EXPECT_THROW(back.loadFromBinaryStream(colours), PointDataFormatError);
}

// A dense series hands over each pixel column's points as one run; what the
// columns keep must be what handing over every point keeps: the column's
// first y, the largest value (a value that is not a number replaces none),
// the last date, also where the dates step back into a column passed before.
TEST_F(PointData, DenseSeriesKeepWhatEveryPointWouldGive)
{
    // Ascending dates have their runs found by search, others are walked.
    for (const bool stepBack : {false, true}) {
        SCOPED_TRACE(stepBack);
        const double t0 = 3.0e9;
        auto unit = addUnit(52, QStringLiteral("Dense"), {{t0, 1}});
        auto series = seriesFor(unit);
        series->SetColor(0x00112233);
        for (int i = 0; i < 5000; ++i) {
            // Every 7th value is not a number; point 3000 goes back 40 minutes.
            const double date = stepBack && i == 3000 ? t0 + 600 : t0 + i * 0.72;
            series->DateCache.push_back(date);
            series->ValueCache.push_back(i % 7 == 3 ? std::nan("") : 40 + 30 * std::sin(i * 0.05));
        }

        chart::XYChart chart(400, 300);
        setUpHourChart(chart, t0);
        chart::LineLayer* layer = drawAsLine(chart, *series);

        cLayerPointData byRuns;
        series->makeLayerPointData(chart, byRuns);
        byRuns.finalize();

        cLayerPointData byPoints;
        byPoints.colorIndex.push_back(QColor(0x11, 0x22, 0x33));
        int lastX = chart::kNoCoordinate, lastY = 0;
        for (size_t i = 0; i < series->DateCache.size(); ++i) {
            const double chartTime = series->DateCache[i] + chart::kChartTimeOffset1904;
            const int x = chart.getXCoor(chartTime);
            if (x != lastX) {
                lastY = chart.getYCoor(layer->getDataSet(0)->getPosition(layer->getXIndexOf(chartTime, 0)));
                lastX = x;
            }
            byPoints.addPointInfo(series->DateCache[i], series->ValueCache[i], x, lastY);
        }
        byPoints.finalize();

        ASSERT_EQ(byRuns.xCoords, byPoints.xCoords);
        EXPECT_GT(byRuns.xCoords.size(), 250u);
        for (size_t c = 0; c < byRuns.theData.size(); ++c) {
            const cLayerXCoord& a = *byRuns.theData[c];
            const cLayerXCoord& b = *byPoints.theData[c];
            SCOPED_TRACE(a.xCoord);
            EXPECT_EQ(a.myDate, b.myDate);
            EXPECT_EQ(a.yCoords, b.yCoords);
            ASSERT_EQ(a.valuePoints.size(), b.valuePoints.size());
            for (size_t k = 0; k < a.valuePoints.size(); ++k)
                EXPECT_TRUE(a.valuePoints[k] == b.valuePoints[k] ||
                            (std::isnan(a.valuePoints[k]) && std::isnan(b.valuePoints[k])));
        }
    }
}
