// Editing through the editor: each control's change reaching its key, the
// preview and the preferences file at the right moment (check boxes and
// popups at once, text fields when the 250 ms timer fires after the last
// keystroke, everything on closing), the image file group, the window's
// commands, a new graph and a duplicate.

#include "tests/ui/grapheditor/GraphEditorTestSupport.h"

#include "graphs/GraphingModule.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"
#include "ui/common/MenuModel.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/MenuBar1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace grapheditortest {
namespace {

class GraphEditorEditTest : public GraphEditorTest {
protected:
    // An editor on a graph whose axis rows and width field are open for
    // typing.
    GraphSetupWindow* openEditable(const QString& name = QStringLiteral("Porch"))
    {
        graph = addGraph(name, 21);
        // Both axes and the label width leave their automatic setting before the editor opens,
        // since the editor takes the state of its fields from these keys. With them on, the fields
        // would not take the typing.
        for (const char* key : {"Autoscale0", "Autoscale1", "autoBinaryLabelSize"})
            graph->MyXML->SetBooleanValue(QString::fromLatin1(key), false);
        GraphSetupWindow* editor = openEditor(graph);
        // Opening may itself save or ask for a redraw. Both marks are cleared, so what a test sees
        // later comes from its own action.
        forgetSave();
        forgetRedraw(graph);
        return editor;
    }

