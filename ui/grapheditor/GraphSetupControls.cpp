// The graph editor's control table: every control in creation order, with
// the geometry of the editor's layout (window coordinates, also on the tab
// pages and inside the group boxes). The window's size is fixed, so every
// control keeps the builder's default anchoring (left and top): edges
// locked to a page would follow the page's first layout and move the
// control away from its place.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "ui/common/ControlTable.h"
#include "ui/common/ListBox.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"

#include <QDateTimeEdit>
#include <QToolButton>

namespace {

using ui::ControlKind;

// Pages of TabPanel1, as the builder names them.
const QString kLayoutPage = QStringLiteral("TabPanel1#0");
// The number after "#" counts the pages from zero in the order of TabPanel1's items: "Layout",
// "Units", "Zones" give #0, #1, #2. Inserting or moving a tab therefore means renumbering these
// names too, or the controls would land on the wrong page.
const QString kGraphUnitsPage = QStringLiteral("TabPanel1#1");
const QString kZonesPage = QStringLiteral("TabPanel1#2");

// The size of nearly all captions, fields and menus in the table. A row that leaves fontPixels
// out, as FontPopup does, does not get it.
constexpr int kSmall = 11;  // "System" at 11 points
// Shared by the series list and the zone list. It has to stay below kGraphListRowHeight, since
// 10-pixel text in a 14-pixel row leaves only 4 pixels for the spacing above and below.
constexpr int kListFont = 10;
// Both lists use it, so a change alters how many rows each shows: the zone list's frame of 154 is
// 11 rows high, the series list's 161 is 11 and a half, before any heading or border is taken off.
constexpr int kGraphListRowHeight = 14;
// For the "+" and "-" buttons only. "Select File" is of the bevel kind as well but keeps kSmall,
// because a word at this size would crowd its 85 by 22 frame.
constexpr int kBevelCaptionFont = 16;

// Given to the table as Canvas1's make function, hence the plain QWidget signature. The canvas
// belongs to the parent passed in, which deletes it, as with the other makers here; callers must
// not delete the result themselves.
QWidget* makeCanvas(QWidget* parent)
{
    auto* canvas = new cGraphDisplayCanvas(parent);
    // The preview never takes the keyboard focus.
    canvas->setFocusPolicy(Qt::NoFocus);
    return canvas;
}

// Until a graph gives it a day, the day picker shows today: the day a
// last-hour graph's picker offers when the user turns to a fixed day.
void showToday(QWidget* picker)
{
    // The cast is unchecked, so this setup may only be attached to a row whose widget really is a
    // QDateTimeEdit, as TimeFrameDate's DatePicker kind is expected to be. On another widget it
    // would be undefined behaviour. The moment is read once, when the setup runs; an editor left
    // open past midnight keeps the earlier day.
    static_cast<QDateTimeEdit*>(picker)->setDateTime(QDateTime::currentDateTime());
}

// The "+" buttons with a pop-up menu (the builder leaves a custom
// control's caption to its maker).
QWidget* makePlusMenuButton(QWidget* parent)
{
    // AddUnitbutton and AddSpecialButton are made here because each offers a menu to choose from.
    // AddZoneButton1 looks the same but is a plain bevel button, so it does not pass through this
    // function.
    auto* button = new ui::PopupMenuButton(parent);
    // Both table rows that use this maker also carry "+" as their text. To change the caption,
    // change it here as well, not just in the table.
    button->setText(QStringLiteral("+"));
    return button;
}

// The small bold "+" and "-" buttons, which never take the focus.
void bevelSetup(QWidget* control)
{
    // With this policy neither Tab nor a click moves the focus to the button. A list row or text
    // field in use therefore keeps the focus while the button is pressed, and sees no focus loss
    // from it. The tabIndex values of these rows do not make them Tab stops. "Select File" uses
    // this setup too.
    control->setFocusPolicy(Qt::NoFocus);
}

// The fixed look and behaviour of UnitListbox. Headings and column kinds are not set here:
// GraphSeriesList sets them when it is constructed on the finished list.
QWidget* makeUnitList(QWidget* parent)
{
    auto* list = new ListBox(parent);
    // Must equal GraphSeriesList::kColumnCount, whose enum runs from kUnit = 0 to kMouseover = 7.
    // A column added there needs one more here and one more width below.
    list->setColumns(8);
    // The widths follow the Column enum: unit 175, legend 200, colour 45, dots 65, scale 65, plot
    // 90, opacity 65. These add up to 705, so of the list's 761 the starred mouseover column is
    // left with 56, less any border or scroll bar. Widening a fixed column takes that much from
    // the mouseover box.
    list->setColumnWidths(QStringLiteral("175,200,45,65,65,90,65,*"));
    list->setDefaultRowHeight(kGraphListRowHeight);
    list->setVerticalGridLines(true);
    // At most one series is selected at a time, unlike in the zone list below, even though the
    // removing method speaks of units in the plural.
    list->setMultipleSelection(false);
    // Row order matters here: SelectedUnits is kept in row order, and a drag is taken up by
    // UnitListbox_DragReorderRows, with SaveReorder storing the new order.
    list->setDragReorder(true);
    list->setResizableColumns(false);
    // With no horizontal bar, a column pushed past the right edge could not be reached. That is
    // why the columns are also not resizable and why their widths have to fit the frame.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

// The counterpart of makeUnitList for ZoneListbox. The two share font, row height, grid lines and
// scroll bars, so a change to the common look has to be made in both functions.
QWidget* makeZoneList(QWidget* parent)
{
    auto* list = new ListBox(parent);
    list->setColumns(7);
    // This text has spaces after its commas and the series list's has none, so setColumnWidths
    // must go on accepting both forms.
    list->setColumnWidths(QStringLiteral("25, 50, 50, *"));
    list->setDefaultRowHeight(kGraphListRowHeight);
    list->setVerticalGridLines(true);
    // Several zones can be selected together, so code that acts on the selection must not assume a
    // single row.
    list->setMultipleSelection(true);
    list->setDragReorder(true);
    list->setResizableColumns(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

// Puts a caption's end close to its field: YAxisStartLabel ends at 624 + 46 = 670 and
// YAxisStartField begins at 673. Both flags are needed, because an alignment set on a label
// replaces the default as a whole, vertical centring included.
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// A label whose frame reaches under the field beside it (as the layout
// gives it) leaves the clicks there to the field.
void clickThrough(QWidget* label)
{
    // StaticText2 runs from 52 to 147 while YAxisUnitsField begins at 132, an overlap of 15
    // pixels. The label comes later in the table, so it lies on top and would swallow clicks on
    // the field's left end. StaticText7 overlaps its menu by 8 pixels and StaticText3 its field by
    // 2.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

// Order is part of the data: a parent stands before its children, as TabPanel1 before GroupBox3
// and GroupBox3 before its fields, and of two overlapping siblings the later one lies on top. As
// coordinates are the window's, moving a group box means moving each control inside it by the same
// amount. The page names are file-level strings set up at program start, so this must not be
// called from another file's static initialiser.
const ui::ControlTable& GraphSetupWindow::Controls()
{
    // Step 1 (Canvas1 to RemoveZoneButton) then step 2 (ZoneListbox to
    // GroupBox1); the two timers of step 1 are no widgets and are made by
    // the window itself.
    static const ui::ControlTable table{
        // ---- preview and tab panel ----
        {.name = "Canvas1",
         .kind = ControlKind::Custom,
         .geometry = {20, 14, 850, 377},
         .tabIndex = 15,
         .make = makeCanvas},
        {.name = "TabPanel1",
         .kind = ControlKind::TabPanel,
         .geometry = {20, 403, 851, 219},
         .tabIndex = 24,
         .items = {QStringLiteral("Layout"), QStringLiteral("Units"), QStringLiteral("Zones")}},

        // ---- axis and legend group ----
        {.name = "GroupBox3",
         .kind = ControlKind::GroupBox,
         .parent = kLayoutPage,
         .geometry = {455, 441, 404, 103},
         .tabIndex = 1},
        {.name = "AutoscaleSecondaryCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {464, 472, 130, 20},
         .text = "Autoscale Secondary",
         .tabIndex = 5,
         .fontPixels = kSmall,
         .checked = true},
        {.name = "YAxisEndLabel",
         .kind = ControlKind::Label,
         .parent = "GroupBox3",
         .geometry = {734, 447, 60, 20},
         .text = "End:",
         .enabled = false,
         .tabIndex = 6,
         .fontPixels = kSmall,
         .alignment = kRight},
        {.name = "YAxisStartLabel",
         .kind = ControlKind::Label,
         .parent = "GroupBox3",
         .geometry = {624, 447, 46, 20},
         .text = "Start:",
         .enabled = false,
         .tabIndex = 7,
         .fontPixels = kSmall,
         .alignment = kRight},
        {.name = "AutoscaleCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {464, 446, 130, 20},
         .text = "Autoscale Primary",
         .tabIndex = 8,
         .fontPixels = kSmall,
         .checked = true},
        {.name = "YAxisEndLabel1",
         .kind = ControlKind::Label,
         .parent = "GroupBox3",
         .geometry = {735, 472, 60, 20},
         .text = "End:",
         .enabled = false,
         .tabIndex = 9,
         .fontPixels = kSmall,
         .alignment = kRight},
        {.name = "YAxisStartLabel1",
         .kind = ControlKind::Label,
         .parent = "GroupBox3",
         .geometry = {624, 473, 46, 20},
         .text = "Start:",
         .enabled = false,
         .tabIndex = 10,
         .fontPixels = kSmall,
         .alignment = kRight},
        {.name = "AutosizeBinaryLabelsCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {464, 497, 160, 20},
         .text = "Autosize Binary Labels",
         .tabIndex = 11,
         .fontPixels = kSmall,
         .checked = true},
        {.name = "YAxisStartLabel2",
         .kind = ControlKind::Label,
         .parent = "GroupBox3",
         .geometry = {624, 498, 46, 20},
         .text = "Width:",
         .enabled = false,
         .tabIndex = 12,
         .fontPixels = kSmall,
         .alignment = kRight},
        {.name = "DrawLegendCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox3",
         .geometry = {464, 521, 160, 20},
         .text = "Draw Legend",
         .tabIndex = 13,
         .fontPixels = kSmall,
         .checked = true},
        {.name = "BinaryLabelsWidthField",
         .kind = ControlKind::TextField,
         .parent = "GroupBox3",
         .geometry = {673, 498, 49, 22},
         .enabled = false,
         .tabIndex = 4,
         .fontPixels = kSmall},
        {.name = "YAxisEndField1",
         .kind = ControlKind::TextField,
         .parent = "GroupBox3",
         .geometry = {798, 472, 50, 22},
         .enabled = false,
         .tabIndex = 3,
         .fontPixels = kSmall},
        {.name = "YAxisStartField1",
         .kind = ControlKind::TextField,
         .parent = "GroupBox3",
         .geometry = {673, 472, 50, 22},
         .enabled = false,
         .tabIndex = 2,
         .fontPixels = kSmall},
        {.name = "YAxisEndField",
         .kind = ControlKind::TextField,
         .parent = "GroupBox3",
         .geometry = {798, 446, 50, 22},
         .enabled = false,
         .tabIndex = 1,
         .fontPixels = kSmall},
        {.name = "YAxisStartField",
         .kind = ControlKind::TextField,
         .parent = "GroupBox3",
         .geometry = {673, 446, 50, 22},
         .enabled = false,
         .tabIndex = 0,
         .fontPixels = kSmall},

        // ---- image file group ----
        {.name = "GroupBox4",
         .kind = ControlKind::GroupBox,
         .parent = kLayoutPage,
         .geometry = {455, 551, 404, 55},
         .tabIndex = 2},
        {.name = "ImagePathText",
         .kind = ControlKind::Label,
         .parent = "GroupBox4",
         .geometry = {616, 558, 236, 20},
         .text = kNoFileText,
         .tabIndex = 1,
         .fontPixels = kSmall},
        {.name = "SaveAsText",
         .kind = ControlKind::Label,
         .parent = "GroupBox4",
         .geometry = {631, 580, 49, 20},
         .text = "save as:",
         .tabIndex = 2,
         .fontPixels = kSmall},
        {.name = "SaveAsPopup",
         .kind = ControlKind::PopupMenu,
         .parent = "GroupBox4",
         .geometry = {678, 579, 80, 20},
         .tabIndex = 3,
         .fontPixels = kSmall,
         .items = {QStringLiteral("png"), QStringLiteral("jpeg")}},
        {.name = "SelectFileButton",
         .kind = ControlKind::BevelButton,
         .parent = "GroupBox4",
         .geometry = {770, 579, 85, 22},
         .text = "Select File",
         .enabled = false,
         .tabIndex = 4,
         .fontPixels = kSmall,
         .setup = bevelSetup},
        {.name = "SaveFileCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox4",
         .geometry = {463, 559, 148, 20},
         .text = "Keep image updated at:",
         .tabIndex = 1,
         .fontPixels = kSmall},
        {.name = "AppendDateCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = "GroupBox4",
         .geometry = {463, 581, 163, 20},
         .text = "Append Date to Filename",
         .tabIndex = 1,
         .fontPixels = kSmall},

        // ---- series list and its buttons, zone remove button ----
        {.name = "UnitListbox",
         .kind = ControlKind::Custom,
         .parent = kGraphUnitsPage,
         .geometry = {82, 441, 761, 161},
         .tabIndex = 0,
         .fontPixels = kListFont,
         .make = makeUnitList},
        {.name = "RemoveUnitButton",
         .kind = ControlKind::BevelButton,
         .parent = kGraphUnitsPage,
         .geometry = {40, 466, 30, 26},
         .text = "-",
         .enabled = false,
         .tabIndex = 1,
         .fontPixels = kBevelCaptionFont,
         .bold = true,
         .setup = bevelSetup},
        {.name = "AddUnitbutton",
         .kind = ControlKind::Custom,
         .parent = kGraphUnitsPage,
         .geometry = {40, 441, 30, 26},
         .text = "+",
         .tabIndex = 2,
         .fontPixels = kBevelCaptionFont,
         .bold = true,
         .make = makePlusMenuButton,
         .setup = bevelSetup},
        {.name = "RemoveZoneButton",
         .kind = ControlKind::BevelButton,
         .parent = kZonesPage,
         .geometry = {131, 466, 30, 26},
         .text = "-",
         .enabled = false,
         .tabIndex = 0,
         .fontPixels = kBevelCaptionFont,
         .bold = true,
         .setup = bevelSetup},

        // ---- step 2: zone list and buttons ----
        {.name = "ZoneListbox",
         .kind = ControlKind::Custom,
         .parent = kZonesPage,
         .geometry = {169, 441, 590, 154},
         .tabIndex = 1,
         .fontPixels = kListFont,
         .make = makeZoneList},
        {.name = "AddZoneButton1",
         .kind = ControlKind::BevelButton,
         .parent = kZonesPage,
         .geometry = {131, 441, 30, 26},
         .text = "+",
         .tabIndex = 2,
         .fontPixels = kBevelCaptionFont,
         .bold = true,
         .setup = bevelSetup},
        {.name = "AddSpecialButton",
         .kind = ControlKind::Custom,
         .parent = kZonesPage,
         .geometry = {131, 569, 30, 26},
         .text = "+",
         .tabIndex = 3,
         .fontPixels = kBevelCaptionFont,
         .bold = true,
         .toolTip = "Select from a list of special zones",
         .make = makePlusMenuButton,
         .setup = bevelSetup},

        // ---- step 2: Layout page rows ----
        {.name = "DrawVertLinesCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = kLayoutPage,
         .geometry = {311, 594, 132, 20},
         .text = "Draw Vertical Index",
         .tabIndex = 3,
         .fontPixels = kSmall,
         .checked = true},
        {.name = "DrawHorizLinesCheckbox",
         .kind = ControlKind::CheckBox,
         .parent = kLayoutPage,
         .geometry = {132, 594, 147, 20},
         .text = "Draw Horizontal Index",
         .tabIndex = 4,
         .fontPixels = kSmall,
         .checked = true},
        {.name = "YAxisUnitsField1",
         .kind = ControlKind::TextField,
         .parent = kLayoutPage,
         .geometry = {341, 533, 100, 22},
         .tabIndex = 5,
         .fontPixels = kSmall},
        {.name = "StaticText3",
         .kind = ControlKind::Label,
         .parent = kLayoutPage,
         .geometry = {236, 534, 107, 20},
         .text = "Secondary Units:",
         .tabIndex = 6,
         .fontPixels = kSmall,
         .setup = clickThrough},
        {.name = "YAxisUnitsField",
         .kind = ControlKind::TextField,
         .parent = kLayoutPage,
         .geometry = {132, 534, 96, 22},
         .tabIndex = 7,
         .fontPixels = kSmall},
        {.name = "StaticText2",
         .kind = ControlKind::Label,
         .parent = kLayoutPage,
         .geometry = {52, 535, 95, 20},
         .text = "Primary Units:",
         .tabIndex = 8,
         .fontPixels = kSmall,
         .setup = clickThrough},
        {.name = "StaticText4",
         .kind = ControlKind::Label,
         .parent = kLayoutPage,
         .geometry = {52, 499, 55, 20},
         .text = "Height:",
         .tabIndex = 9,
         .fontPixels = kSmall},
        {.name = "HeightPopup",
         .kind = ControlKind::PopupMenu,
         .parent = kLayoutPage,
         .geometry = {132, 498, 96, 20},
         .tabIndex = 10,
         .fontPixels = kSmall,
         .items = {QStringLiteral("Tall"), QStringLiteral("Short")},
         .value = 1},
        {.name = "StaticText5",
         .kind = ControlKind::Label,
         .parent = kLayoutPage,
         .geometry = {276, 499, 47, 20},
         .text = "Width:",
         .tabIndex = 11,
         .fontPixels = kSmall,
         .alignment = kRight},
        {.name = "WidthPopup",
         .kind = ControlKind::PopupMenu,
         .parent = kLayoutPage,
         .geometry = {341, 498, 95, 20},
         .tabIndex = 12,
         .fontPixels = kSmall,
         .items = {QStringLiteral("Extended"), QStringLiteral("Long"), QStringLiteral("Medium"),
                   QStringLiteral("Compressed")},
         .value = 1},
        {.name = "TimeFrameDate",
         .kind = ControlKind::DatePicker,
         .parent = kLayoutPage,
         .geometry = {316, 461, 125, 24},
         .tabIndex = 13,
         .fontPixels = kSmall,
         .setup = showToday},
        {.name = "TimeFramePopup",
         .kind = ControlKind::PopupMenu,
         .parent = kLayoutPage,
         .geometry = {132, 465, 172, 20},
         .tabIndex = 14,
         .fontPixels = kSmall,
         .items = {QStringLiteral("Rolling 24 Hours"), QStringLiteral("24 hours for a Specific Date"),
                   QStringLiteral("Rolling Last Hour")}},
        {.name = "StaticText7",
         .kind = ControlKind::Label,
         .parent = kLayoutPage,
         .geometry = {52, 465, 88, 20},
         .text = "Time Frame:",
         .tabIndex = 15,
         .fontPixels = kSmall,
         .setup = clickThrough},
        {.name = "NameField",
         .kind = ControlKind::TextField,
         .parent = kLayoutPage,
         .geometry = {132, 436, 309, 22},
         .tabIndex = 16,
         .fontPixels = kSmall},
        {.name = "StaticText1",
         .kind = ControlKind::Label,
         .parent = kLayoutPage,
         .geometry = {52, 437, 43, 20},
         .text = "Title:",
         .tabIndex = 17,
         .fontPixels = kSmall},
        {.name = "Label1",
         .kind = ControlKind::Label,
         .parent = kLayoutPage,
         .geometry = {52, 567, 43, 20},
         .text = "Font:",
         .tabIndex = 18,
         .fontPixels = kSmall},
        // The system's own size, unlike the rows around it.
        {.name = "FontPopup",
         .kind = ControlKind::PopupMenu,
         .parent = kLayoutPage,
         .geometry = {132, 569, 309, 20},
         .tabIndex = 19},
        // Lies below the window's bottom edge: never seen.
        {.name = "GroupBox1", .kind = ControlKind::GroupBox, .geometry = {50, 657, 409, 165}},
    };
    // Built at the first call and shared by later ones. The starting states must agree with the
    // check box handlers: the autoscale and autosize boxes start checked, so their fields start
    // disabled, just as enableWhenOff would leave them. Changing one without the other would show
    // a wrong state until the handler first runs.
    return table;
}
