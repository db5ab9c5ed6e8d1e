// Opening, loading and closing a unit's files, and reading single records.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/ProgramState.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/MainThread.h"
#include "platform/NumberFormat.h"
#include "store/EndOfFileException.h"
#include "store/FilePermissionsExceptions.h"
#include "store/IndexSupport.h"
#include "store/UnitFileFormat.h"
#include "store/diskCache.h"

#include <QLocale>
#include <cerrno>
#include <QtEndian>

using namespace UnitFileFormat;

cDatabase::cDatabase() = default;

cDatabase::~cDatabase() = default;

namespace {
QString idText(double id)
{
    return Format(id, QStringLiteral("#"), QLocale::c());
}
}  // namespace

QString cDatabase::DataFileName(double id)
{
    return kFilePrefix + idText(id) + kDataSuffix;
}

QString cDatabase::IndexFileName(double id)
{
    return kFilePrefix + idText(id) + kIndexSuffix;
}

QString cDatabase::SettingsFileName(double id)
{
    return kFilePrefix + idText(id) + kSettingsSuffix;
}

void cDatabase::ReadDataAtCurrentPosition(double& date, double& value)
{
    if (!DataStream) {
        Globals::WriteLog(QStringLiteral("datastream is nil in ReadDataAtCurrentPosition for ") + name,
                          Globals::kOrdinary);
        throw RuntimeException();
    }
    // A record must be whole: a torn tail is not a record.
    const qint64 at = DataStream->Position();
    const QByteArray record = DataStream->ReadBytes(kRecordSize);
    if (record.size() < kRecordSize) {
        DataStream->SetPosition(at);
        throw EndOfFileException(QStringLiteral("cDatabase"), QStringLiteral("ReadDataAtCurrentLocation"),
                                 QStringLiteral("Data Stream EOF no more to read"));
    }
    date = qFromBigEndian<double>(record.constData());
    value = qFromBigEndian<double>(record.constData() + kValueOffset);
}

void cDatabase::readSummary()
{
    const qint64 length = DataStream->Length();
    double date = 0;
    double value = 0;
    try {
        DataStream->SetPosition(0);
        ReadDataAtCurrentPosition(date, value);
    } catch (const std::exception&) {
    }
    FirstRecordDate = DateValue(date);
    try {
        DataStream->SetPosition(length - kRecordSize);
        ReadDataAtCurrentPosition(date, value);
    } catch (const std::exception&) {
    }
    LastRecordDate = DateValue(date);
    mCurrentValue = value;
    RecordCount = quint32(length / kRecordSize);
}

void cDatabase::reconcileDataStream()
{
    // A write cut short by a crash leaves a partial record at the end. Cut it
    // back so that every later append stays aligned on whole records.
    const qint64 length = DataStream->Length();
    const qint64 torn = length % kRecordSize;
    if (torn != 0) {
        const qint64 whole = length - torn;
        Globals::WriteLog(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                              QStringLiteral("\" ended in a partial record of ") + QString::number(torn) +
                              QStringLiteral(" bytes; cut back to ") + QString::number(whole / kRecordSize) +
                              QStringLiteral(" whole records"),
                          Globals::kOrdinary);
        DataStream->SetLength(whole);
        diskCache::ClearDiskCache(this);
    }
    // The count (and with it the append position) always follows the file,
    // also when the summary came from the start-up cache.
    if (DataStream->Length() / kRecordSize != qint64(RecordCount) || torn != 0)
        readSummary();
}

namespace {
// An existing unit file opened for reading and writing, or the store's
// permissions error naming the file and the step.
std::unique_ptr<BinaryStream> openForWriting(const FolderItem& file, const QString& method)
{
    std::unique_ptr<BinaryStream> stream = BinaryStream::Open(file, true);
    if (!stream)
        throw FilePermissionsExceptions(
            QStringLiteral("cDatabase"), method,
            QStringLiteral("error opening file \"") + file.Name() +
                QStringLiteral("\" with write permissions. Please check available space and folder permissions!"));
    return stream;
}
}  // namespace

void cDatabase::OpenDataFile()
{
    if (!MyDataFolderitem || MyDataFolderitem->IsNull())
        throw RuntimeException();
    if (MyDataFolderitem->Exists()) {
        if (Ready)
            return;
        DataStream = openForWriting(*MyDataFolderitem, QStringLiteral("OpenDataFile"));
        DataStream->SetLittleEndian(false);
        if (DataStream->Length() % kRecordSize != 0)
            reconcileDataStream();
        else
            readSummary();
        Ready = true;
        return;
    }
    DataStream = BinaryStream::Create(*MyDataFolderitem);
    if (!DataStream)
        throw FilePermissionsExceptions(QStringLiteral("cDatabase"), QStringLiteral("OpenDataFile"),
                                        QStringLiteral("error creating new data file at(") +
                                            MyDataFolderitem->NativePath() + QStringLiteral(")"));
    DataStream->SetLittleEndian(false);
    if (RecordCount != 0 || LastRecordDate) {
        // The unit knew records that are gone with its file. Appending at the
        // old count would put zero records dated 1904 before the new value,
        // so its summary and index start again from the empty file.
        Globals::WriteLog(name + QStringLiteral(": data file \"") + MyDataFolderitem->Name() +
                              QStringLiteral("\" was missing; a new empty one was made and the ") +
                              QString::number(RecordCount) + QStringLiteral(" records it held are gone"),
                          Globals::kOrdinary);
        RecordCount = 0;
        FirstRecordDate.reset();
        LastRecordDate.reset();
        mCurrentValue = 0;
        IndexDate.clear();
        if (IndexStream)
            IndexStream->SetLength(0);
        else if (MyIndexFolderitem && MyIndexFolderitem->Exists())
            MyIndexFolderitem->Delete();
        diskCache::ClearDiskCache(this);
    }
    Ready = true;
}

