// The preferences window under the offscreen platform: every control against
// its preferences key, Save and Cancel, the restart notice, the values the
// controls refuse, a save that fails, the debug switch, the database folder
// choices (a copy to another volume under its real progress sheet
// included), the keyboard (Return, Escape and the focus order) and the
// Preferences menu command. With VEMO_SAMPLES set, pictures of the window.

#include "core/App.h"
#include "core/CXML.h"
#include "core/DatabaseLocationFormat.h"
#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphingModule.h"
#include "platform/FileOps.h"
#include "platform/OSInfo.h"
#include "store/IndexSupport.h"
#include "store/diskCache.h"
#include "store/metadata.h"
#include "store/relocation/DatabaseRelocation.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "ui/common/ControlTable.h"
#include "ui/common/SegmentedControl.h"
#include "ui/maintenance/copyDatabaseStatusWindow.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/MenuBar1.h"
#include "ui/preferences/Preferences.h"
#include "ui/preferences/PreferencesStartup.h"

#include <functional>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

// Gives an empty array for a file that cannot be opened, so a missing file and an empty one look
// the same. The callers compare the result with a path or its encoded text, and either case fails
// that comparison.
QByteArray readAllBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every picture gets the preferences_ prefix, so the name "default" becomes
// preferences_default.png. Nothing is written unless a samples folder is named, and the result of
// the save is not checked, so a picture never decides whether a test passes.
void sample(QWidget* window, const QString& name)
{
    const QString folder = samplesFolder();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(folder + QStringLiteral("/preferences_") + name + QStringLiteral(".png"));
}

// Each test gets one program state, shared by catalogue and app, a fake set of services and a
// window slot. A test sets the stored preferences or the live cache, calls open(), works the
// controls, then looks at the file, the prompts or the state. Members are destroyed in reverse
// order of declaration, and the window refers to most of them, so TearDown deletes the windows
// while all of them still exist.
class PreferencesWindowTest : public ::testing::Test {
protected:
    // Before the window, which holds them.
    IndexSupport catalogue;
    MenuBar1 bar;

    // Starts from an empty preferences document and no preferences file. The empty document makes
    // the controls show their defaults, and the absent file lets a test tell by Exists() whether
    // anything was written.
    void SetUp() override
    {
        QDir().mkpath(home.root() + QStringLiteral("/db"));
        // A fixed list keeps the popup's rows independent of the fonts on the machine. The tests
        // count on this order: row 2 is Courier, and Helvetica, the default font, is present.
        app.state.fontList = {QStringLiteral("Helvetica"), QStringLiteral("Verdana"), QStringLiteral("Courier")};
        // Set before PrefFolder, which is derived from it two lines further down.
        catalogue.state().gDatabaseFolder = FolderItem(home.root() + QStringLiteral("/db"));
        app.state.PrefRoot = std::make_shared<CXML>();
        app.state.PrefFolder = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Preferences"));
        catalogue.ResetCatalogue();
    }
    void TearDown() override
    {
        // Every preferences window of the test goes before the objects it
        // holds, a closed one still waiting for its deferred deletion too:
        // its refresh timer would otherwise read this test's cache later.
        QList<QPointer<Preferences>> windows;
        // The windows are collected first and deleted afterwards. Should deleting one take another
        // with it, the QPointer of the other turns null, and deleting null does nothing.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* preferences = dynamic_cast<Preferences*>(widget))
                windows.push_back(preferences);
        for (const QPointer<Preferences>& preferences : windows)
            delete preferences.data();
    }

    // Instance fills the fixture's window pointer and hands back the window already there while
    // one is open, so a test that needs freshly read values must close or delete the previous
    // window first. The App comes from windowApp, which a test may point elsewhere before calling.
    Preferences* open()
    {
        Preferences::Instance(window, *windowApp, services.services, store(), bar)->show();
        return window;
    }
    // The preferences as the file holds them.
    std::shared_ptr<CXML> savedFile() const
    {
        // Reads the file into a document of its own, apart from PrefRoot, so a value that was
        // changed only in memory does not show up. The result of the load is not checked; the
        // tests notice a missing value by passing a fallback that differs from the one they
        // expect.
        auto doc = std::make_shared<CXML>();
        doc->loadFromFile(app.state.PrefFolder);
        return doc;
    }
    // Turns the event loop first, so that a closed window can be deleted. Both outcomes count as
    // closed: the QPointer has gone null, or the window still exists but is hidden.
    bool closed()
    {
        spinEventLoop(10);
        return !window || !window->isVisible();
    }
    // The window opened and made the active one, as a user would find it.
    Preferences* openActive()
    {
        // Keyboard tests need this instead of open(): QApplication::focusWidget() is null while no
        // window of the program is active. The check is an EXPECT because an ASSERT cannot be used
        // in a function that returns a value.
        Preferences* w = open();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    // A key pressed the way the platform delivers it: to the window's focus
    // widget, through its shortcuts and the dialog's default button.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the native window handle, which exists only once the window has been
        // shown. Sending it straight to a widget would pass by the focus and shortcut handling.
        // The key may close the window, so the pointer is not used again after the event loop has
        // turned.
        QTest::keyClick(window->windowHandle(), key, modifiers);
        spinEventLoop(1);
    }
    // The control that has the focus, by name; a segment of the location
    // commands as "SegmentedControl1.<n>".
    QString focused() const
    {
        // Null when no window is active or nothing in it has the focus; the text "(none)" then
        // shows up in the failure message.
        QWidget* widget = QApplication::focusWidget();
        if (!widget)
            return QStringLiteral("(none)");
        const QString name = widget->objectName();
        // The prefix "segment" has 7 letters, so mid(7) leaves the number: segment2 inside
        // SegmentedControl1 becomes "SegmentedControl1.2".
        if (name.startsWith(QLatin1String("segment")) && widget->parentWidget())
            return widget->parentWidget()->objectName() + QLatin1Char('.') + name.mid(7);
        return name;
    }
    // Presses Tab until `name` has the focus (at most once round the window).
    void tabTo(const QString& name)
    {
        // The bound ends the loop when the name is never reached. The longest tab round listed in
        // the focus order test has 16 stops, so 30 presses pass each of them at least once.
        for (int i = 0; i < 30 && focused() != name; ++i)
            press(Qt::Key_Tab);
        // A failure here returns from this helper only; the calling test goes on with the focus
        // wherever it stopped.
        ASSERT_EQ(focused(), name);
    }

    // Holds the folders the tests work in: root() is the parent of the databases and of the chosen
    // folders, and data() is where the default database location lies.
    ScopedUserFolders home;
    testsupport::FakeServices services;
    // Built from the clock in services and from the catalogue, so both have to be declared above
    // it.
    metadata metaUnits{services.clock, catalogue};
    StoreModules store() { return {metaUnits, catalogue, catalogue.cache()}; }
    // The catalogue's state, one state as in the program.
    App app{App::Parts{}, catalogue.state()};
    // The App whose record of a custom database path the next window keeps.
    App* windowApp = &app;
    // The same object the window asks through services, so an answer queued here is the one the
    // window gets, and asked lists what it showed, in order.
    ScriptedPrompts& prompts = services.prompts;
    // The test's window, kept here as the Preferences command keeps its own.
    QPointer<Preferences> window;
};