    // The graph of the latest openEditable() call; each call replaces it.
    GraphRef graph;
};

TEST_F(GraphEditorEditTest, EachControlReachesItsKeyAndRebuildsAndSavesWhenItShould)
{
    // When the change reaches the file: during the action itself, when the title timer fires, or
    // not at all through this control.
    enum class Saving { AtOnce, ByTimer, Not };
    struct Case {
        const char* control;
        std::function<void(GraphSetupWindow&)> act;
        const char* key;
        const char* stored;
        // Whether the preview is asked to redraw. The image file settings do not alter the
        // picture, so they expect false.
        bool rebuilds;
        Saving saving;
    };
    // Makes an action that types into the field the given getter returns. Selecting the whole text
    // first makes the first key replace the old value; otherwise "35.75" would be joined to it.
    const auto type = [](QLineEdit* (GraphSetupWindow::*field)() const, const char* text) {
        return [field, text](GraphSetupWindow& w) {
            QLineEdit* f = (w.*field)();
            f->selectAll();
            QTest::keyClicks(f, QString::fromLatin1(text));
        };
    };
    // A click flips the box, so the expected value depends on the start: the autoscale keys were
    // set to false and become True, while the legend is on by default and becomes False.
    const auto click = [](QCheckBox* (GraphSetupWindow::*box)() const) {
        return [box](GraphSetupWindow& w) { (w.*box)()->click(); };
    };
    // Some typed texts are not stored as they stand: "abc" gives 0, "7e1" gives 70, and the label
    // width "80.9" is cut to the whole number 80.
    const Case cases[] = {
        {"AutoscaleCheckbox", click(&GraphSetupWindow::AutoscaleCheckbox), "Autoscale0", "True", true, Saving::AtOnce},
        {"AutoscaleSecondaryCheckbox", click(&GraphSetupWindow::AutoscaleSecondaryCheckbox), "Autoscale1", "True", true,
         Saving::AtOnce},
        {"AutosizeBinaryLabelsCheckbox", click(&GraphSetupWindow::AutosizeBinaryLabelsCheckbox), "autoBinaryLabelSize",
         "True", true, Saving::AtOnce},
        {"DrawLegendCheckbox", click(&GraphSetupWindow::DrawLegendCheckbox), "drawLegend", "False", true,
         Saving::AtOnce},
        {"YAxisStartField", type(&GraphSetupWindow::YAxisStartField, "-12.5"), "YAxisStart0", "-12.5", true,
         Saving::ByTimer},
        {"YAxisEndField", type(&GraphSetupWindow::YAxisEndField, "35.75"), "YAxisEnd0", "35.75", true, Saving::ByTimer},
        {"YAxisStartField1", type(&GraphSetupWindow::YAxisStartField1, "abc"), "YAxisStart1", "0", true,
         Saving::ByTimer},
        {"YAxisEndField1", type(&GraphSetupWindow::YAxisEndField1, "7e1"), "YAxisEnd1", "70", true, Saving::ByTimer},
        {"BinaryLabelsWidthField", type(&GraphSetupWindow::BinaryLabelsWidthField, "80.9"), "binaryLabelSize", "80",
         true, Saving::ByTimer},
        {"SaveAsPopup", [](GraphSetupWindow& w) { w.SaveAsPopup()->setCurrentIndex(1); }, "ImageFormat", "jpeg", false,
         Saving::AtOnce},
        {"AppendDateCheckbox", click(&GraphSetupWindow::AppendDateCheckbox), "appenddate", "True", false,
         Saving::AtOnce},
        {"SaveFileCheckbox", click(&GraphSetupWindow::SaveFileCheckbox), "keepupdated", "True", false, Saving::Not},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        GraphSetupWindow* editor = openEditable();
        ASSERT_NE(editor, nullptr);
        c.act(*editor);
        // Numbers are compared as numbers: the document stores its own
        // text form of them.
        const QString stored = graph->MyXML->GetStringValue(QString::fromLatin1(c.key));
        const QString expected = QString::fromLatin1(c.stored);
        bool number = false;
        // "True" and "jpeg" do not read as numbers and are compared as text.
        const double value = expected.toDouble(&number);
        if (number)
            EXPECT_EQ(graph->MyXML->GetDoubleValue(QString::fromLatin1(c.key)), value) << stored.toStdString();
        else
            EXPECT_EQ(stored, expected);
        EXPECT_EQ(saved(), c.saving == Saving::AtOnce);
        // The armed timer is what tells a save still to come from no save at all, since saved() is
        // false for both.
        EXPECT_EQ(editor->TitleUpdateTimer()->armed(), c.saving == Saving::ByTimer);
        if (c.saving == Saving::ByTimer) {
            EXPECT_FALSE(redrawAsked(graph)) << "a keystroke alone rebuilds nothing";
            // The limit of ten seconds is only for a slow machine; the wait ends as soon as the
            // save is seen.
            EXPECT_TRUE(waitUntil([&] { return saved(); }, 10000));
        }
        // For the timed cases this comes after the save, so the same firing must also have asked
        // for the redraw.
        EXPECT_EQ(redrawAsked(graph), c.rebuilds);
        // The editor goes before its graph, which it still refers to. The next case then adds a
        // graph with the same name and number.
        delete editor;
        graph->Delete();
    }
}

TEST_F(GraphEditorEditTest, TypingSavesOnceAfterTheLastKeystrokeAndTheMenuFollowsTheTitle)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Garage"));
    ASSERT_NE(editor, nullptr);
    QLineEdit* field = editor->YAxisEndField();
    // Clearing the field is a change as well and may arm the timer; the first key follows at once
    // and starts the period again.
    field->clear();
    forgetSave();
    QElapsedTimer clock;
    clock.start();
    qint64 lastKey = 0;
    // A burst of typing, each key well inside the timer's period.
    for (const QChar c : QStringLiteral("123.5")) {
        QTest::keyClick(field, c.toLatin1());
        // Taken once the key has been handled, so it marks the latest moment at which the timer
        // can have been restarted by it.
        lastKey = clock.elapsed();
        spinEventLoop(60);
        // Only a pass that came back inside the period shows anything: on a
        // loaded machine the spin may run past it, and then the save is due
        // and is let go, so that the save after the last key is the one seen.
        if (clock.elapsed() - lastKey < 230) {
            EXPECT_FALSE(saved()) << "no save while the user types";
        } else {
            forgetSave();
        }
    }
    EXPECT_EQ(graph->MyXML->GetStringValue(QStringLiteral("YAxisEnd0")), QStringLiteral("123.5"))
        << "each keystroke is in the settings at once";
    ASSERT_TRUE(waitUntil([&] { return saved(); }, 10000));
    // Qt's timers may fire a few per cent early.
    EXPECT_GE(clock.elapsed(), lastKey + 230) << "saved a period after the last key, not after the first";