void cDatabase::OpenIndexFile()
{
    if (!MyIndexFolderitem || MyIndexFolderitem->IsNull())
        throw RuntimeException();
    if (MyIndexFolderitem->Exists()) {
        if (indexLoaded)
            return;
        IndexStream = openForWriting(*MyIndexFolderitem, QStringLiteral("OpenIndexFile"));
        IndexStream->SetLittleEndian(true);
        return;
    }
    IndexStream = BinaryStream::Create(*MyIndexFolderitem);
    if (!IndexStream)
        throw FilePermissionsExceptions(QStringLiteral("cDatabase"), QStringLiteral("OpenIndexFile"),
                                        QStringLiteral("error creating new Index file for unit (") + name +
                                            QStringLiteral(") at (") + MyIndexFolderitem->NativePath() +
                                            QStringLiteral(")"));
    IndexStream->SetLittleEndian(true);
    if (DataStream && DataStream->Length() > 0)
        RebuildIndex();
}

void cDatabase::CloseFiles()
{
    if (DataStream) {
        std::unique_ptr<BinaryStream> s = std::move(DataStream);
        s->Close();
    }
    if (IndexStream) {
        std::unique_ptr<BinaryStream> s = std::move(IndexStream);
        s->Close();
    }
}

void cDatabase::Flush()
{
    if (DataStream)
        DataStream->Flush();
    if (IndexStream)
        IndexStream->Flush();
}

void cDatabase::ReOpenFiles()
{
    if (!Ready) {
        OpenDataFile();
        OpenIndexFile();
        LoadIndex();
        Ready = true;
    }
    if (!IndexStream && MyIndexFolderitem && !MyIndexFolderitem->Exists())
        OpenIndexFile();
    if (!DataStream) {
        // Opened straight away (one system call less per append than asking
        // first); only a missing file is created.
        if (MyDataFolderitem && !MyDataFolderitem->IsNull())
            DataStream = BinaryStream::Open(*MyDataFolderitem, true);
        if (DataStream) {
            DataStream->SetLittleEndian(false);
            reconcileDataStream();
        } else if (!MyDataFolderitem || BinaryStream::LastOpenError() == ENOENT) {
            OpenDataFile();
        }
    }
}

void cDatabase::LoadFromFile(const std::shared_ptr<FolderItem>& dataFile, const std::shared_ptr<FolderItem>& indexFile,
                             const std::shared_ptr<FolderItem>& settingsFile)
{
    MyDataFolderitem = dataFile;
    MyIndexFolderitem = indexFile;
    DictionaryFile = settingsFile;
    MyXML = std::make_shared<CXML>();
    if (DictionaryFile && !DictionaryFile->IsNull())
        MyXML->loadFromFile(*DictionaryFile);
    OpenDataFile();
    OpenIndexFile();
    LoadIndex();
    CloseFiles();
    Ready = true;
}

void cDatabase::loadFromFolder(const FolderItem& folder)
{
    if (folder.IsNull())
        throw NilObjectException("cDatabase.loadFromFolder: no folder");
    MyDataFolderitem = std::make_shared<FolderItem>(folder.Child(DataFileName(UniqueID)));
    MyIndexFolderitem = std::make_shared<FolderItem>(folder.Child(IndexFileName(UniqueID)));
    DictionaryFile = std::make_shared<FolderItem>(folder.Child(SettingsFileName(UniqueID)));
    if (!MyXML) {
        MyXML = std::make_shared<CXML>();
        MyXML->loadFromFile(*DictionaryFile);
    }
    OpenDataFile();
    OpenIndexFile();
    LoadIndex();
    CloseFiles();
    Ready = true;
}

double cDatabase::CurrentValue()
{
    if (!Ready) {
        const FolderItem folder =
            Globals::gDatabaseFolder;
        loadFromFolder(folder);
    }
    return mCurrentValue;
}

void cDatabase::ShowDetailWindow()
{
    if (MyDetailWindow) {
        MyDetailWindow->Show();
        return;
    }
    if (StoreLinks::UnitWindowFactory* windows = StoreLinks::unitWindowFactory())
        MyDetailWindow = windows->NewUnitWindow(*this);
}

void cDatabase::SetReapDateDEP(qint64 days)
{
    IndexSupport::SetLegacyReapDays(*this, days);
}