// One row per setting the window edits: how a test sets the stored value,
// how it reads what the control shows, how it edits the control, and what
// Save then stores.
struct SettingRow {
    // Also the trace name that tells which row failed.
    const char* key;
    std::function<void(CXML&)> store;            // a stored value other than the default
    std::function<QString(Preferences&)> shown;  // what the control shows
    QString shownWhenAbsent;
    QString shownWhenStored;
    std::function<void(Preferences&)> edit;
    std::function<QString(const CXML&)> saved;  // what the file holds after Save
    QString savedAfterEdit;
};

// Turns a check box state into text, so that check boxes fit the same QString columns as the text
// fields and the popup.
QString yesNo(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The functions in a row take the window or document as an argument and capture no fixture object,
// so the table can be built before any window exists and each row can be used with several
// windows.
std::vector<SettingRow> settingRows()
{
    // Builds a check box row from the key, its default and the accessor of the box. The stored
    // value is the opposite of the default, so it can be told from an absent key. For
    // DrawBuildTimes, off by default, an absent key shows "off", a stored true shows "on", and
    // clicking the box over from its default saves "on".
    auto boolRow = [](const char* key, bool defaultOn, QCheckBox* (Preferences::*box)() const) {
        const QString k = QString::fromLatin1(key);
        return SettingRow{key,
                          [k, defaultOn](CXML& d) { d.SetBooleanValue(k, !defaultOn); },
                          [box](Preferences& w) { return yesNo((w.*box)()->isChecked()); },
                          yesNo(defaultOn),
                          yesNo(!defaultOn),
                          [box](Preferences& w) { (w.*box)()->setChecked(!(w.*box)()->isChecked()); },
                          [k](const CXML& d) { return yesNo(d.getBooleanValue(k, false)); },
                          yesNo(!defaultOn)};
    };
    // The font row depends on the list from SetUp: index 2 is Courier, and the stored "verdana"
    // has to select the row "Verdana" although the letter case differs. The defaults expected for
    // an absent key are spelled out here, so changing a default in the window means changing its
    // row too.
    return {
        boolRow("PerformNightlyValidation", true, &Preferences::NightlyDatabaseCheckbox),
        boolRow("DrawBuildTimes", false, &Preferences::DrawTimeCheckbox),
        boolRow("retina", true, &Preferences::RetinaCheckbox),
        {"QSAddress", [](CXML& d) { d.SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("host.lan")); },
         [](Preferences& w) { return w.AddressField()->text(); }, QStringLiteral("127.0.0.1"),
         QStringLiteral("host.lan"), [](Preferences& w) { w.AddressField()->setText(QStringLiteral("10.0.0.9")); },
         [](const CXML& d) { return d.GetStringValue(QStringLiteral("QSAddress")); }, QStringLiteral("10.0.0.9")},
        {"QSPort", [](CXML& d) { d.SetIntegervalue(QStringLiteral("QSPort"), 20300); },
         [](Preferences& w) { return w.PortField()->text(); }, QStringLiteral("52301"), QStringLiteral("20300"),
         [](Preferences& w) { w.PortField()->setText(QStringLiteral("52302")); },
         [](const CXML& d) { return QString::number(d.GetIntegerValue(QStringLiteral("QSPort"), 0)); },
         QStringLiteral("52302")},
        {"font", [](CXML& d) { d.SetStringValue(QStringLiteral("font"), QStringLiteral("verdana")); },
         [](Preferences& w) { return w.DefaultFontPopup()->currentText(); }, QStringLiteral("Helvetica"),
         QStringLiteral("Verdana"), [](Preferences& w) { w.DefaultFontPopup()->setCurrentIndex(2); },
         [](const CXML& d) { return d.GetStringValue(QStringLiteral("font")); }, QStringLiteral("Courier")},
    };
}

// Each row runs twice. Without a stored value the control must show the default, and an edit
// followed by Save must reach the file; with a stored value the control must show that value, and
// Cancel closes the window.
TEST_F(PreferencesWindowTest, EveryControlShowsItsKeyAndSaveStoresIt)
{
    for (const SettingRow& row : settingRows()) {
        SCOPED_TRACE(row.key);
        for (bool stored : {false, true}) {
            // A new document for each pass, since the Save of the pass before has put its edit
            // into the old one. The file left by that Save does no harm: the window reads the
            // document in memory.
            app.state.PrefRoot = std::make_shared<CXML>();
            if (stored)
                row.store(*app.state.PrefRoot);
            Preferences* w = open();
            EXPECT_EQ(row.shown(*w), stored ? row.shownWhenStored : row.shownWhenAbsent);
            if (!stored) {
                row.edit(*w);
                w->Savebutton()->click();
                EXPECT_TRUE(closed());
                // Compared with the file and not with PrefRoot, so an edit that Save kept in
                // memory only would fail.
                EXPECT_EQ(row.saved(*savedFile()), row.savedAfterEdit);
            } else {
                w->CancelButton()->click();
                EXPECT_TRUE(closed());
            }
        }
    }
}

TEST_F(PreferencesWindowTest, CacheControlsFollowTheLiveCacheAndSaveAppliesThem)
{
    // Set before the window opens, because these two controls take their first values from the
    // running cache and not from the preferences document, which is empty here.
    catalogue.cache().diskCacheEnabled = true;
    catalogue.cache().kChunkLimit = 800;
    Preferences* w = open();
    EXPECT_TRUE(w->DiskCacheEnabledCheckbox()->isChecked());
    EXPECT_EQ(w->CacheSizeSlider()->value(), 800);
    EXPECT_EQ(w->CacheSizeLabel()->text(), QStringLiteral("6.1 meg (800 nodes)"));
    // Moving the slider must redraw the label at once. Half the nodes read 3.1 meg against 6.1
    // because the text keeps one decimal: half of 6.1 is 3.05.
    w->CacheSizeSlider()->setValue(400);
    EXPECT_EQ(w->CacheSizeLabel()->text(), QStringLiteral("3.1 meg (400 nodes)"));
    EXPECT_EQ(catalogue.cache().kChunkLimit, 800) << "nothing applies before Save";
    w->DiskCacheEnabledCheckbox()->setChecked(false);
    w->Savebutton()->click();
    EXPECT_FALSE(catalogue.cache().diskCacheEnabled);
    EXPECT_EQ(catalogue.cache().kChunkLimit, 400);
    const auto file = savedFile();
    // The fallbacks, 0 here and true on the next line, are the opposite of what Save should have
    // stored, so a key missing from the file fails the check.
    EXPECT_EQ(file->GetIntegerValue(QStringLiteral("cacheNodeSize"), 0), 400);
    EXPECT_FALSE(file->getBooleanValue(QStringLiteral("enableCache"), true));
}