    // The title timer also brings the Graphs menu entry in line.
    graph->MyXML->SetStringValue(QStringLiteral("title"), QStringLiteral("Doors"));
    // The title was written straight into the document and not through a control, so nothing has
    // armed the timer and the test does it.
    editor->TitleUpdateTimer()->arm();
    ASSERT_TRUE(waitUntil([&] { return !editor->TitleUpdateTimer()->armed(); }, 10000));
    bool found = false;
    // The entry is found by its text and not by its place, as the menu may hold other items. It
    // joins the name and the title: "Garage (Doors)".
    const ui::MenuItem& menu = bar.GraphsMenuItem();
    for (int i = 0; i < menu.count(); ++i)
        found = found || menu.child(i)->displayTitle() == QStringLiteral("Garage (Doors)");
    EXPECT_TRUE(found) << "Graphs menu entry renamed by the timer";
}

TEST_F(GraphEditorEditTest, ClosingAppliesAPendingEditAndSaves)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Attic"));
    ASSERT_NE(editor, nullptr);
    // Setting the text from code arms the timer just as typing does; the check after it makes sure
    // that there is a pending edit to lose.
    editor->YAxisStartField()->setText(QStringLiteral("4"));
    ASSERT_TRUE(editor->TitleUpdateTimer()->armed());
    forgetSave();
    // Closing follows at once, well inside the timer's period, so the save and the redraw must
    // come from the close.
    editor->close();
    EXPECT_TRUE(saved());
    EXPECT_TRUE(redrawAsked(graph)) << "the pending edit was applied, not dropped";
    EXPECT_EQ(graph->MyEditWindow, nullptr);
    // Reads the file itself, because a save made before the pending edit was applied would also
    // satisfy saved().
    QFile file(graphModel.state.PrefFolder.NativePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto onDisk = std::make_shared<CXML>();
    onDisk->loadFromString(file.readAll());
    const CXMLRef graphs = onDisk->GetContainer(kSavedGraphs, 1);
    ASSERT_TRUE(graphs);
    EXPECT_EQ(graphs->GetContainer(kGraphNode, 1)->GetDoubleValue(QStringLiteral("YAxisStart0")), 4);
}

TEST_F(GraphEditorEditTest, TheKeepUpdatedBoxOpensSelectFileAndWritesThePictureAtOnce)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Patio"));
    ASSERT_NE(editor, nullptr);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Patio.png"));
    // The file is chosen beforehand, so that ticking the box has somewhere to write the picture.
    graph->SetImageFile(FolderItem(path));
    // No renderer has drawn this graph, so the test supplies the last picture, which is what gets
    // written.
    graph->LastImage = QImage(40, 20, QImage::Format_RGB32);
    graph->LastImage.fill(Qt::darkGreen);

    editor->SaveFileCheckbox()->click();
    EXPECT_TRUE(editor->SelectFileButton()->isEnabled());
    EXPECT_TRUE(QFile::exists(path)) << "written at once";
    EXPECT_FALSE(saved()) << "the keep-updated box does not save";
    // The second click unticks the box. Only the button follows it; the graph still knows its
    // file, so ticking again needs no new choice.
    editor->SaveFileCheckbox()->click();
    EXPECT_FALSE(editor->SelectFileButton()->isEnabled());
    EXPECT_EQ(graph->GetRawImageFile().NativePath(), path) << "unchecking keeps the file";
}

