// Loading a graph into the editor: every control against the graph's
// settings (stored values and defaults), the enabled states that follow
// them, and that loading writes nothing and saves nothing; a second Edit
// Graph brings the open editor forward.

#include "tests/ui/grapheditor/GraphEditorTestSupport.h"

#include "tests/ui/HeadingDrag.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/ListBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace grapheditortest {
namespace {

// What a control shows, as one text: a field's or label's text, a popup's
// row text, "on"/"off" for a check box.
QString shown(const GraphSetupWindow& window, const QString& name)
{
    // The search goes through all descendants by object name, so controls on tab pages that are
    // not showing are found too. A missing control gives a text that no table below expects, so
    // the comparison fails with a readable value instead of crashing on a null pointer.
    QWidget* control = window.findChild<QWidget*>(name);
    if (!control)
        return QStringLiteral("<no control>");
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* popup = qobject_cast<QComboBox*>(control))
        return popup->currentText();
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    // A control of a kind not handled above also gives a text that no table expects. A new kind of
    // control in a table needs its own branch here first.
    return QStringLiteral("<unknown kind>");
}

bool enabled(const GraphSetupWindow& window, const QString& name)
{
    // isEnabled() gives the effective state, so a control inside a disabled parent reads as
    // disabled, while one on a hidden tab page does not for that reason alone. A missing name
    // reads as disabled as well; the test with stored settings expects the same names, bar one, to
    // be enabled and so fails for a missing one.
    QWidget* control = window.findChild<QWidget*>(name);
    return control && control->isEnabled();
}

// One row of an expectation table: the object name to look up and the text that shown() must
// return for it. The text is decoded as UTF-8, which "°C" needs.
struct Shown {
    const char* control;
    const char* text;
};

struct Enabling {
    const char* control;
    bool enabled;
};

// The axis rows, the binary label width and Select File after loading.
const char* const kDependent[] = {"YAxisStartLabel",        "YAxisEndLabel",    "YAxisStartField",  "YAxisEndField",
                                  "YAxisStartLabel1",       "YAxisEndLabel1",   "YAxisStartField1", "YAxisEndField1",
                                  "BinaryLabelsWidthField", "YAxisStartLabel2", "SelectFileButton"};

class GraphEditorLoadTest : public GraphEditorTest {};