// Two values are pushed out of range in one Save: the cache limit through the live cache and the
// port through its field. A limit of 100 comes out as 200 and 90000 as 5000, the two ends of the
// slider's range; port 0 becomes 1 and 99999 becomes 65535. Text that is no number is refused
// altogether.
TEST_F(PreferencesWindowTest, OutOfRangeValuesAreClampedOrRefused)
{
    struct Case {
        qint64 liveLimit;
        QString port;
        qint64 savedLimit;
        qint64 savedPort;  // 0: refused, nothing saved
    };
    for (const Case& c : {Case{100, QStringLiteral("0"), 200, 1}, Case{90000, QStringLiteral("99999"), 5000, 65535},
                          Case{400, QStringLiteral("port"), 400, 0}}) {
        SCOPED_TRACE(c.port.toStdString());
        app.state.PrefRoot = std::make_shared<CXML>();
        // Removes the file of the previous case, so that its absence after a refused Save proves
        // that this Save wrote nothing.
        QFile::remove(app.state.PrefFolder.NativePath());
        // The limit has to be in place before the window opens, as the slider takes its value
        // then.
        catalogue.cache().kChunkLimit = c.liveLimit;
        Preferences* w = open();
        w->PortField()->setText(c.port);
        prompts.asked.clear();
        w->Savebutton()->click();
        if (c.savedPort == 0) {
            // A refused port keeps the window open with a single message and no file. Cancel then
            // closes the window, since the next case would otherwise be handed this one again.
            EXPECT_FALSE(closed());
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.asked[0].text, Preferences::kBadPort);
            EXPECT_FALSE(app.state.PrefFolder.Exists());
            w->CancelButton()->click();
            EXPECT_TRUE(closed());
            continue;
        }
        EXPECT_TRUE(closed());
        EXPECT_EQ(catalogue.cache().kChunkLimit, c.savedLimit);
        EXPECT_EQ(savedFile()->GetIntegerValue(QStringLiteral("QSPort"), 0), c.savedPort);
    }
}

// Separates numbers that were moved into the range, which bring a message, from numbers taken as
// typed, which do not. Both ends of the range, 1 and 65535, belong to the second kind.
TEST_F(PreferencesWindowTest, APortOutsideItsRangeIsStoredAtTheNearerEndAndTheUserIsTold)
{
    struct Case {
        QString typed;
        qint64 stored;
        bool told;
    };
    // 99999999999 does not fit in 32 bits and must still land at the upper end, neither wrapping
    // round nor being refused as text. Blanks around a number are accepted: " 20300 " is stored as
    // 20300 with no message.
    for (const Case& c : {Case{QStringLiteral("0"), 1, true}, Case{QStringLiteral("-20300"), 1, true},
                          Case{QStringLiteral("70000"), 65535, true}, Case{QStringLiteral("99999999999"), 65535, true},
                          Case{QStringLiteral("1"), 1, false}, Case{QStringLiteral("65535"), 65535, false},
                          Case{QStringLiteral(" 20300 "), 20300, false}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // Without a new document the second case would bring no restart notice: "0" and "-20300"
        // are both stored as 1, so the port would not have changed between them.
        app.state.PrefRoot = std::make_shared<CXML>();
        Preferences* w = open();
        w->PortField()->setText(c.typed);
        prompts.asked.clear();
        w->Savebutton()->click();
        EXPECT_TRUE(closed());
        EXPECT_EQ(savedFile()->GetIntegerValue(QStringLiteral("QSPort"), 0), c.stored);
        QStringList messages;
        for (const auto& question : prompts.asked)
            messages << question.text;
        // The restart notice first (the port changed from the default), then
        // what was stored in place of the typed number.
        QStringList expected{Preferences::kRestartNotice};
        // The message names the stored number and not the typed one: for 70000 it ends with "65535
        // was stored in its place."
        if (c.told)
            expected << QStringLiteral("The port must be a number from 1 to 65535: %1 was stored in its place.")
                            .arg(c.stored);
        // Comparing the whole list checks the order of the messages and that there are no others.
        EXPECT_EQ(messages, expected);
    }
}

// The notice depends on a comparison with the values in force when the window opened. The address
// is compared without regard to letter case, so LOCALHOST over a stored localhost counts as
// unchanged.
TEST_F(PreferencesWindowTest, RestartNoticeWhenTheAddressOrThePortChanged)
{
    struct Case {
        const char* what;
        QString address;
        QString port;
        bool notice;
    };
    for (const Case& c : {Case{"nothing", QStringLiteral("127.0.0.1"), QStringLiteral("52301"), false},
                          Case{"letter case only", QStringLiteral("LOCALHOST"), QStringLiteral("52301"), false},
                          Case{"address", QStringLiteral("10.1.1.1"), QStringLiteral("52301"), true},
                          Case{"port", QStringLiteral("127.0.0.1"), QStringLiteral("20300"), true}}) {
        SCOPED_TRACE(c.what);
        app.state.PrefRoot = std::make_shared<CXML>();
        // Only the address is stored; the port stays absent. Typing 52301 therefore equals the
        // default and must count as no change, although Save writes the key for the first time.
        app.state.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), c.address == QStringLiteral("LOCALHOST")
                                                                            ? QStringLiteral("localhost")
                                                                            : QStringLiteral("127.0.0.1"));
        Preferences* w = open();
        w->AddressField()->setText(c.address);
        w->PortField()->setText(c.port);
        prompts.asked.clear();
        w->Savebutton()->click();
        EXPECT_TRUE(closed());
        EXPECT_EQ(prompts.asked.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(prompts.asked[0].text, Preferences::kRestartNotice);
        }
    }
}

// A failed Save must show one message and leave the window open. Each case sets up its obstacle in
// fail(), and nothing is edited, so the failure comes from the writing alone.
TEST_F(PreferencesWindowTest, FailedSaveIsReportedAndTheWindowStaysOpen)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        // The database folder has gone: the file cannot be written.
        {"folder_gone",
         [&] { app.state.PrefFolder = FolderItem(home.root() + QStringLiteral("/gone/Preferences")); }},
        // An unreadable file that could not be kept aside: nothing is written.
        {"saves_blocked", [&] { app.state.preferencesSavesBlocked = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        // Runs after the prompts are cleared and before the window opens, so the window works with
        // the failing setup from the start.
        c.fail();
        Preferences* w = open();
        w->Savebutton()->click();
        EXPECT_FALSE(closed());
        ASSERT_EQ(prompts.asked.size(), 1u);
        // Only the beginning is compared, as the message may go on with the details of the
        // failure.
        EXPECT_TRUE(prompts.asked[0].text.startsWith(Preferences::kSaveFailed));
        w->CancelButton()->click();
        ASSERT_TRUE(closed());
        // The flag belongs to the state that all the cases share, and would otherwise block the
        // saves of whatever runs next.
        app.state.preferencesSavesBlocked = false;
    }
}

