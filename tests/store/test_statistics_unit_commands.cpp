// The host's unit commands: "SKDt" settings changes and the "info" reply.

#include "StoreTestSupport.h"
#include "store/UnitEvents.h"

#include "core/CXMLErrors.h"
#include "store/UnitHostCommands.h"

using namespace storetest;
using UnitHostCommands::handleSetKeyedDataCommand;
using UnitHostCommands::sendInfo;

namespace {

// A unit window that reads back the settings it is refilled with.

CXMLRef doc(std::initializer_list<std::pair<const char*, const char*>> values)
{
    auto d = std::make_shared<CXML>();
    // Every value goes in as text, "90" or "False" alike, so the integer and Boolean getters have
    // to parse it when it is read.
    for (const auto& [key, text] : values)
        d->SetStringValue(QString::fromLatin1(key), QString::fromLatin1(text));
    return d;
}

// Fixture with unit 5, which holds three records and known settings. Commands act on the loaded
// object directly.
class UnitCommands : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        writeUnitFiles(5, ascending(3));
        unit = loadUnit(5);
        // These start values are the baseline. ReapDays is 30 because the tests send 90, -1 or 7,
        // so a changed value can't be mistaken for an untouched one.
        unit->MyXML->SetBooleanValue(QStringLiteral("Enabled"), true);
        unit->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 30);
        unit->MyXML->SetBooleanValue(QStringLiteral("SaveAll"), false);
        unit->MyXML->SetBooleanValue(QStringLiteral("IgnoreOff"), false);
    }
    std::unique_ptr<cDatabase> unit;
};

}  // namespace

TEST_F(UnitCommands, KeyedDataCopiesTheSettingsItCarries)
{
    // The last three fields are the settings expected after the command; a key the command doesn't
    // carry expects its SetUp value.
    struct Case {
        const char* name;
        CXMLRef command;
        bool enabled;
        qint64 reapDays;
        bool saveAll;
    };
    const Case cases[] = {
        {"only ReapDays", doc({{"ReapDays", "90"}}), true, 90, false},
        {"all three", doc({{"Enabled", "False"}, {"ReapDays", "-1"}, {"SaveAll", "True"}}), false, -1, true},
        {"keys in other letter case", doc({{"enabled", "False"}, {"saveall", "True"}}), false, 30, true},
        {"other keys are ignored", doc({{"IgnoreOff", "True"}, {"Name", "x"}}), true, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has run SetUp once before the body; running it again gives each case a new
        // unit. Otherwise ReapDays would still be -1 from "all three" when the next case expects
        // 30.
        SetUp();
        handleSetKeyedDataCommand(*unit, c.command);
        EXPECT_EQ(unit->MyXML->GetBooleanValue(QStringLiteral("Enabled")), c.enabled);
        EXPECT_EQ(unit->MyXML->GetIntegerValue(QStringLiteral("ReapDays")), c.reapDays);
        EXPECT_EQ(unit->MyXML->GetBooleanValue(QStringLiteral("SaveAll")), c.saveAll);
        // The last case sends IgnoreOff as "True" and a Name, so these two checks show that the
        // command neither changes nor adds settings outside its three.
        EXPECT_FALSE(unit->MyXML->GetBooleanValue(QStringLiteral("IgnoreOff")));
        EXPECT_FALSE(unit->MyXML->ObjectExists(QStringLiteral("Name")));
    }
}

TEST_F(UnitCommands, KeyedDataRefreshesTheOpenUnitWindow)
{
    // The open window refills itself from its unit on this event.
    int refills = 0;
    // Starts as the opposite of the value sent, so it ends false only if the unit already holds
    // the new setting when the event arrives.
    bool enabledBox = true;
    QObject window;
    QObject::connect(&catalogue.events(), &UnitEvents::settingsChanged, &window, [&](double id) {
        // A failed ASSERT leaves only the lambda, so an event for another unit would also show up
        // as a missing refill below.
        ASSERT_EQ(id, unit->UniqueID);
        ++refills;
        enabledBox = unit->MyXML->getBooleanValue(QStringLiteral("Enabled"), true);
    });
    handleSetKeyedDataCommand(*unit, doc({{"Enabled", "False"}}));
    EXPECT_EQ(refills, 1);
    EXPECT_FALSE(enabledBox);
}

TEST_F(UnitCommands, KeyedDataChangesMemoryOnly)
{
    const QString settingsPath = path(cDatabase::SettingsFileName(5));
    // Puts the baseline settings on disk first, so the byte comparison has a file to work on.
    ASSERT_TRUE(unit->MyXML->SaveToFile(FolderItem(settingsPath)));
    const QByteArray before = readAll(settingsPath);
    handleSetKeyedDataCommand(*unit, doc({{"ReapDays", "7"}}));
    // Shows that the command took effect; without this, an unchanged file could just mean that
    // nothing happened.
    EXPECT_EQ(unit->MyXML->GetIntegerValue(QStringLiteral("ReapDays")), 7);
    EXPECT_EQ(readAll(settingsPath), before);
}

TEST_F(UnitCommands, KeyedDataWithoutADocumentIsLoggedAndIgnored)
{
    LogCapture log;
    handleSetKeyedDataCommand(*unit, nullptr);
    // Stops the test here if nothing was logged, since lines[0] on an empty list would be
    // undefined behaviour.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message,
              QStringLiteral("setKeyedData command received without any keyed data. No action can be taken"));
    EXPECT_EQ(log.lines[0].colour, QStringLiteral("kwBl"));
    EXPECT_EQ(unit->MyXML->GetIntegerValue(QStringLiteral("ReapDays")), 30);
}

