#include "ui/unitwindow/QueryListWindow.h"

#include "core/FileTypes.h"
#include "core/Log.h"
#include "platform/Baton.h"
#include "platform/SafeReplace.h"
#include "store/IndexSupport.h"
#include "store/cCacheStream.h"
#include "store/cDatabase.h"
#include "ui/common/ListBox.h"
#include "ui/common/MenuModel.h"
#include "ui/common/Prompts.h"
#include "ui/maintenance/ProgressWheel.h"

#include <QLabel>
#include <QLocale>
#include <QSet>
#include <QToolButton>

namespace {

// "query.csv"'s temporary files beside the chosen file.
const SafeReplace::TempNamePattern kSaveTempName{QStringLiteral(".query-"), QStringLiteral("0"),
                                                 QStringLiteral(".tmp")};

QByteArray csvField(const QString& text)
{
    if (text.contains(QLatin1Char(',')))
        return '"' + text.toUtf8() + '"';
    return text.toUtf8();
}

}  // namespace

const ui::ControlTable& QueryListWindow::Controls()
{
    // The list, the status line and Cancel are in the system font at 10
    // points: 10 pixels, one pixel a point as in every window.
    constexpr int kTenPoint = 10;
    using ui::ControlKind;
    static const ui::ControlTable table{
        {.name = "ListBox1",
         .kind = ControlKind::Custom,
         .geometry = {0, 29, kWidth, 257},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
         .tabIndex = 0,
         .fontPixels = kTenPoint,
         .make = [](QWidget* parent) -> QWidget* { return new ListBox(parent); }},
        {.name = "DatesText",
         .geometry = {20, 6, 453, 20},
         .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge,
         .text = "Query Dates",
         .bold = true,
         .textColor = Qt::black,
         .alignment = Qt::AlignCenter},
        {.name = "ProgressWheel1",
         .kind = ControlKind::Custom,
         .geometry = {8, 7, 16, 16},
         .make = [](QWidget* parent) -> QWidget* { return new ProgressWheel(parent); }},
        {.name = "LoadingStatusLabel",
         .geometry = {8, 283, 384, 20},
         .anchors = Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge,
         .text = "Loading...",
         .fontPixels = kTenPoint,
         .textColor = Qt::black},
        {.name = "CancelButton",
         .kind = ControlKind::BevelButton,
         .geometry = {418, 285, 75, 15},
         .anchors = Qt::RightEdge | Qt::BottomEdge,
         .text = "Cancel",
         .fontPixels = kTenPoint},
    };
    return table;
}

QueryListWindow::QueryListWindow(IndexSupport& catalogue, FileLayer& files, Prompts& prompts, ui::MenuModel* menus)
    : m_catalogue(catalogue), m_files(files), m_prompts(prompts)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("QueryListWindow"));
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setMinimumSize(64, 64);
    auto* content = new QWidget(this);
    content->resize(kWidth, kHeight);
    ui::BuildControls(content, Controls());
    setCentralWidget(content);
    m_list = ui::Control<ListBox>(this, QStringLiteral("ListBox1"));
    m_dates = ui::Control<QLabel>(this, QStringLiteral("DatesText"));
    m_status = ui::Control<QLabel>(this, QStringLiteral("LoadingStatusLabel"));
    m_wheel = ui::Control<ProgressWheel>(this, QStringLiteral("ProgressWheel1"));
    m_cancel = ui::Control<QToolButton>(this, QStringLiteral("CancelButton"));
    connect(static_cast<QToolButton*>(m_cancel), &QToolButton::clicked, this, [this] { CancelButton_Action(); });

    // ListBox1_Open.
    m_list->setColumns(2);
    m_list->setColumnWidths(QStringLiteral("*, 150"));
    m_list->setMultipleSelection(true);
    m_list->setHeading(0, QStringLiteral("Date:"));
    m_list->setHeading(1, QStringLiteral("Value:"));
    m_list->hooks.compareRows = [this](int row1, int row2, int column, int& result) {
        bool handled = false;
        ListBox1_CompareRows(row1, row2, column, result, handled);
        return handled;
    };
    // No key deletes, saves or closes: every key is the list's own.

    m_timer.setInterval(kBlockMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { loadBlock(); });

    if (menus) {
        // Save and Delete are menu commands only: the window shows the bar.
        menus->installOn(this);
        menus->setWindowHandler(this, QStringLiteral("CloseMenuitem"), [this] {
            close();
            return true;
        });
        menus->setWindowHandler(this, QStringLiteral("EditClear"), [this] { return EditClear_Action(); });
        menus->setWindowHandler(this, QStringLiteral("FileSave"), [this] { return FileSave_Action(); });
        // ListBox1_EnableMenuItems: Delete while rows are selected.
        menus->setEnabler(m_list, [this, menus] {
            if (ui::MenuItem* clear = menus->find(QStringLiteral("EditClear")))
                clear->setEnabled(m_list->selectedCount() > 0);
        });
    }
    const QWidget* bar = menuWidget();
    resize(kWidth, kHeight + (bar ? bar->sizeHint().height() : 0));
}