// The Debug switch is saved as it is set: a save that fails is told, and
// tried again with every change of the preferences (never while saves are
// blocked, which no retry would end).
TEST_F(PreferencesWindowTest, ADebugSwitchThatCannotBeSavedIsToldAndTriedAgain)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool retried;
    };
    // The two obstacles differ in what follows the message: with the folder gone a retry stays
    // pending, while blocked saves must leave none.
    const Case cases[] = {
        {"folder_gone", [&] { app.state.PrefFolder = FolderItem(home.root() + QStringLiteral("/gone/Preferences")); },
         true},
        {"saves_blocked", [&] { app.state.preferencesSavesBlocked = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        c.fail();
        // The window looks at the modifier keys while it is being opened, and the debug switch is
        // shown only if Alt is down then. Releasing the key straight afterwards shows that the
        // switch stays visible without it.
        services.keys.down = Qt::AltModifier;
        Preferences* w = open();
        services.keys.down = Qt::NoModifier;
        ASSERT_TRUE(w->showDebugMenuCheckbox()->isVisible());
        QTest::mouseClick(w->showDebugMenuCheckbox(), Qt::LeftButton, {}, w->showDebugMenuCheckbox()->rect().center());
        // The menu appears although the save has failed: the switch takes effect in the running
        // program first, and only its storing is in doubt.
        EXPECT_TRUE(bar.DebugMenuItem().visible());
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.asked[0].text.startsWith(Preferences::kSaveFailed));
        EXPECT_EQ(Globals::PreferencesSaveRetrying(app.state), c.retried);
        // Ends the pending retry, so that it cannot fire during the next case or after the test.
        Globals::StopPreferencesSaveRetry(app.state);
        w->CancelButton()->click();
        ASSERT_TRUE(closed());
        app.state.preferencesSavesBlocked = false;
        // The click left the menu visible and the preference true in memory. With the value still
        // true, the next window would open with the box checked, and the click there would switch
        // the menu off.
        bar.DebugMenuItem().setVisible(false);
        app.state.PrefRoot->SetBooleanValue(QStringLiteral("showDebugMenu"), false);
    }
}

// Apply and an ordinary edit are undone in different ways. Apply has already changed the document
// in memory, so Cancel must write the old font back; the check box was never copied into the
// document, so there is nothing to restore.
TEST_F(PreferencesWindowTest, CancelPutsBackAnAppliedFontAndDropsEdits)
{
    app.state.PrefRoot->SetStringValue(QStringLiteral("font"), QStringLiteral("Verdana"));
    Preferences* w = open();
    // Row 2 is Courier in the list from SetUp.
    w->DefaultFontPopup()->setCurrentIndex(2);
    w->ApplyFontButton()->click();
    EXPECT_EQ(app.state.PrefRoot->GetStringValue(QStringLiteral("font")), QStringLiteral("Courier"));
    EXPECT_FALSE(app.state.PrefFolder.Exists()) << "Apply does not write the file";
    w->RetinaCheckbox()->setChecked(false);
    w->CancelButton()->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(app.state.PrefRoot->GetStringValue(QStringLiteral("font")), QStringLiteral("Verdana"));
    // The key must be absent, not merely hold its default: an edit that was dropped leaves no
    // trace in the document.
    EXPECT_FALSE(app.state.PrefRoot->ObjectExists(QStringLiteral("retina")));
    // A new opening is a new window.
    Preferences* again = open();
    EXPECT_NE(again, w);
    // The new window starts from the font that Cancel restored and not from the Courier that was
    // applied in between.
    EXPECT_EQ(again->savedFontName(), QStringLiteral("Verdana"));
}

// The sample sentence shows the stored font when a row carries it (the
// stored text, whatever its letters), and stays in the system font when
// none does; the first installed font is no stand-in.
TEST_F(PreferencesWindowTest, TheFontSampleShowsTheStoredFontOrElseTheSystemFont)
{
    // Neither "Gone Sans" nor the default Helvetica is in this list, so the second case has no row
    // to fall back on.
    app.state.fontList = {QStringLiteral("Verdana"), QStringLiteral("Courier")};
    const struct {
        const char* stored;
        const char* sampleFamily;
    } cases[] = {
        {"courier", "courier"},
        {"Gone Sans", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        app.state.PrefRoot->SetStringValue(QStringLiteral("font"), QString::fromLatin1(c.stored));
        Preferences* w = open();
        const QFont sample = w->FontDemoLabel()->font();
        // QFont::family() returns the name that was asked for, not the font found for it. That is
        // why "courier" is expected back in the stored lower case, although the row says
        // "Courier".
        EXPECT_EQ(sample.family(), c.sampleFamily ? QString::fromLatin1(c.sampleFamily) : ui::ControlFont().family());
        EXPECT_EQ(sample.pixelSize(), ui::ControlFont().pixelSize());
        // Deleting the window empties the QPointer, so the next pass builds a window that reads
        // the newly stored font.
        delete window.data();
    }
}

// A stored font that is not installed is no reason to change it: a Save
// that only changed the port kept it, and so does Apply, until the user
// chooses a row. Typed, clicked and chosen as a user does.
TEST_F(PreferencesWindowTest, AStoredFontNotInstalledIsKeptUntilTheUserChoosesOne)
{
    app.state.fontList = {QStringLiteral("Verdana"), QStringLiteral("Courier")};
    app.state.PrefRoot->SetStringValue(QStringLiteral("font"), QStringLiteral("Gone Sans"));
    Preferences* w = openActive();
    QComboBox* popup = w->DefaultFontPopup();
    // With no row selected the popup shows its placeholder, which names the missing font and the
    // one drawn for it.
    EXPECT_EQ(popup->currentIndex(), -1) << "no installed font stands in for the stored one";
    // The substitute depends on the fonts of the machine, so the expected text asks QFontInfo
    // which family Qt really resolves the name to.
    EXPECT_EQ(popup->placeholderText().toStdString(),
              "Gone Sans (drawn as " +
                  OSInfo::FamilyName(QFontInfo(QFont(QStringLiteral("Gone Sans"))).family()).toStdString() + ')');
    sample(w, QStringLiteral("font_not_installed"));
    // Space presses the focused button. Return would not do here: it presses Save wherever the
    // focus is.
    w->ApplyFontButton()->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(app.state.PrefRoot->GetStringValue(QStringLiteral("font")), QStringLiteral("Gone Sans"));

    tabTo(QStringLiteral("PortField"));
    // Selects the port shown, so that the typed digits replace it and are not added to it.
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("52302"));
    prompts.asked.clear();
    QPushButton* save = w->Savebutton();
    // The click is sent to the window at the button's mapped position, so Qt itself finds the
    // widget under the mouse. A button that is covered or disabled would not react, as it would
    // not for a user.
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, save->mapTo(w, save->rect().center()));
    ASSERT_TRUE(closed());
    EXPECT_EQ(savedFile()->GetStringValue(QStringLiteral("QSPort")), QStringLiteral("52302"));
    EXPECT_EQ(savedFile()->GetStringValue(QStringLiteral("font")), QStringLiteral("Gone Sans"))
        << "a Save that did not touch the popup keeps the font";

    // Chosen with the keyboard, a row is stored.
    w = openActive();
    tabTo(QStringLiteral("DefaultFontPopup"));
    // No row is selected at this point, so one press of Down goes to the first, Verdana.
    press(Qt::Key_Down);
    EXPECT_EQ(w->DefaultFontPopup()->currentText(), QStringLiteral("Verdana"));
    EXPECT_EQ(w->FontDemoLabel()->font().family(), QStringLiteral("Verdana"));
    // Return saves while the popup has the focus, without the Save button being reached first.
    press(Qt::Key_Return);
    ASSERT_TRUE(closed());
    EXPECT_EQ(savedFile()->GetStringValue(QStringLiteral("font")), QStringLiteral("Verdana"));
}