TEST_F(GraphEditorLoadTest, AGraphWithOnlyItsNameShowsEveryDefault)
{
    const GraphRef graph = addGraph(QStringLiteral("Bare"), 7);
    // Taken before the editor opens and compared afterwards, so a default written into the graph
    // as a new key is noticed. A count does not notice a changed value; the next test compares the
    // whole serialised text for that.
    const qint64 keys = graph->MyXML->GetKeyCount();
    // Must stand between setting up the graph and opening the editor, so that saved() below
    // answers for loading alone.
    forgetSave();
    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);

    // The window title comes from the graph's name, while NameField shows the stored "title"
    // setting. That is why the field is empty here although the graph is called "Bare".
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Graph: Bare"));
    const Shown expected[] = {
        {"NameField", ""},
        {"TimeFramePopup", "Rolling 24 Hours"},
        {"YAxisUnitsField", ""},
        {"YAxisUnitsField1", ""},
        {"HeightPopup", "Short"},
        {"WidthPopup", "Long"},
        {"SaveFileCheckbox", "off"},
        {"ImagePathText", "no file selected..."},
        {"SaveAsPopup", "png"},
        {"AppendDateCheckbox", "off"},
        {"AutoscaleCheckbox", "on"},
        {"AutoscaleSecondaryCheckbox", "on"},
        {"YAxisStartField", "0"},
        {"YAxisStartField1", "0"},
        {"YAxisEndField", "100"},
        {"YAxisEndField1", "100"},
        {"AutosizeBinaryLabelsCheckbox", "on"},
        {"BinaryLabelsWidthField", "75"},
        {"DrawLegendCheckbox", "on"},
        {"DrawHorizLinesCheckbox", "on"},
        {"DrawVertLinesCheckbox", "on"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each
    // wrong control by name.
    for (const Shown& s : expected)
        EXPECT_EQ(shown(*editor, s.control), QString::fromUtf8(s.text)) << s.control;
    for (const char* name : kDependent)
        EXPECT_FALSE(enabled(*editor, name)) << name;
    // The picker is enabled in the layout and "Rolling 24 Hours" is the
    // layout's row too: no change signal, yet the row's rule holds.
    EXPECT_FALSE(editor->TimeFrameDate()->isEnabled());
    EXPECT_EQ(shown(*editor, QStringLiteral("FontPopup")), QStringLiteral("Default"));
    // secsTo() is signed, hence the absolute value. The picker was set during loading and the
    // clock is read later: set at 10:00:00 and read at 10:00:02 gives 2, well within the minute
    // allowed.
    EXPECT_LT(std::abs(editor->TimeFrameDate()->dateTime().secsTo(QDateTime::currentDateTime())), 60)
        << "a rolling graph's picker shows the current date and time";

    // Loading wrote nothing, saved nothing, and asked for the preview.
    EXPECT_EQ(graph->MyXML->GetKeyCount(), keys);
    EXPECT_FALSE(saved());
    EXPECT_TRUE(redrawAsked(graph));
    // The flag must be down again once loading is over.
    EXPECT_FALSE(editor->SettingUP());
    EXPECT_FALSE(editor->TitleUpdateTimer()->armed()) << "loading arms no timer";
    // The graph's link to its editor is what a second ShowEditWindow() depends on to find the open
    // window.
    EXPECT_EQ(graph->MyEditWindow, editor);
}

TEST_F(GraphEditorLoadTest, EveryStoredSettingShowsInItsControlAndSetsTheEnabling)
{
    const GraphRef graph = addGraph(QStringLiteral("Upstairs"), 8);
    const QDir pictures(dir.filePath(QStringLiteral("pictures")));
    ASSERT_TRUE(pictures.mkpath(QStringLiteral(".")));
    // The folder is created above but the picture is not, so the label does not depend on the file
    // existing. It is expected to show the parent folder's name, a colon and the file name:
    // "pictures:Upstairs.jpeg".
    graph->SetImageFile(FolderItem(pictures.filePath(QStringLiteral("Upstairs.jpeg"))));
    struct Stored {
        const char* key;
        const char* value;
    };
    // Stored words in other letter case select the same rows.
    const Stored stored[] = {
        {"title", "Upstairs climate"},
        {"ReportType", "lasthour"},
        {"suffix", "°C"},
        {"suffix2", "%"},
        {"height", "TALL"},
        {"width", "Compressed"},
        {"keepupdated", "True"},
        {"ImageFormat", "JPEG"},
        {"appenddate", "True"},
        {"Autoscale0", "False"},
        {"Autoscale1", "False"},
        {"YAxisStart0", "-5.25"},
        {"YAxisEnd0", "40"},
        {"YAxisStart1", "0.5"},
        {"YAxisEnd1", "99.9"},
        {"autoBinaryLabelSize", "False"},
        {"binaryLabelSize", "120"},
        {"drawLegend", "False"},
        {"DrawHorizLines", "False"},
        {"DrawVertLines", "False"},
    };
    // The values go straight into the graph's XML as text, so the editor has to interpret the
    // stored words itself: "lasthour" must select "Rolling Last Hour", and "JPEG" the row "jpeg".
    for (const Stored& s : stored)
        graph->MyXML->SetStringValue(QString::fromLatin1(s.key), QString::fromUtf8(s.value));
    // Taken after the last stored value is set. Comparing the full text also catches a value
    // rewritten in another form, such as "TALL" turned into "Tall", which leaves the number of
    // keys unchanged.
    const QByteArray before = graph->MyXML->SaveToString();
    forgetSave();

    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);
    const Shown expected[] = {
        {"NameField", "Upstairs climate"},
        {"TimeFramePopup", "Rolling Last Hour"},
        {"YAxisUnitsField", "°C"},
        {"YAxisUnitsField1", "%"},
        {"HeightPopup", "Tall"},
        {"WidthPopup", "Compressed"},
        {"SaveFileCheckbox", "on"},
        {"ImagePathText", "pictures:Upstairs.jpeg"},
        {"SaveAsPopup", "jpeg"},
        {"AppendDateCheckbox", "on"},
        {"AutoscaleCheckbox", "off"},
        {"AutoscaleSecondaryCheckbox", "off"},
        {"YAxisStartField", "-5.25"},
        {"YAxisStartField1", "0.5"},
        {"YAxisEndField", "40"},
        {"YAxisEndField1", "99.9"},
        {"AutosizeBinaryLabelsCheckbox", "off"},
        {"BinaryLabelsWidthField", "120"},
        {"DrawLegendCheckbox", "off"},
        {"DrawHorizLinesCheckbox", "off"},
        {"DrawVertLinesCheckbox", "off"},
    };
    for (const Shown& s : expected)
        EXPECT_EQ(shown(*editor, s.control), QString::fromUtf8(s.text)) << s.control;
    // The boxes that the graph unchecked enable their rows; the binary
    // labels' "Width:" stays disabled whatever the box shows.
    for (const char* name : kDependent)
        EXPECT_EQ(enabled(*editor, name), QLatin1String(name) != QLatin1String("YAxisStartLabel2")) << name;

    EXPECT_EQ(graph->MyXML->SaveToString(), before) << "loading writes nothing back";
    EXPECT_FALSE(saved());
}