// The reader gives its cache block back with the window.
QueryListWindow::~QueryListWindow() = default;

QString QueryListWindow::DateText(const DateValue& date)
{
    return date.ShortDate() + QLatin1Char(' ') + date.LongTime();
}

QString QueryListWindow::ValueText(double value)
{
    // Seven decimals at most, in the C locale's form, so the list, its
    // sorting and the saved file read the same in every locale.
    QString text = QLocale::c().toString(value, 'f', 7);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

void QueryListWindow::ListBox1_CompareRows(int row1, int row2, int column, int& result, bool& handled) const
{
    double a = 0;
    double b = 0;
    if (column == 0) {
        a = m_list->cellTag(row1, 0).toDouble();
        b = m_list->cellTag(row2, 0).toDouble();
    } else if (column == 1) {
        a = QLocale::c().toDouble(m_list->cell(row1, 1));
        b = QLocale::c().toDouble(m_list->cell(row2, 1));
    } else {
        return;
    }
    result = a > b ? 1 : (a < b ? -1 : 0);
    handled = true;
}

void QueryListWindow::RunQuery(double unitID, const DateValue& startDate, const DateValue& endDate)
{
    m_start = startDate;
    m_end = endDate;
    m_dates->setText(QStringLiteral("Start: ") + DateText(startDate) + QStringLiteral("   End: ") + DateText(endDate));
    const std::shared_ptr<cDatabase> unit = m_catalogue.GetDatabaseByID(unitID);
    if (!unit) {
        m_dates->setText(QStringLiteral("unit for this query is no longer available"));
        return;
    }
    m_held = ui::HeldUnit(unit);
    m_held.WatchForGone(this, [this] { markUnitGone(); });
    setWindowTitle(QStringLiteral("Query: ") + unit->name);
    m_reader = unit->getCacheForReading(startDate.TotalSeconds());
    loadBlock();
    m_timer.start();
}

void QueryListWindow::loadBlock()
{
    if (!m_reader) {
        m_timer.stop();
        return;
    }
    // The reader goes by the unit's file names, which a unit made under the
    // id since has taken: what it would read now is that unit's.
    if (m_held.gone()) {
        markUnitGone();
        return;
    }
    const double start = m_start.TotalSeconds();
    const double end = m_end.TotalSeconds();
    for (int handled = 0; handled < kBlockRecords; ++handled) {
        if (m_reader->Eof()) {
            finishLoading();
            return;
        }
        const double date = m_reader->ReadDouble();
        const double value = m_reader->ReadDouble();
        if (date > end) {
            finishLoading();
            return;
        }
        if (date >= start)
            m_list->addRow({DateText(DateValue(date)), ValueText(value)}, {date});
        YieldToNextThread();
    }
    m_status->setText(QStringLiteral("Loaded ") + QString::number(m_list->rowCount()) + QStringLiteral(" records..."));
}

void QueryListWindow::finishLoading()
{
    m_timer.stop();
    if (m_reader) {
        m_reader->close();
        m_reader.reset();
    }
    m_status->setText(QString::number(m_list->rowCount()) + QStringLiteral(" records displayed"));
    m_wheel->hide();
    m_cancel->hide();
}

void QueryListWindow::markUnitGone()
{
    const std::shared_ptr<cDatabase>& unit = m_held.object();
    if (!unit)
        return;
    m_timer.stop();
    if (m_reader) {
        m_reader->close();
        m_reader.reset();
    }
    setWindowTitle(QStringLiteral("Query: ") + unit->name + QStringLiteral(" (deleted)"));
    m_status->setText(QString::number(m_list->rowCount()) +
                      QStringLiteral(" records shown. The database entry was deleted; its records are gone."));
    m_wheel->hide();
    m_cancel->hide();
}

void QueryListWindow::CancelButton_Action()
{
    if (m_reader) {
        m_reader->close();
        m_reader.reset();
        m_status->setText(QString::number(m_list->rowCount()) +
                          QStringLiteral(" records loaded. Query is not complete."));
        m_wheel->hide();
        m_timer.stop();
    }
    m_cancel->hide();
}

bool QueryListWindow::EditClear_Action()
{
    // Nothing selected, nothing to delete: the unit's file is not rewritten.
    if (m_list->selectedCount() == 0)
        return true;
    std::shared_ptr<cDatabase> unit = m_held.ForAction(m_prompts, this);
    if (!unit)
        return true;
    if (!m_prompts.askYesNo(this, QStringLiteral("are you sure you want to delete the selected datapoints of \"") +
                                      unit->name + QStringLiteral("\"? This action cannot be undone.")))
        return true;
    // The question waited in an event loop, where the unit may have gone.
    unit = m_held.ForAction(m_prompts, this);
    if (!unit)
        return true;
    QSet<double> dates;
    for (const int row : m_list->selectedRows())
        dates.insert(m_list->cellTag(row, 0).toDouble());
    // The rows go once their records have gone: the store may refuse (the
    // unit is rebuilt or reaped) or ask again before it removes every
    // record, and the records stay on a refusal or a no.
    // The store's own questions come over this window, as the first did.
    ui::PromptsWhileHeld overThisWindow(m_prompts, this, m_held);
    if (!unit->DeletePointsByDate(&dates, overThisWindow)) {
        if (m_held.gone())
            m_prompts.showMessage(this, m_held.GoneMessage());
        return true;
    }
    // Every record at those dates is gone, so every row showing one goes,
    // wherever sorting or loading meanwhile put it.
    for (int row = m_list->rowCount() - 1; row >= 0; --row) {
        if (dates.contains(m_list->cellTag(row, 0).toDouble()))
            m_list->removeRow(row);
        YieldToNextThread();
    }
    return true;
}

bool QueryListWindow::FileSave_Action()
{
    const FileType& type = FileTypes2::TextPlain();
    const std::optional<QString> path =
        m_prompts.askSaveFile(this, type.Name, QStringLiteral("csv"), QStringLiteral("query.csv"));
    if (path)
        SaveRows(*path);
    return true;
}

bool QueryListWindow::SaveRows(const QString& path)
{
    QByteArray bytes;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        bytes += csvField(m_list->cell(row, 0));
        bytes += ',';
        bytes += csvField(m_list->cell(row, 1));
        bytes += '\n';
    }
    const SafeReplace::Result result =
        SafeReplace::ReplaceFile(m_files, FolderItem(path), SafeReplace::TempName(kSaveTempName), bytes);
    if (!result.ok()) {
        Globals::WriteLog(QStringLiteral("could not save the query list: ") + result.Describe(), Globals::kOrdinary);
        m_prompts.showMessage(this, QStringLiteral("The list could not be saved: ") + result.Describe());
        return false;
    }
    return true;
}