// The default font, or a stored one, that is not installed shows with the
// family the graphs are drawn in instead; an installed one is its own.
TEST_F(PreferencesWindowTest, AFontNotInstalledSaysWhichFontIsDrawnInstead)
{
    app.state.fontList = OSInfo::InstalledFontFamilies();
    // An installed Helvetica would simply be the selected row, and the first case could not be
    // shown.
    if (app.state.fontList.contains(QStringLiteral("Helvetica"), Qt::CaseInsensitive))
        GTEST_SKIP() << "Helvetica is installed";
    // The first case tests the default, which applies only while no font is stored.
    ASSERT_FALSE(app.state.PrefRoot->ObjectExists(QStringLiteral("font")));
    const struct {
        const char* stored;  // none: the default
        QString shown;       // empty: the installed row is chosen
    } cases[] = {
        {nullptr, QStringLiteral("Helvetica (drawn as Nimbus Sans)")},
        {"Arial", QStringLiteral("Arial (drawn as Nimbus Sans)")},
        {"Nimbus Roman", QString()},
    };
    // The case without a stored font has to stay first: the others write the key into the
    // document, and nothing removes it between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "the default");
        if (c.stored)
            app.state.PrefRoot->SetStringValue(QStringLiteral("font"), QString::fromLatin1(c.stored));
        Preferences* w = openActive();
        QComboBox* popup = w->DefaultFontPopup();
        // The popup tells the two situations apart by its selection: an installed font is the
        // current row, while a missing one leaves the index at -1 and appears in the placeholder
        // only.
        if (c.shown.isEmpty()) {
            EXPECT_EQ(popup->currentText(), QString::fromLatin1(c.stored));
        } else {
            EXPECT_EQ(popup->currentIndex(), -1);
            EXPECT_EQ(popup->placeholderText().toStdString(), c.shown.toStdString());
            if (!c.stored)
                sample(w, QStringLiteral("font_default_not_installed"));
        }
        delete window.data();
    }
}

// The popup offers the installed families by the names users know, once
// each: no foundry tags ("C059 [UKWN]") and no repeats.
TEST_F(PreferencesWindowTest, TheFontPopupListsFamilyNamesOnce)
{
    app.state.fontList = OSInfo::InstalledFontFamilies();
    Preferences* w = open();
    QComboBox* popup = w->DefaultFontPopup();
    QStringList rows;
    for (int row = 0; row < popup->count(); ++row)
        rows << popup->itemText(row);
    ASSERT_FALSE(rows.isEmpty());
    // A set drops repeats, so equal sizes mean that no name occurs twice. The joined rows in the
    // message show which one does.
    EXPECT_EQ(rows.size(), QSet<QString>(rows.begin(), rows.end()).size()) << rows.join(u", ").toStdString();
    for (const QString& row : rows)
        EXPECT_FALSE(row.contains(QLatin1Char('['))) << row.toStdString();
    // Every family the font system tags with its foundries is offered
    // under its own name.
    for (QString tagged : QFontDatabase::families()) {
        // For "C059 [UKWN]" the tag starts at 4, and left(4) gives "C059". Searching from the end
        // finds the last bracket, should the name itself contain one.
        const qsizetype tag = tagged.lastIndexOf(QStringLiteral(" ["));
        // An untagged family gives -1 and is passed over; a 0 would leave an empty name.
        if (tag > 0) {
            EXPECT_TRUE(rows.contains(tagged.left(tag))) << tagged.toStdString();
        }
    }
    const QString folder = samplesFolder();
    if (!folder.isEmpty()) {
        // The open list of a combo box is a window of its own and would not appear in a picture of
        // the preferences window, so the window of its view is grabbed instead.
        popup->showPopup();
        QDir().mkpath(folder);
        popup->view()->window()->grab().save(folder + QStringLiteral("/preferences_font_popup.png"));
        popup->hidePopup();
    }
}

// Opens the window three times: without Alt, with Alt, and again without Alt once the switch has
// been stored. The switch acts and is saved the moment it is clicked, so neither Save nor Cancel
// has a say in it.
TEST_F(PreferencesWindowTest, DebugSwitchShowsTheMenuAndSavesAtOnce)
{
    ui::MenuItem& debugMenu = bar.DebugMenuItem();
    debugMenu.setVisible(false);
    Preferences* w = open();
    EXPECT_FALSE(w->showDebugMenuCheckbox()->isVisibleTo(w));
    // The window decides on the switch as it opens, so this one has to go before Alt can have an
    // effect.
    w->close();
    spinEventLoop(10);

    services.keys.down = Qt::AltModifier;
    w = open();
    EXPECT_TRUE(w->showDebugMenuCheckbox()->isVisible());
    EXPECT_FALSE(w->showDebugMenuCheckbox()->isChecked());
    sample(w, QStringLiteral("debug_switch"));
    w->showDebugMenuCheckbox()->click();
    EXPECT_TRUE(debugMenu.visible());
    // Read before Save or Cancel has been pressed: the click alone must have written the file.
    EXPECT_TRUE(savedFile()->getBooleanValue(QStringLiteral("showDebugMenu"), false));
    w->CancelButton()->click();
    EXPECT_TRUE(debugMenu.visible()) << "Cancel does not take back the switch";

    // Opening with the key on checks the box without acting on it.
    services.keys.down = Qt::NoModifier;
    // Hides the menu by hand while the stored preference stays on. If filling in the check box set
    // off its action, the menu would come back, and the last check of this test would fail.
    debugMenu.setVisible(false);
    spinEventLoop(10);
    w = open();
    EXPECT_TRUE(w->showDebugMenuCheckbox()->isChecked());
    EXPECT_FALSE(debugMenu.visible());
}

// This command only writes down the chosen folder. The location file, the App's record, the label
// and the radio button change, while the open database stays where it is.
TEST_F(PreferencesWindowTest, OpenExistingRecordsTheFolderForTheNextStartOnly)
{
    const QString chosen = home.root() + QStringLiteral("/elsewhere");
    QDir().mkpath(chosen);
    Preferences* w = open();
    // Queued before the click, because the folder question is asked and answered while the click
    // is being handled.
    prompts.answerFolder(chosen);
    w->SegmentedControl1()->segment(Preferences::OpenExisting)->click();
    EXPECT_EQ(QString::fromUtf8(readAllBytes(DatabaseRelocation::LocationFile().NativePath())), chosen);
    EXPECT_EQ(app.databaseLocationPath, chosen);
    EXPECT_EQ(w->CustomPathLabel()->text(), chosen);
    EXPECT_TRUE(w->CustomLocationButton()->isChecked());
    // The open database stays in use until the restart.
    EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), home.root() + QStringLiteral("/db"));
    // The folder question comes first and the message second; anything beyond these two would mean
    // that the command did more than record the choice.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Select database folder"));
    EXPECT_EQ(prompts.asked[1].text, Preferences::kNewDatabaseSelected);
    sample(w, QStringLiteral("custom_location"));
}