TEST_F(GraphEditorLoadTest, AFixedDayShowsThatDayAndTheImageLabelNeedsAFile)
{
    const GraphRef graph = addGraph(QStringLiteral("Cellar"), 9);
    const DateValue day(2026, 2, 14, 9, 30, 0);
    // No report type is stored by hand here; setting the date is enough for the popup to select
    // the specific date row.
    graph->SetReportDate(day);
    // A folder is no picture file: the label keeps its text.
    graph->SetImageFile(FolderItem(dir.path()));
    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(shown(*editor, QStringLiteral("TimeFramePopup")), QStringLiteral("24 hours for a Specific Date"));
    // The time of day counts too: the picker must hold 9:30 on that day, not just the date.
    EXPECT_EQ(editor->TimeFrameDate()->dateTime(), day.toQDateTime());
    EXPECT_TRUE(editor->TimeFrameDate()->isEnabled());
    EXPECT_EQ(shown(*editor, QStringLiteral("ImagePathText")), QStringLiteral("no file selected..."));
}

TEST_F(GraphEditorLoadTest, EditingAGraphAgainBringsItsEditorForwardAndClosingUnlinksIt)
{
    const GraphRef graph = addGraph(QStringLiteral("Hall"), 10);
    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);
    // The page serves as a marker. A new editor starts on page 0, so finding page 2 after the
    // second call shows that the same window was kept as the user left it.
    editor->TabPanel1()->setCurrentIndex(2);
    graph->ShowEditWindow();
    EXPECT_EQ(graph->MyEditWindow, editor) << "no second editor";
    EXPECT_EQ(editor->TabPanel1()->currentIndex(), 2) << "nothing reloaded";

    // QPointer becomes null when the window is destroyed, whereas `editor` would be left dangling
    // and must not be used after the deletion below.
    QPointer<GraphSetupWindow> gone(editor);
    editor->close();
    // The link is cleared by the close itself, before the window object is deleted, so the graph
    // does not hold a pointer to a dying editor.
    EXPECT_EQ(graph->MyEditWindow, nullptr);
    // Deletion through deleteLater() waits for a return to the event loop, which does not happen
    // inside a test body. Sending the deferred deletes by hand makes it happen now; nullptr stands
    // for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    GraphSetupWindow* again = openEditor(graph);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->windowTitle(), QStringLiteral("Edit Graph: Hall"));
}