TEST_F(UnitCommands, UnitWithoutSettingsIsNotGivenEmptyOnes)
{
    // Built without loadUnit, so MyXML is null. The command must throw and leave it null, not
    // create a document holding just ReapDays.
    cDatabase bare;
    EXPECT_THROW(handleSetKeyedDataCommand(bare, doc({{"ReapDays", "7"}})), NilObjectException);
    EXPECT_FALSE(bare.MyXML);
}

TEST_F(UnitCommands, InfoReportsTheUnit)
{
    // 1000 records a minute apart, starting at 3.0e9 seconds, put the last at 3.0e9 + 999 * 60.
    // With an index node every 500 records, nodes fall at records 0 and 500, hence 2.
    writeUnitFiles(6, ascending(1000));
    auto big = loadUnit(6, QStringLiteral("Big"));
    // All four settings differ from what a unit with an empty document reports (true, false,
    // false, -1), so a reply filled with defaults would fail.
    big->MyXML->SetBooleanValue(QStringLiteral("Enabled"), false);
    big->MyXML->SetBooleanValue(QStringLiteral("IgnoreOff"), true);
    big->MyXML->SetBooleanValue(QStringLiteral("SaveAll"), true);
    big->MyXML->SetIntegervalue(QStringLiteral("ReapDays"), 14);

    // The reply arrives partly filled: sendInfo must keep tag and type but replace the false count
    // of 99999 with 1000.
    auto reply = doc({{"tag", "12"}, {"type", "info"}, {"count", "99999"}});
    sendInfo(*big, reply);
    EXPECT_EQ(reply->GetStringValue(QStringLiteral("tag")), QStringLiteral("12"));
    EXPECT_EQ(reply->GetStringValue(QStringLiteral("type")), QStringLiteral("info"));
    EXPECT_EQ(reply->GetIntegerValue(QStringLiteral("count")), 1000);
    EXPECT_EQ(reply->getDate(QStringLiteral("first"))->TotalSeconds(), 3.0e9);
    EXPECT_EQ(reply->getDate(QStringLiteral("last"))->TotalSeconds(), 3.0e9 + 999 * 60);
    // Allocated bytes on disk, at least the file's length.
    EXPECT_GE(reply->GetDoubleValue(QStringLiteral("dataSize")), 16000);
    // Two nodes of one 8-byte date each make 16 bytes, as 1000 records of 16 bytes make the 16000
    // above.
    EXPECT_GE(reply->GetDoubleValue(QStringLiteral("indexSize")), 16);
    EXPECT_EQ(reply->GetIntegerValue(QStringLiteral("nodes")), 2);
    EXPECT_FALSE(reply->GetBooleanValue(QStringLiteral("enabled")));
    EXPECT_TRUE(reply->GetBooleanValue(QStringLiteral("ignoreOff")));
    EXPECT_TRUE(reply->GetBooleanValue(QStringLiteral("saveAll")));
    EXPECT_EQ(reply->GetIntegerValue(QStringLiteral("reapDays")), 14);
    // Filling in the reply must also leave tag as the first key.
    EXPECT_EQ(reply->GetKeyByIndex(0), QStringLiteral("tag"));
}

TEST_F(UnitCommands, InfoOfAnEmptyUnitWithDefaultSettings)
{
    writeUnitFiles(7, {});
    auto empty = loadUnit(7, QStringLiteral("New"));
    empty->MyXML = std::make_shared<CXML>();
    empty->FirstRecordDate.reset();
    empty->LastRecordDate.reset();
    // Passed as null, so sendInfo has to create the document itself and hand it back through this
    // reference.
    CXMLRef reply;
    sendInfo(*empty, reply);
    ASSERT_TRUE(reply);
    // A missing date leaves its key out of the reply, so the receiver never sees a made-up one.
    EXPECT_FALSE(reply->ObjectExists(QStringLiteral("first")));
    EXPECT_FALSE(reply->ObjectExists(QStringLiteral("last")));
    EXPECT_EQ(reply->GetIntegerValue(QStringLiteral("count")), 0);
    EXPECT_EQ(reply->GetIntegerValue(QStringLiteral("nodes")), 0);
    EXPECT_TRUE(reply->GetBooleanValue(QStringLiteral("enabled")));
    EXPECT_FALSE(reply->GetBooleanValue(QStringLiteral("ignoreOff")));
    EXPECT_FALSE(reply->GetBooleanValue(QStringLiteral("saveAll")));
    EXPECT_EQ(reply->GetIntegerValue(QStringLiteral("reapDays")), -1);
}

TEST_F(UnitCommands, InfoWithoutAReadableFileSendsNothingMadeUp)
{
    // Removed after SetUp loaded the unit, so the object still has its data in memory, yet
    // sendInfo must throw.
    QFile::remove(indexPath(5));
    CXMLRef reply;
    EXPECT_THROW(sendInfo(*unit, reply), RuntimeException);
}