// Unlike opening an existing folder, this command takes the database along. It is moved to a Vemo
// folder under the chosen one and then back to the default place, with the location file present
// only in between.
TEST_F(PreferencesWindowTest, SelectNewLocationMovesTheDatabaseAndDefaultBringsItBack)
{
    // Writes the preferences file, so that the database folder has a file whose arrival can be
    // checked after each move.
    Globals::SavePreferences(app.state);
    const QString parent = home.root() + QStringLiteral("/chosen");
    QDir().mkpath(parent);
    Preferences* w = open();
    prompts.answerFolder(parent);
    w->SegmentedControl1()->segment(Preferences::SelectNewLocation)->click();
    // The user picks the parent; the command adds the Vemo folder itself.
    const QString moved = parent + QStringLiteral("/Vemo");
    EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), moved);
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/Preferences")));
    EXPECT_EQ(QString::fromUtf8(readAllBytes(DatabaseRelocation::LocationFile().NativePath())), moved);
    EXPECT_EQ(w->CustomPathLabel()->text(), moved);
    EXPECT_TRUE(w->CustomLocationButton()->isChecked());
    EXPECT_EQ(prompts.asked.back().text, DatabaseRelocation::kMoved);

    // Back to the default folder: the location file goes only after the move.
    w->DefaultLocationButton()->click();
    const QString defaultFolder = home.data() + QStringLiteral("/Vemo");
    EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), defaultFolder);
    EXPECT_TRUE(QFileInfo::exists(defaultFolder + QStringLiteral("/Preferences")));
    // Without this file the default folder applies, so its removal is part of going back. The
    // empty label and the empty record further down must agree with it.
    EXPECT_FALSE(DatabaseRelocation::LocationFile().Exists());
    EXPECT_EQ(w->CustomPathLabel()->text(), Preferences::kNoPath);
    EXPECT_TRUE(app.databaseLocationPath.isEmpty());
}

// Follows a path with special characters the whole way round: chosen in the window, encoded into
// the location file, decoded by a second App as it starts, and shown again by a window that
// belongs to that App.
TEST_F(PreferencesWindowTest, LocationFileHoldsTheEscapedPathThatTheNextStartOpens)
{
    struct Case {
        const char* what;
        Preferences::Segment segment;
        QString folderName;
    };
    // The names cover quotes, an apostrophe and blanks, then a backslash, an accented letter and a
    // dollar sign, then parentheses and Japanese characters, which lie outside Latin-1.
    const Case cases[] = {
        {"open existing", Preferences::OpenExisting, QStringLiteral("Ann's \"Vemo\" data")},
        {"open existing", Preferences::OpenExisting, QStringLiteral("back\\slash caf\u00e9 $HOME")},
        {"select new location", Preferences::SelectNewLocation, QStringLiteral("My Disk (2) \u65e5\u672c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.folderName.toStdString());
        // Put back in every pass, since the preceding pass changed the folder in the shared state:
        // the second App finds its folder through that same state.
        catalogue.state().gDatabaseFolder = FolderItem(home.root() + QStringLiteral("/db"));
        app.state.PrefFolder = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Preferences"));
        Globals::SavePreferences(app.state);
        const QString chosen = home.root() + QLatin1Char('/') + c.folderName;
        ASSERT_TRUE(QDir().mkpath(chosen));
        // A new location gets the Vemo folder added below the chosen one, while an existing
        // database is the chosen folder itself.
        const QString folder = c.segment == Preferences::SelectNewLocation ? chosen + QStringLiteral("/Vemo") : chosen;
        Preferences* w = open();
        prompts.answerFolder(chosen);
        w->SegmentedControl1()->segment(c.segment)->click();
        const QString text = QString::fromUtf8(readAllBytes(DatabaseRelocation::LocationFile().NativePath()));
        EXPECT_EQ(text, DatabaseLocationFormat::Encode(folder));
        // Makes sure that the case does contain something to escape; for a plain path the check
        // before it would hold even if nothing were encoded.
        EXPECT_NE(text, folder) << "special characters are escaped";
        EXPECT_EQ(w->CustomPathLabel()->text(), text);
        EXPECT_EQ(app.databaseLocationPath, text);
        if (c.segment == Preferences::SelectNewLocation)
            sample(w, QStringLiteral("escaped_location"));
        w->CancelButton()->click();
        EXPECT_TRUE(closed());

        // The next start opens that folder, and the window shows the same text.
        // It shares this program's preferences, which its window shows.
        App next(App::Parts{}, app.state);
        // Reads the location file that was just written, as a start of the program does. The
        // folder must come back decoded, while the record keeps the encoded text.
        next.FindDatabaseFolder();
        EXPECT_EQ(next.state.gDatabaseFolder.NativePath(), folder);
        EXPECT_EQ(next.databaseLocationPath, text);
        // Makes open() build the window for the second App. It is set back further down, before
        // next goes out of scope at the end of the pass, or the pointer would be left dangling.
        windowApp = &next;
        EXPECT_EQ(open()->CustomPathLabel()->text(), text);
        window->CancelButton()->click();
        EXPECT_TRUE(closed());
        windowApp = &app;
        // The move took the db folder away, so it is renamed back for any case that follows. This
        // has to happen before the next step deletes the chosen folder with everything in it.
        if (c.segment == Preferences::SelectNewLocation)
            QDir(folder).rename(folder, home.root() + QStringLiteral("/db"));
        QDir(chosen).removeRecursively();
        // The file and the App's record have to go together; either one left behind would make the
        // next pass begin with a custom location.
        DatabaseRelocation::DeleteLocationFile();
        app.databaseLocationPath.clear();
    }
}

// Copies go to a tmpfs, another volume than the home folder, under the
// relocation's real progress sheet.
TEST_F(PreferencesWindowTest, CopySheetClosesAfterEveryCopyAndTheWindowTakesClicksAgain)
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    struct Case {
        const char* what;
        int failingUnit;  // 0: none
        bool cancel;
        QString message;  // the relocation's last message; empty: none
        bool moved;
    };
    const Case cases[] = {
        {"complete", 0, false, DatabaseRelocation::kCopied, true},
        {"a unit's copy fails", 2, false, DatabaseRelocation::kCopyFailed, false},
        {"cancelled", 0, true, QString(), false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each round, copied1 to copied3, so that no round meets the files of an
        // earlier one.
        const QString database = home.root() + QStringLiteral("/copied%1").arg(++round);
        ASSERT_TRUE(QDir().mkpath(database));
        QTemporaryDir other(QStringLiteral("/dev/shm/vemo-preferences-XXXXXX"));
        ASSERT_TRUE(other.isValid());
        // On the same volume there would be no copy to another volume and so no sheet to observe.
        // The test is skipped then, as it is when the tmpfs cannot be written.
        if (FileOps::VolumeId(FolderItem(other.path())) == FileOps::VolumeId(FolderItem(database)))
            GTEST_SKIP() << "/dev/shm is on the same volume here";

        catalogue.state().gDatabaseFolder = FolderItem(database);
        app.state.PrefFolder = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Preferences"));
        Globals::SavePreferences(app.state);
        catalogue.ResetCatalogue();
        // The index files have to point into this round's folder as well, since a save of the
        // catalogue writes to them and not to a path worked out from the database folder.
        catalogue.gIndexFile = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Unit Index.Vemoi"));
        catalogue.gReapIndexFile = catalogue.state().gDatabaseFolder.Child(QStringLiteral("Reap Index.Vemoi"));
        // Two units of 900 records each. The ids 21 and 22 match failingUnit, which is added to
        // 20: the value 2 picks the unit with id 22, so the first unit can be copied before the
        // second one fails.
        for (double id : {21.0, 22.0}) {
            const auto records = storetest::ascending(900);
            storetest::writeAll(database + QLatin1Char('/') + cDatabase::DataFileName(id),
                                storetest::encodeRecords(records));
            // The index is computed from the same records, so that the two files of a unit agree
            // when it is loaded.
            storetest::writeAll(database + QLatin1Char('/') + cDatabase::IndexFileName(id),
                                storetest::encodeIndex(storetest::indexFor(records)));
            auto unit = std::make_shared<cDatabase>();
            unit->UniqueID = id;
            unit->name = QStringLiteral("Unit %1").arg(id);
            // Comes after UniqueID is set, because the names of a unit's files are derived from
            // its id.
            unit->loadFromFolder(catalogue.state().gDatabaseFolder);
            // Its copy writes through the test's file layer.
            unit->fileLayer = &services.files;
            // A unit has to be entered in both indexes, by id and by name, and the name goes
            // through NameKey to have the form that index uses.
            catalogue.gUnitIndexByID->insert(id, unit);
            catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(unit->name), unit);
        }
        // The failing unit's copied records never reach the disk.
        if (c.failingUnit != 0)
            services.files.sync = testsupport::FakeFileLayer::FailSyncOf(other.path() + QStringLiteral("/Vemo/") +
                                                                         cDatabase::DataFileName(20 + c.failingUnit));

        // While the copy runs: the sheet is up over the window, Escape
        // leaves it there, and Cancel (in one case) asks the copy to stop.
        struct Seen {
            // The timer only notes what it sees, and the checks follow once the command has
            // returned. All values start as false, so a sheet that never appeared fails them.
            bool sheet = false;
            bool windowModal = false;
            bool keptAfterEscape = false;
        };
        auto seen = std::make_shared<Seen>();
        QPointer<copyDatabaseStatusWindow> sheet;
        QTimer poll;
        // The interval is one millisecond, to catch the sheet even when the copy is quick.
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* s = dynamic_cast<copyDatabaseStatusWindow*>(top); s && s->isVisible())
                    sheet = s;
            if (!sheet)
                return;
            // Stopped before any key is sent: handling the key or the click may turn the event
            // loop, and another timeout would then run this code a second time.
            poll.stop();
            seen->sheet = true;
            seen->windowModal = sheet->windowModality() == Qt::WindowModal;
            QTest::keyClick(sheet.data(), Qt::Key_Escape);
            // Tested for null first, since a sheet that did close on Escape may already have been
            // deleted.
            seen->keptAfterEscape = sheet && sheet->isVisible();
            if (c.cancel)
                sheet->CancelButton()->click();
        });
        poll.start();

        Preferences* w = openActive();
        prompts.asked.clear();
        prompts.answerFolder(other.path());
        // Returns only when the copy has finished, failed or been cancelled; the timer's function
        // runs inside this call.
        w->SegmentedControl1()->segment(Preferences::SelectNewLocation)->click();
        // Still needed when no sheet was found, because the timer stops itself only after finding
        // one.
        poll.stop();
        // Takes the failing sync away, so that the Save at the end of the round can write its
        // file.
        services.files.sync = nullptr;

        EXPECT_TRUE(seen->sheet);
        EXPECT_TRUE(seen->windowModal);
        EXPECT_TRUE(seen->keptAfterEscape) << "Escape does not close the sheet";
        const QString target = other.path() + QStringLiteral("/Vemo");
        // Only a complete copy switches the program to the new folder. After a failure or a cancel
        // the database must still be the old one.
        EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), c.moved ? target : database);
        ASSERT_FALSE(prompts.asked.empty());
        // A cancelled copy shows no message, so the last thing asked is still the folder question.
        EXPECT_EQ(prompts.asked.back().kind,
                  c.message.isEmpty() ? ScriptedPrompts::Kind::Folder : ScriptedPrompts::Kind::Message);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(prompts.asked.back().text, c.message);
        }

        // The sheet has gone, and the window answers the mouse again.
        spinEventLoop(10);
        EXPECT_FALSE(sheet && sheet->isVisible());
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(dynamic_cast<copyDatabaseStatusWindow*>(top) && top->isVisible());
        if (c.moved)
            sample(w, QStringLiteral("after_copy"));
        QPushButton* save = w->Savebutton();
        // Sent through the window handle on purpose: a modal sheet left behind would swallow this
        // click, whereas calling click() on the button would work regardless.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, save->mapTo(w, save->rect().center()));
        EXPECT_TRUE(closed()) << "a click on Save reaches the window";
        EXPECT_TRUE(app.state.PrefFolder.Exists());
        // The preferences file must follow the database: after a move Save writes to the new
        // folder, otherwise to the old one.
        EXPECT_EQ(app.state.PrefFolder.Parent().NativePath(), c.moved ? target : database);

        // Drops the units before the temporary folder is removed at the end of the round, as their
        // data may lie in it.
        catalogue.ResetCatalogue();
        DatabaseRelocation::DeleteLocationFile();
        app.databaseLocationPath.clear();
    }
}