TEST_F(GraphEditorLoadTest, ANewEditorShowsItsLayoutBeforeAnyGraph)
{
    // This editor lives on the stack and is destroyed at the end of the test. Do not close() it
    // here: closing leads to a deferred delete, as the test above shows, and that would not suit a
    // stack object.
    GraphSetupWindow editor(services.services, graphModel.state, bar);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("24 Hour Graph Setup"));
    EXPECT_EQ(editor.centralWidget()->size(), QSize(891, 642));
    EXPECT_EQ(editor.TabPanel1()->count(), 3);
    EXPECT_EQ(editor.TabPanel1()->tabText(0), QStringLiteral("Layout"));
    EXPECT_EQ(editor.TabPanel1()->tabText(1), QStringLiteral("Units"));
    EXPECT_EQ(editor.TabPanel1()->tabText(2), QStringLiteral("Zones"));
    EXPECT_EQ(editor.TabPanel1()->currentIndex(), 0);
    EXPECT_FALSE(editor.RemoveUnitButton()->isEnabled());
    EXPECT_FALSE(editor.RemoveZoneButton()->isEnabled());
    EXPECT_FALSE(editor.SelectFileButton()->isEnabled());
    EXPECT_EQ(editor.SaveReorderTimer()->interval(), 100);
    EXPECT_EQ(editor.TitleUpdateTimer()->interval(), 250);
    EXPECT_FALSE(editor.TitleUpdateTimer()->armed());
    // Controls keep their places in window coordinates, on the pages too.
    const struct {
        QWidget* control;
        QRect frame;
    } placed[] = {
        {editor.Canvas1(), {20, 14, 850, 377}},
        {editor.NameField(), {132, 436, 309, 22}},
        {editor.YAxisStartField(), {673, 446, 50, 22}},
        {editor.SelectFileButton(), {770, 579, 85, 22}},
    };
    // mapTo() adds up the offsets of the parents between a control and the central widget, so a
    // field placed relative to its tab page is compared in the same coordinates as the canvas
    // outside the tabs.
    for (const auto& p : placed)
        EXPECT_EQ(QRect(p.control->mapTo(editor.centralWidget(), QPoint(0, 0)), p.control->size()), p.frame)
            << p.control->objectName().toStdString();
    // UpdateDisplay() requires a loaded graph. The expectation holds only for std::logic_error or
    // a class derived from it; another exception type fails the test.
    EXPECT_THROW(editor.UpdateDisplay(), std::logic_error) << "no graph to draw";
}

// The window keeps its size whoever asks for another, and its two lists
// keep the column widths of the layout when the user drags a heading's
// edge; their rows, still draggable within the list, show no drop
// indicator.
TEST_F(GraphEditorLoadTest, TheWindowKeepsItsSizeAndItsListsTheirColumnWidths)
{
    GraphSetupWindow editor(services.services, graphModel.state, bar);
    // Lets pending layout and resize events run first, so the size recorded next is the settled
    // one.
    QApplication::processEvents();
    const QSize size = editor.size();
    EXPECT_EQ(editor.minimumSize(), editor.maximumSize()) << "no size for the user to drag to";
    // Qt bounds a resize from code by the minimum and maximum size. With both equal, asking for
    // 1300 by 1000 leaves the window as it was.
    editor.resize(1300, 1000);
    QApplication::processEvents();
    EXPECT_EQ(editor.size(), size);
    EXPECT_EQ(editor.centralWidget()->size(), QSize(891, 642));

    const struct {
        int tab;
        ListBox* list;
        int column;
        int width;
    } lists[] = {{1, editor.UnitListbox(), 1, 200}, {2, editor.ZoneListbox(), 1, 50}};
    // Each list's page is brought to the front and its events are processed before the drag, so
    // the heading is laid out and can take mouse input.
    for (const auto& l : lists) {
        SCOPED_TRACE(l.list->objectName().toStdString());
        editor.TabPanel1()->setCurrentIndex(l.tab);
        QApplication::processEvents();
        // A heading that followed the 40 pixel drag would end at 240 instead of 200 for the units,
        // and at 90 instead of 50 for the zones.
        EXPECT_EQ(testsupport::dragHeadingEdge(*l.list, l.column, 40), l.width);
        EXPECT_FALSE(l.list->showDropIndicator());
        // InternalMove keeps reordering by drag within the list possible, so hiding the indicator
        // must not be done by turning dragging off.
        EXPECT_EQ(l.list->dragDropMode(), QAbstractItemView::InternalMove);
    }
}

}  // namespace
}  // namespace grapheditortest