TEST_F(GraphEditorEditTest, SelectFileStoresTheChosenFileAndCancelKeepsTheOld)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Deck"));
    ASSERT_NE(editor, nullptr);
    graph->LastImage = QImage(40, 20, QImage::Format_RGB32);
    graph->LastImage.fill(Qt::blue);
    // A folder with a known name is needed because the label shows the last folder and the file,
    // "web:deck.jpeg", and not the whole path.
    const QDir out(dir.filePath(QStringLiteral("web")));
    ASSERT_TRUE(out.mkpath(QStringLiteral(".")));
    // Row 1 is jpeg. It is chosen before the dialog opens so that the proposed name can be seen to
    // follow it, and the save that the popup makes is then forgotten.
    editor->SaveAsPopup()->setCurrentIndex(1);
    forgetSave();

    prompts.answerSaveFile(out.filePath(QStringLiteral("deck.jpeg")));
    editor->SelectFileButton_Action();
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("Deck.jpeg")) << "the proposed name follows the format";
    EXPECT_EQ(editor->ImagePathText()->text(), QStringLiteral("web:deck.jpeg"));
    EXPECT_EQ(graph->GetRawImageFile().NativePath(), out.filePath(QStringLiteral("deck.jpeg")));
    EXPECT_TRUE(saved());
    // Choosing a file writes the picture there straight away, although the keep-updated box has
    // not been ticked in this test.
    ASSERT_TRUE(QFile::exists(out.filePath(QStringLiteral("deck.jpeg"))));

    // With the file removed, its return after the cancelled dialog shows that the picture was
    // written a second time.
    QFile::remove(out.filePath(QStringLiteral("deck.jpeg")));
    forgetSave();
    prompts.answerSaveFile(std::nullopt);
    editor->SelectFileButton_Action();
    EXPECT_EQ(editor->ImagePathText()->text(), QStringLiteral("web:deck.jpeg"));
    EXPECT_TRUE(saved()) << "saved even when cancelled";
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("deck.jpeg")))) << "the old file is written again";
}

// Whatever reads the kept file (a web page, a script) finds it under the
// name the user chose: switching the format changes what is written into
// that file, never its name, and no second file appears beside it.
TEST_F(GraphEditorEditTest, ChangingTheFormatKeepsTheChosenFileAndWritesTheNewFormatIntoIt)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Roof"));
    ASSERT_NE(editor, nullptr);
    const QDir out(dir.filePath(QStringLiteral("web")));
    ASSERT_TRUE(out.mkpath(QStringLiteral(".")));
    graph->LastImage = QImage(40, 20, QImage::Format_RGB32);
    graph->LastImage.fill(Qt::red);
    // The box is ticked first because the button is enabled only while it is, and a mouse click on
    // a disabled button does nothing.
    editor->SaveFileCheckbox()->click();
    // The ending is in capitals, so a name rebuilt from the format, with "png" in small letters,
    // would differ and be noticed.
    const QString chosen = out.filePath(QStringLiteral("roof.PNG"));
    prompts.answerSaveFile(chosen);
    QTest::mouseClick(editor->SelectFileButton(), Qt::LeftButton);
    const QString label = QStringLiteral("web:roof.PNG");
    ASSERT_EQ(editor->ImagePathText()->text(), label);

    // Gives the first two bytes of the chosen file, or nothing if it cannot be opened. The format
    // is judged from the contents, since the name says PNG throughout.
    const auto startOf = [&] {
        QFile file(chosen);
        return file.open(QIODevice::ReadOnly) ? file.read(2) : QByteArray();
    };
    // The order matters. The popup starts on png, row 0, so going to jpeg and back makes each step
    // a real change; setting the row it already has would signal nothing. A JPEG file begins with
    // FF D8 and a PNG file with 89 and the letter P.
    const struct {
        int row;
        const char* format;
        QByteArray start;
    } switches[] = {
        {1, "jpeg", QByteArray("\xFF\xD8", 2)},
        {0, "png", QByteArray("\x89P", 2)},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.format);
        forgetSave();
        editor->SaveAsPopup()->setCurrentIndex(s.row);
        EXPECT_EQ(graph->MyXML->GetStringValue(kImageFormat), QString::fromLatin1(s.format));
        EXPECT_EQ(graph->GetRawImageFile().NativePath(), chosen);
        EXPECT_EQ(editor->ImagePathText()->text(), label);
        EXPECT_TRUE(saved());
        // The test asks for the write itself, so the bytes read next are in the format just
        // chosen.
        graph->SaveImageNow(true);
        EXPECT_EQ(startOf(), s.start) << "the new format goes into the chosen file";
        EXPECT_EQ(out.entryList(QDir::Files), QStringList{QStringLiteral("roof.PNG")}) << "no other file appears";
    }

    // A name without a picture ending keeps its name too.
    const QString plain = out.filePath(QStringLiteral("roof-latest"));
    // With no ending to replace, a change of format might be tempted to add one; the path must
    // come back unaltered.
    graph->SetImageFile(FolderItem(plain));
    editor->SaveAsPopup()->setCurrentIndex(1);
    EXPECT_EQ(graph->GetRawImageFile().NativePath(), plain);
}