// The command would create a folder called Vemo, but a file already has that name. The move must
// be given up with a message, leaving the database where it was.
TEST_F(PreferencesWindowTest, AFileNamedVemoIsNeverReplaced)
{
    const QString parent = home.root() + QStringLiteral("/chosen");
    QDir().mkpath(parent);
    QFile file(parent + QStringLiteral("/Vemo"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Preferences* w = open();
    prompts.answerFolder(parent);
    w->SegmentedControl1()->segment(Preferences::SelectNewLocation)->click();
    // The folder question and the refusal; a third entry would mean that the command went on.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].text, QStringLiteral("a file by the name of \"Vemo\" already exists at this location "
                                                    "and was not overwritten"));
    EXPECT_EQ(catalogue.state().gDatabaseFolder.NativePath(), home.root() + QStringLiteral("/db"));
}

// Checks the window as built: its size, its commands, its refresh timer, and that asking for a
// control or for the window itself twice gives the same object.
TEST_F(PreferencesWindowTest, ControlsAreBuiltOnceEachAndLookedUpByName)
{
    Preferences* w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vemo Preferences"));
    // The controls' area below the menu bar has the layout's size.
    const QWidget* content = w->Savebutton()->parentWidget();
    // Measured on the parent of the controls and not on the window, whose height includes the menu
    // bar.
    EXPECT_EQ(content->size(), QSize(501, 559));
    EXPECT_NE(w->findChild<QMenuBar*>(), nullptr);
    EXPECT_EQ(w->Savebutton(), w->Savebutton());
    EXPECT_TRUE(w->Savebutton()->isDefault());
    EXPECT_EQ(w->SegmentedControl1()->segmentCount(), 3);
    EXPECT_EQ(w->SegmentedControl1()->segmentText(2), QStringLiteral("Select new location"));
    // The cache display is renewed once a second for as long as the window exists, which is why
    // TearDown has to delete closed windows too.
    EXPECT_EQ(w->refreshCacheDisplay()->interval(), 1000);
    EXPECT_TRUE(w->refreshCacheDisplay()->isActive());
    EXPECT_EQ(w->DefaultFontPopup()->count(), 3);
    // Helvetica is both the default and the first row of the list from SetUp. The family asked for
    // is compared, so the font need not be installed.
    EXPECT_EQ(w->FontDemoLabel()->font().family(), QStringLiteral("Helvetica"));
    EXPECT_EQ(w->CacheInUseProgressbar()->maximum(), int(catalogue.cache().kChunkLimit));
    // The same QPointer is passed in, and it already holds a window, so Instance must return that
    // one and build no other.
    EXPECT_EQ(Preferences::Instance(window, app, services.services, store(), bar), w) << "one window at most";
    // Every control lies inside the window.
    for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(content->rect().contains(child->geometry())) << child->objectName().toStdString();
    sample(w, QStringLiteral("default"));
}

