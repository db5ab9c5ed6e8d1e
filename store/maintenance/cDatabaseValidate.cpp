// Unit validation: the data file read from start to end against the index
// and the rules on dates. The first fault ends the scan of the unit.

#include "store/cDatabase.h"

#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "store/UnitFileFormat.h"
#include "store/UnitFiles.h"
#include "store/maintenance/BackgroundProgress.h"
#include "store/maintenance/MaintenanceFormat.h"
#include "store/maintenance/MaintenanceLinks.h"
#include "store/maintenance/UnitDataRewrite.h"

#include <QtEndian>
#include <cmath>

using namespace UnitFileFormat;

namespace {

enum class Fault { None, Index, Data };

struct ScanStyle {
    qint64 blockBytes;
    bool threaded;
    BackgroundProgress* window;
};

Fault scan(const cDatabase& unit, const ScanStyle& style)
{
    const FolderItem* file = unit.MyDataFolderitem.get();
    const qint64 length = file ? file->Length() : 0;
    if (length == 0)
        return Fault::None;
    std::unique_ptr<UnitDataRewrite::DataFileReader> in;
    try {
        in = std::make_unique<UnitDataRewrite::DataFileReader>(unit);
    } catch (const std::exception&) {
        MaintenanceLinks::Log(
            (style.threaded ? QStringLiteral("No data to scan in: ") : QStringLiteral("unable to open data for ")) +
            unit.name);
        return Fault::None;
    }
    const double limit = UnitFileFormat::LatestPlausibleDate();
    const QString prefix = QStringLiteral("Validating: \"") + unit.name + QStringLiteral("\" ");
    if (style.threaded)
        style.window->displayMessage = prefix + QStringLiteral("(0%)");

    // Copied once: the scan yields, and an append may grow the live array.
    const QVector<double> nodes = unit.IndexDate;
    qint64 counter = 0;
    // Records 500, 1,000, ... meet the index; record 0 never does.
    qint64 nextNode = kRecordsPerBlock;
    double lastGood = 0;
    Fault fault = Fault::None;
    // A torn last record is not a record (the store cuts it back when it
    // opens the unit), so only whole records are read.
    while (fault == Fault::None) {
        // A cancelled job (a quit waits for it) ends between two blocks; a
        // scan cut short finds nothing, so nothing is repaired on its word.
        if (style.threaded && style.window->doCancel)
            break;
        const QByteArrayView block = in->next(style.blockBytes);
        if (block.isEmpty())
            break;
        if (style.threaded)
            style.window->displayMessage = prefix + QLatin1Char('(') +
                                           UnitDataRewrite::Percent(double(in->position()) / double(length)) +
                                           QStringLiteral("%)");
        const qint64 n = block.size() / kRecordSize;
        const char* p = block.data();
        for (qint64 i = 0; i < n; ++i, p += kRecordSize) {
            const double date = qFromBigEndian<double>(p);
            if (counter == nextNode) {
                const qint64 k = counter / kRecordsPerBlock;
                nextNode += kRecordsPerBlock;
                if (k >= nodes.size()) {
                    if (style.threaded)
                        MaintenanceLinks::Log(
                            QStringLiteral("unit: ") + unit.name + QStringLiteral(" index node at position (") +
                            QString::number(k) + QStringLiteral(") is beyond the end of the index array (") +
                            QString::number(nodes.size() - 1) + QStringLiteral(") index will be rebuilt"));
                    else
                        MaintenanceLinks::Log(QStringLiteral("we've run out of index nodes, index is invalid"));
                    fault = Fault::Index;
                    break;
                }
                if (nodes.at(k) != date) {
                    fault = Fault::Index;
                    break;
                }
            }
            ++counter;
            // One test for the common case; a date that is not a number
            // fails it too, since it passes no comparison.
            if (!(date >= lastGood && date != 0 && date <= limit)) {
                if (!style.threaded) {
                    if (date < lastGood)
                        MaintenanceLinks::Log(QStringLiteral("out of order"));
                    if (date == 0)
                        MaintenanceLinks::Log(QStringLiteral("zero date"));
                    if (date > limit)
                        MaintenanceLinks::Log(QStringLiteral("too far in future"));
                    // Passes every comparison above, yet breaks the order
                    // every reader of the file relies on.
                    if (std::isnan(date))
                        MaintenanceLinks::Log(QStringLiteral("date is not a number"));
                }
                fault = Fault::Data;
                break;
            }
            lastGood = date;
            YieldToNextThread();
        }
        YieldToNextThread();
    }
    in.reset();
    if (style.threaded && fault == Fault::Index)
        MaintenanceLinks::Log(QStringLiteral("Index is invalid in database \"") + unit.name +
                              QStringLiteral("\" it will be rebuilt"));
    else if (style.threaded && fault == Fault::Data)
        MaintenanceLinks::Log(QStringLiteral("ERROR found in database \"") + unit.name +
                              QStringLiteral("\" it will be rebuilt"));
    return fault;
}

}  // namespace

int cDatabase::Validate()
{
    switch (scan(*this, {MaintenanceFormat::kValidateBlock, false, nullptr})) {
    case Fault::None:
        return 0;
    case Fault::Index:
        return 1;
    case Fault::Data:
        return 2;
    }
    return 0;
}

int cDatabase::ValidateThreaded(BackgroundProgress& window)
{
    switch (scan(*this, {MaintenanceFormat::kValidateThreadedBlock, true, &window})) {
    case Fault::None:
        return 0;
    case Fault::Data:
        return 1;
    case Fault::Index:
        return 2;
    }
    return 0;
}