TEST_F(GraphEditorEditTest, TheViewCommandsTheMenuTextsAndTheirEnabling)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Shed"));
    ASSERT_NE(editor, nullptr);
    // The menu bar asks this function which window its commands are for, so the editor is named as
    // the front one before any command is sent.
    bar.frontWindow = [editor] { return editor; };
    editor->Event_Activate();
    EXPECT_EQ(bar.item(QStringLiteral("ViewTab1MenuItem")).displayTitle(), QStringLiteral("Show Layout Tab"));
    EXPECT_EQ(bar.item(QStringLiteral("ViewTab2Menuitem")).displayTitle(), QStringLiteral("Show Units Tab"));
    EXPECT_EQ(bar.item(QStringLiteral("ViewTab3Menuitem")).displayTitle(), QStringLiteral("Show Zones Tab"));
    // Whether an item is enabled is worked out in this pass, so it runs before the items are
    // asked.
    bar.enablingPass();
    for (const char* name : {"RenameMenuitem", "ViewTab1MenuItem", "ViewTab2Menuitem", "ViewTab3Menuitem"})
        EXPECT_TRUE(bar.item(QString::fromLatin1(name)).enabled()) << name;
    // Runs from the last page to the first, so each command has to turn the page. The commands
    // count from 1 and the pages from 0.
    const struct {
        const char* command;
        int page;
    } pages[] = {{"ViewTab3Menuitem", 2}, {"ViewTab2Menuitem", 1}, {"ViewTab1MenuItem", 0}};
    for (const auto& p : pages) {
        EXPECT_TRUE(bar.dispatch(QString::fromLatin1(p.command)));
        EXPECT_EQ(editor->TabPanel1()->currentIndex(), p.page) << p.command;
    }
    // The function holds a plain pointer to the editor, and the menu bar belongs to the fixture,
    // so it is taken out before the editor goes.
    bar.frontWindow = nullptr;
}

TEST_F(GraphEditorEditTest, RenameRetitlesTheEditorAndDuplicateLeavesItOnItsGraph)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Barn"));
    ASSERT_NE(editor, nullptr);
    prompts.answerName(QStringLiteral("Stable"));
    EXPECT_TRUE(editor->_RenameMenuitem_Action());
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("Barn")) << "the field holds the current name";
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Graph: Stable"));
    // Looks the graph up by its new name, to show that the rename reached the graph model and not
    // only the window's title.
    EXPECT_EQ(graphModel.GetGraphByName(QStringLiteral("Stable")), graph);

    const qint64 before = graphModel.GetGraphCount();
    EXPECT_TRUE(editor->_duplicateMenuitem_Action());
    EXPECT_EQ(graphModel.GetGraphCount(), before + 1);
    // Graphs are counted from 1, so the index equal to the count is the newest one, the copy.
    const GraphRef copy = graphModel.GetGraphByIndex(graphModel.GetGraphCount());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->UniqueID, graph->UniqueID);
    EXPECT_EQ(editor->MyGraph(), graph) << "the editor stays on its graph";
    EXPECT_EQ(graph->MyEditWindow, editor);
    // The copy may not have a picture yet. Then its window is only marked to open when the first
    // one arrives, and either state will do.
    EXPECT_TRUE(copy->MyWindow || copy->openWindowAtNextImage) << "the copy opens its graph window";
}

