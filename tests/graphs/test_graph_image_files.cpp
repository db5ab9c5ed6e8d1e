// Image files kept updated on disk: the file names with and without the
// date, PNG and JPEG, replacement of an existing file, and the temporary
// file that no path may leave behind.

#include "tests/graphs/GraphTestSupport.h"

#include <QDir>
#include <QFile>
#include <cerrno>

namespace graphtest {
namespace {

// Saves a graph's picture with SaveImageNow into a test folder and checks the resulting names,
// contents and log lines, and that no temporary file stays behind. Each test starts with a graph
// called Kitchen whose LastImage is a plain 120 by 60 picture, then sets the file, format and date
// flag before saving. Failures are staged by putting functions into the fileLayer hooks, which
// stay in force until they are set back to null. The argument of SaveImageNow says whether the
// save runs on the main thread.
class GraphImageFileTest : public GraphTest {
protected:
    void SetUp() override
    {
        // Overriding SetUp hides the base version, so it must be called here, before the graph is
        // added.
        GraphTest::SetUp();
        graph = addGraph(QStringLiteral("Kitchen"), 1);
        picture = QImage(120, 60, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        graph->LastImage = picture;
    }
    FolderItem file(const QString& name) const { return FolderItem(dir.filePath(name)); }

    // Finds temporary files by the start of their name, in the test folder itself and not in
    // folders below it.
    QStringList leftovers() const { return QDir(dir.path()).entryList({QStringLiteral("tempgraph_*")}, QDir::Files); }

    // Gives the digits expected in a dated file name, padded with zeros so the length stays the
    // same: month 3 and day 5 give 0305, and hour 9 adds 09.
    static QString today(bool withHour)
    {
        const DateValue now = DateValue::Now();
        QString text = QStringLiteral("%1%2%3")
                           .arg(now.Year(), 4, 10, QLatin1Char('0'))
                           .arg(now.Month(), 2, 10, QLatin1Char('0'))
                           .arg(now.Day(), 2, 10, QLatin1Char('0'));
        if (withHour)
            text += QStringLiteral("%1").arg(now.Hour(), 2, 10, QLatin1Char('0'));
        return text;
    }

    GraphRef graph;
    QImage picture;
};

TEST_F(GraphImageFileTest, FileNamesWithAndWithoutTheDate)
{
    struct Case {
        const char* chosen;
        const char* format;
        const char* reportType;
        bool appendDate;
        QString expected;  // "@" stands for the date digits
    };
    // The report type decides how fine the date is: lasthour adds the hour, 24 does not. The
    // format gives the extension in lower case, so PNG still ends in .png. The chosen name abc,
    // which has no extension, leaves nothing in front of the dash.
    const Case cases[] = {
        {"graph.png", "png", "24", false, "graph.png"},
        {"graph.png", "png", "24", true, "graph-@.png"},
        {"graph.png", "PNG", "lasthour", true, "graph-@H.png"},
        {"graph.jpeg", "jpeg", "24", true, "graph-@.jpeg"},
        {"abc", "png", "24", true, "-@.png"},
    };
    for (const Case& c : cases) {
        graph->SetImageFile(file(QLatin1String(c.chosen)));
        graph->SetImageSaveType(QLatin1String(c.format));
        graph->MyXML->SetStringValue(kReportType, QLatin1String(c.reportType));
        graph->SetAppendDate(c.appendDate);
        QString expected = c.expected;
        // "@H" has to be replaced before "@"; the other way round, the date would go in and a
        // stray H would stay in the name.
        expected.replace(QStringLiteral("@H"), today(true)).replace(QStringLiteral("@"), today(false));
        EXPECT_EQ(graph->GetImageFile(), file(expected)) << c.chosen << " " << c.reportType;
        // The raw file is the one the user chose and never carries the date.
        EXPECT_EQ(graph->GetRawImageFile(), file(QLatin1String(c.chosen)));
    }
    // The chosen file is kept relative to the home folder.
    EXPECT_EQ(FolderItem::FromHomeRelativePath(graph->MyXML->GetStringValue(kImagePath)), file(QStringLiteral("abc")));
}

TEST_F(GraphImageFileTest, WritesPngAndJpegAndReplacesAnExistingFileLeavingNoTemporaryFile)
{
    graph->SetImageFile(file(QStringLiteral("kitchen.png")));
    graph->SetImageSaveType(QStringLiteral("PNG"));
    graph->SaveImageNow(true);
    // Naming the format makes Qt read the content as PNG, so a file of another kind gives a null
    // image and fails the size check.
    QImage written(file(QStringLiteral("kitchen.png")).NativePath(), "PNG");
    ASSERT_EQ(written.size(), QSize(120, 60));
    EXPECT_EQ(written.pixelColor(5, 5), QColor(10, 200, 30));

    picture.fill(QColor(200, 10, 30));
    // QImage shares its data until one copy is changed. Filling picture leaves the graph with the
    // old pixels, so the new picture has to be assigned again.
    graph->LastImage = picture;
    graph->SaveImageNow(false);
    written = QImage(file(QStringLiteral("kitchen.png")).NativePath(), "PNG");
    // The new colour shows that the existing file was replaced and not left as it was.
    EXPECT_EQ(written.pixelColor(5, 5), QColor(200, 10, 30));
    EXPECT_TRUE(leftovers().isEmpty());

    graph->SetImageFile(file(QStringLiteral("kitchen.jpeg")));
    graph->SetImageSaveType(QStringLiteral("jpeg"));
    graph->SetAppendDate(true);
    graph->SaveImageNow(true);
    const FolderItem dated = file(QStringLiteral("kitchen-") + today(false) + QStringLiteral(".jpeg"));
    QFile jpeg(dated.NativePath());
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // These bytes open a JPEG file, so the content is checked and not just the extension. Pixels
    // are not compared because JPEG does not keep colours exactly.
    EXPECT_TRUE(jpeg.read(3).startsWith("\xFF\xD8\xFF"));
    // With the date switched on, only the dated file may appear.
    EXPECT_FALSE(file(QStringLiteral("kitchen.jpeg")).Exists());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(GraphImageFileTest, AFailedExchangeKeepsTheOldPictureAndRemovesTheTemporaryFile)
{
    graph->SetImageFile(file(QStringLiteral("kitchen.png")));
    graph->SaveImageNow(true);
    // Keeps the exact bytes of the first save, to be compared after the failed one.
    const QByteArray before = [&] {
        QFile f(file(QStringLiteral("kitchen.png")).NativePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The hook answers with an error number, so the new picture gets as far as the temporary file
    // and fails at the swap.
    fileLayer.exchange = [](const QString&, const QString&) { return EIO; };
    // The new picture differs from the old one, so a replacement that slipped through would change
    // the bytes.
    picture.fill(Qt::black);
    graph->LastImage = picture;
    graph->SaveImageNow(false);

    EXPECT_TRUE(
        log.containsPart(QStringLiteral("unable to exchange temporary image file with original for graph Kitchen")));
    EXPECT_TRUE(leftovers().isEmpty());
    QFile after(file(QStringLiteral("kitchen.png")).NativePath());
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(after.readAll(), before);
}

// A kept-updated picture is saved at every redraw, ten seconds apart: a full
// disk, or a swap that keeps failing, is told once and then counted, an
// hour of failed saves giving a line or so and not 360. A save that goes
// through ends it, telling the failures it only counted, so the next failure
// is told in full again; so is a failure of another kind. (Each failed save
// logged its line.)
TEST_F(GraphImageFileTest, ASaveThatKeepsFailingIsToldOnceThenCounted)
{
    const struct {
        const char* what;
        std::function<void()> fail;
        QString line;
    } cases[] = {
        {"a full disk", [&] { fileLayer.writeError = [](const QString&) { return ENOSPC; }; },
         QStringLiteral("image save to temporary file failed for graph Kitchen")},
        {"a swap that fails", [&] { fileLayer.exchange = [](const QString&, const QString&) { return EIO; }; },
         QStringLiteral("unable to exchange temporary image file with original for graph Kitchen")},
    };
    graph->SetImageFile(file(QStringLiteral("kitchen.png")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This also ends the run of failures left by the case before, so both cases start counting
        // from nothing.
        graph->SaveImageNow(false);  // goes through: no episode runs
        log.clear();
        c.fail();
        for (int i = 0; i < 360; ++i)
            graph->SaveImageNow(false);
        ASSERT_EQ(log.lines.size(), 1u) << log.messages().mid(0, 3).join(u'\n').toStdString();
        EXPECT_TRUE(log.lines[0].message.startsWith(
            c.line + QStringLiteral("; further failed saves of this graph's picture are counted")))
            << log.lines[0].message.toStdString();
        // Both hooks are cleared whichever one the case had set, so the next save goes through.
        fileLayer.writeError = nullptr;
        fileLayer.exchange = nullptr;
        graph->SaveImageNow(false);
        ASSERT_EQ(log.lines.size(), 2u) << "a save that goes through tells those only counted";
        // The first of the 360 failures was told in full, which leaves 359 that were only counted.
        EXPECT_EQ(log.lines[1].message, QStringLiteral("saving the picture of graph Kitchen: 359 more saves failed "
                                                       "since the last line (360 in all) before a save went through"));
        c.fail();
        graph->SaveImageNow(false);
        ASSERT_EQ(log.lines.size(), 3u) << "told in full again after a save went through";
        // An identical line means the count began again; a running total would have changed the
        // text.
        EXPECT_EQ(log.lines[2].message, log.lines[0].message) << "and counted afresh";
        fileLayer.writeError = nullptr;
        fileLayer.exchange = nullptr;
    }
    // One kind after the other, with no save between: each told.
    graph->SaveImageNow(false);
    log.clear();
    for (const auto& c : cases) {
        c.fail();
        graph->SaveImageNow(false);
        // Clears the write error but leaves the exchange hook alone. The second save then gets
        // past the temporary file and fails at the swap, directly after the first kind of failure.
        fileLayer.writeError = nullptr;
    }
    ASSERT_EQ(log.lines.size(), 2u);
    // One failure of each kind makes 2; the change of kind starts a new line but does not reset
    // the total.
    EXPECT_TRUE(log.lines[1].message.startsWith(cases[1].line + QStringLiteral("; 2 saves failed in all;")))
        << log.lines[1].message.toStdString();
    fileLayer.exchange = nullptr;
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(GraphImageFileTest, SavesThatCannotHappenAreLoggedAndWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool onMainThread;
        QString line;  // empty: nothing logged
    };
    // The three bad locations share one message. An unknown format is passed over without a line,
    // and a missing picture is reported differently on the main thread and on the redraw thread.
    const Case cases[] = {
        {"no file chosen", [] {}, true, QStringLiteral("graph Kitchen picture save location is invalid or locked")},
        {"a folder", [&] { graph->SetImageFile(FolderItem(dir.path())); }, true,
         QStringLiteral("graph Kitchen picture save location is invalid or locked")},
        {"no folder to write in", [&] { graph->SetImageFile(file(QStringLiteral("missing/kitchen.png"))); }, true,
         QStringLiteral("graph Kitchen picture save location is invalid or locked")},
        {"an unknown format",
         [&] {
             graph->SetImageFile(file(QStringLiteral("kitchen.gif")));
             graph->SetImageSaveType(QStringLiteral("gif"));
         },
         true, QString()},
        {"no picture, editor",
         [&] {
             graph->SetImageFile(file(QStringLiteral("kitchen.png")));
             graph->LastImage = QImage();
         },
         true, QStringLiteral("unable to draw image for saving to graph Kitchen")},
        {"no picture, redraw thread",
         [&] {
             graph->SetImageFile(file(QStringLiteral("kitchen.png")));
             graph->LastImage = QImage();
         },
         false, QStringLiteral("threaded write to disk fails because of no image reference")},
    };
    for (const Case& c : cases) {
        // Without the stored path and format a case starts as if nothing had been chosen, so it
        // can't succeed or fail on what the case before had set.
        graph->MyXML->removeObject(kImagePath);
        graph->MyXML->removeObject(kImageFormat);
        // Two of the cases empty the picture; it is put back so that each case fails for its own
        // reason.
        graph->LastImage = picture;
        log.clear();
        c.arrange();
        graph->SaveImageNow(c.onMainThread);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(log.lines.empty()) << c.what;
        } else {
            ASSERT_EQ(log.messages().size(), 1) << c.what;
            EXPECT_TRUE(log.messages().front().startsWith(c.line))
                << c.what << ": " << log.messages().front().toStdString();
        }
        // The pattern covers any extension, so a file written under another format would be found
        // too.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("kitchen*")}, QDir::Files), QStringList()) << c.what;
    }
    EXPECT_TRUE(leftovers().isEmpty());

    // A kept-updated picture whose folder cannot be written (gone
    // read-only) is saved at every redraw: told once, not a line each time.
    graph->LastImage = picture;
    // The folder gone is never created, which stands for one that can't be written to.
    graph->SetImageFile(file(QStringLiteral("gone/kitchen.png")));
    log.clear();
    // Saves with false, as the redraw thread does; five failures in a row must leave a single
    // line.
    for (int redraw = 0; redraw < 5; ++redraw)
        graph->SaveImageNow(false);
    EXPECT_EQ(log.messages().size(), 1) << log.messages().join('\n').toStdString();
}

}  // namespace
}  // namespace graphtest