// Return and Enter have to reach Save even when a button has the focus, where a dialog could press
// that button instead. On a location command this would ask for a folder, and the test catches it
// because no prompt may appear.
TEST_F(PreferencesWindowTest, ReturnPressesSaveAndEscapeCancelWhereverTheFocusIs)
{
    struct Case {
        const char* what;
        QString focus;  // the control tabbed to first; empty: as the window opens
        Qt::Key key;
        bool saved;
    };
    const Case cases[] = {
        {"Return as the window opens", {}, Qt::Key_Return, true},
        {"Enter as the window opens", {}, Qt::Key_Enter, true},
        {"Return on the first location command", QStringLiteral("SegmentedControl1.0"), Qt::Key_Return, true},
        {"Return on the last location command", QStringLiteral("SegmentedControl1.2"), Qt::Key_Return, true},
        {"Return in the port field", QStringLiteral("PortField"), Qt::Key_Return, true},
        {"Return on Apply", QStringLiteral("ApplyFontButton"), Qt::Key_Return, true},
        {"Escape as the window opens", {}, Qt::Key_Escape, false},
        {"Escape on a location command", QStringLiteral("SegmentedControl1.1"), Qt::Key_Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file lets its existence tell the outcomes apart: Return and Enter must
        // create it, Escape must not.
        QFile::remove(app.state.PrefFolder.NativePath());
        prompts.asked.clear();
        openActive();
        EXPECT_EQ(focused(), QStringLiteral("Savebutton")) << "Save has the focus as the window opens";
        if (!c.focus.isEmpty())
            tabTo(c.focus);
        press(c.key);
        EXPECT_TRUE(closed());
        EXPECT_EQ(app.state.PrefFolder.Exists(), c.saved);
        // No location command ran: none asks a folder or shows a message.
        EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
        spinEventLoop(10);
    }
}

// Walks once round the window and compares each stop by name, first with the debug switch hidden
// and then with it shown. The switch has to fit between the Retina check box and the font row
// without moving anything else.
TEST_F(PreferencesWindowTest, TabGoesFromSaveThroughTheGroupsToTheFontRow)
{
    struct Case {
        const char* what;
        bool debugSwitchShown;
        bool customLocation;
        // Save stands at both ends of the list, so the walk also proves that the round closes.
        QStringList stops;  // from Save round to Save
    };
    const QStringList location{QStringLiteral("SegmentedControl1.0"),
                               QStringLiteral("SegmentedControl1.1"),
                               QStringLiteral("SegmentedControl1.2"),
                               QStringLiteral("NightlyDatabaseCheckbox"),
                               QStringLiteral("AddressField"),
                               QStringLiteral("PortField"),
                               QStringLiteral("DiskCacheEnabledCheckbox"),
                               QStringLiteral("CacheSizeSlider"),
                               QStringLiteral("CancelButton"),
                               QStringLiteral("RetinaCheckbox")};
    const QStringList fontRow{QStringLiteral("DrawTimeCheckbox"), QStringLiteral("DefaultFontPopup"),
                              QStringLiteral("ApplyFontButton"), QStringLiteral("Savebutton")};
    // The two location buttons are one radio group: Tab stops there once,
    // whichever is selected, and the arrow keys move between them.
    const Case cases[] = {
        {"default location, debug switch hidden", false, false,
         QStringList{QStringLiteral("Savebutton"), QStringLiteral("DefaultLocationButton")} + location + fontRow},
        {"custom location, debug switch shown", true, true,
         QStringList{QStringLiteral("Savebutton"), QStringLiteral("DefaultLocationButton")} + location +
             QStringList{QStringLiteral("showDebugMenuCheckbox")} + fontRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This is the fake key state the window reads as it opens. It stays separate from the
        // modifiers that press() sends with its own key events.
        services.keys.down = c.debugSwitchShown ? Qt::AltModifier : Qt::NoModifier;
        // A recorded path makes the window open with the custom location selected; an empty one
        // selects the default location.
        app.databaseLocationPath = c.customLocation ? QStringLiteral("/Volumes/Other/Vemo") : QString();
        Preferences* w = openActive();
        QStringList stops{focused()};
        // Starts at 1 because the first stop is where the focus is on opening. The list of 16
        // stops therefore takes 15 presses, and the one with the debug switch 16.
        for (int i = 1; i < c.stops.size(); ++i) {
            press(Qt::Key_Tab);
            stops << focused();
        }
        EXPECT_EQ(stops, c.stops);
        // The focus is on Save again, so one step back has to land on the last control before it.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), QStringLiteral("ApplyFontButton")) << "the font row is last";
        if (c.debugSwitchShown)
            sample(w, QStringLiteral("focus_order"));
        w->CancelButton()->click();
        EXPECT_TRUE(closed());
    }
}

// Goes through the menu command and not through open(), to check that the command is connected, is
// enabled, and keeps to a single window.
TEST_F(PreferencesWindowTest, PreferencesMenuCommandOpensTheWindow)
{
    AppMenuCommands::Install(bar, catalogue, prompts);
    GraphingModule graphModel;
    // The command gets the fixture's services and store, but the window it opens is not held in
    // the fixture's pointer until the test puts it there.
    PreferencesStartup::Install(bar, app, services.services, store(), graphModel);
    AppMenuCommands::Event_EnableMenuItems(bar, catalogue);
    EXPECT_TRUE(bar.item(QStringLiteral("PreferencesMenuitem")).enabled());
    // The command keeps its own window: the one shown.
    const auto shown = [] {
        // Looks through all top-level widgets, since the command keeps its window to itself, and
        // counts visible windows only, so a closed one awaiting deletion is left out.
        QList<Preferences*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* preferences = dynamic_cast<Preferences*>(widget); preferences && preferences->isVisible())
                found << preferences;
        return found;
    };
    bar.links.showPreferences();
    ASSERT_EQ(shown().size(), 1);
    window = shown().front();
    EXPECT_TRUE(window->isVisible());
    // The second call finds the window still open and must leave exactly that one, compared by its
    // address.
    bar.links.showPreferences();
    EXPECT_EQ(shown(), QList<Preferences*>{window.data()}) << "one window at most";
}

}  // namespace