TEST_F(GraphEditorEditTest, SaveProposesTheFormatsEndingAndWritesThatFormat)
{
    GraphSetupWindow* editor = openEditable(QStringLiteral("Pool"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->_FileSave_Action()) << "handled even without a picture";
    EXPECT_TRUE(prompts.asked.empty()) << "nothing asked before the first picture";

    graph->LastImage = QImage(30, 30, QImage::Format_RGB32);
    graph->LastImage.fill(Qt::cyan);
    // Sets the format on the graph and not through the popup, so the proposed ending must come
    // from the graph's own setting.
    graph->SetImageSaveType(QStringLiteral("jpeg"));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("pool-copy.jpeg"));
    prompts.answerSaveFile(path);
    EXPECT_TRUE(editor->_FileSave_Action());
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("Pool.jpeg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xD8", 2));
    // This Save writes a single copy. Had it also set the graph's image file, later updates would
    // go to the place of that copy.
    EXPECT_EQ(graph->GetRawImageFile().IsNull(), true) << "Save does not choose the kept file";
}

// A group of its own for graphs made through the editor, which have no use for the prepared graph
// of openEditable().
class GraphEditorNewTest : public GraphEditorTest {};

TEST_F(GraphEditorNewTest, OkMakesARegisteredSavedGraphWithFourKeys)
{
    // The spaces at both ends are deliberate: a name that was trimmed anywhere on its way would
    // fail one of the checks below.
    prompts.answerName(QStringLiteral(" Sun room "));
    AppMenuCommands::Install(bar, catalogue, prompts);
    bar.enablingPass();
    EXPECT_TRUE(bar.item(QStringLiteral("NewGraphMenuitem")).enabled()) << "New Graph is available";
    ASSERT_TRUE(bar.dispatch(QStringLiteral("NewGraphMenuitem")));

    const GraphRef graph = graphModel.GetGraphByName(QStringLiteral(" Sun room "));
    ASSERT_TRUE(graph) << "registered under the name as typed";
    EXPECT_EQ(graphModel.GetGraphByID(graph->UniqueID), graph);
    // The graph keeps its editor as a more general window type, so a cast is needed; null would
    // mean no editor or another kind of window.
    auto* editor = dynamic_cast<GraphSetupWindow*>(graph->MyEditWindow);
    ASSERT_NE(editor, nullptr);
    // The two spaces after the colon are right: one belongs to the title, the other begins the
    // name.
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("New Graph:  Sun room "));
    EXPECT_EQ(editor->MyGraph(), graph);
    // The setting-up state must have ended, or the edits made in the new editor would be taken for
    // its own filling of the controls.
    EXPECT_FALSE(editor->SettingUP());
    EXPECT_EQ(editor->NameField()->text(), QStringLiteral(" Sun room "));
    EXPECT_EQ(editor->SaveAsPopup()->currentIndex(), 0);

    const CXMLRef& xml = graph->MyXML;
    EXPECT_EQ(xml->Name, kGraphNode);
    // Just the type, the number, the name and the image format are written. Other settings stay
    // missing, so that their defaults apply.
    EXPECT_EQ(xml->GetKeyCount(), 4);
    EXPECT_EQ(xml->GetStringValue(kGraphType), QStringLiteral("graph"));
    EXPECT_EQ(xml->GetDoubleValue(kUniqueID), graph->UniqueID);
    EXPECT_EQ(xml->GetStringValue(kName), QStringLiteral(" Sun room "));
    EXPECT_EQ(xml->GetStringValue(kImageFormat), QStringLiteral("png"));
    EXPECT_EQ(graphModel.gGraphXML->GetContainer(kGraphNode, graphModel.gGraphXML->GetContainerCount(kGraphNode)), xml)
        << "the last child of SavedGraphs";
    EXPECT_TRUE(saved());
    EXPECT_TRUE(redrawAsked(graph)) << "the preview is asked for at once";
}

// A new graph as the user makes one: File > New Graph, then "+" on the
// Units page offers the catalogue's units, a chosen one becomes a series,
// and the preview shows the graph from the start, with no edit and no
// minute's redraw needed.
TEST_F(GraphEditorNewTest, ThePlusMenuOffersTheUnitsAndThePreviewIsDrawn)
{
    // The test waits for a picture that is truly drawn, so it needs the real renderer and running
    // threads.
    graphModel.lineGraphRenderer = &realLineRenderer;
    startThreads();
    // Made in the reverse of alphabetical order, so that the sorted menu differs from the order of
    // creation.
    makeUnit(QStringLiteral("Porch light"), 41);
    makeUnit(QStringLiteral("Attic"), 42);
    prompts.answerName(QStringLiteral("Den"));
    AppMenuCommands::Install(bar, catalogue, prompts);
    ASSERT_TRUE(bar.dispatch(QStringLiteral("NewGraphMenuitem")));
    const GraphRef graph = graphModel.GetGraphByName(QStringLiteral("Den"));
    ASSERT_TRUE(graph);
    auto* editor = dynamic_cast<GraphSetupWindow*>(graph->MyEditWindow);
    ASSERT_NE(editor, nullptr);
    // The wait comes before a series is added: the graph must be drawn even while it is empty.
    EXPECT_TRUE(waitUntil([&] { return !editor->Canvas1()->MyPicture().isNull(); }, 20000))
        << "the new graph's preview is drawn";

    editor->TabPanel1()->setCurrentIndex(1);
    // The menu's rows count from 0, so 1 is the second of "Attic" and "Porch light".
    prompts.answerPopUp(QVariant(1));
    QTest::mouseClick(editor->AddUnitbutton(), Qt::LeftButton);
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().rows, (QStringList{"Attic", "Porch light"}));
    ASSERT_EQ(graph->MyQueries.size(), 1u);
    ASSERT_TRUE(graph->MyQueries[0]->MyUnit);
    EXPECT_EQ(graph->MyQueries[0]->MyUnit->name, QStringLiteral("Porch light"));
    ASSERT_EQ(editor->UnitListbox()->rowCount(), 1);
    EXPECT_EQ(editor->UnitListbox()->cell(0, 0), QStringLiteral("Porch light"));

    // The preview follows the new series, as an opened graph's does.
    const qint64 empty = editor->Canvas1()->MyPicture().cacheKey();
    EXPECT_TRUE(waitUntil([&] { return editor->Canvas1()->MyPicture().cacheKey() != empty; }, 20000));

    // The added unit has left the menu.
    prompts.answerPopUp(std::nullopt);
    // The menu is opened again only to read its rows; it is dismissed, so the number of series
    // stays at one.
    QTest::mouseClick(editor->AddUnitbutton(), Qt::LeftButton);
    EXPECT_EQ(prompts.asked.back().rows, QStringList{"Attic"});
    EXPECT_EQ(graph->MyQueries.size(), 1u);
}

TEST_F(GraphEditorNewTest, CancelClosesTheEditorAndMakesNothing)
{
    prompts.answerName(std::nullopt);
    // Both counts are kept because a graph lives in two places, the model's list and the saved
    // document, and a cancelled one must be left in neither.
    const qint64 graphs = graphModel.GetGraphCount();
    const qint64 saved = graphModel.gGraphXML->GetContainerCount(kGraphNode);
    // Made on the heap and not deleted here, because the editor closes and deletes itself when the
    // name is cancelled.
    auto* editor = new GraphSetupWindow(services.services, graphModel.state, bar);
    QPointer<GraphSetupWindow> watch(editor);
    EXPECT_FALSE(editor->SetupForNew(graphModel));
    // A deletion put off with deleteLater waits for an event loop, and none runs here, so those
    // events are delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "closed and gone";
    EXPECT_EQ(graphModel.GetGraphCount(), graphs);
    EXPECT_EQ(graphModel.gGraphXML->GetContainerCount(kGraphNode), saved);
}

}  // namespace
}  // namespace grapheditortest
