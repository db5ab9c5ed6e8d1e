#include "ui/unitlist/OrphanedUnitsWindow.h"

#include "core/Log.h"
#include "hostlink/QSSupport.h"
#include "platform/Baton.h"
#include "store/IndexSupport.h"
#include "ui/common/ListBox.h"
#include "ui/dialogs/AreYouSureDialog.h"
#include "ui/unitlist/UnitTag.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

QPointer<OrphanedUnitsWindow> gWindow;

constexpr int kSystemFontPixels = 13;

}  // namespace

OrphanedUnitsWindow* OrphanedUnitsWindow::Show()
{
    if (!gWindow) {
        gWindow = new OrphanedUnitsWindow();
        gWindow->BuildList();
    }
    gWindow->show();
    gWindow->raise();
    gWindow->activateWindow();
    return gWindow.data();
}

OrphanedUnitsWindow* OrphanedUnitsWindow::current()
{
    return gWindow.data();
}

bool OrphanedUnitsWindow::isOrphaned(const cDatabase& unit)
{
    if (unit.isInQuenstar || !QSSupport::UnitListArrivedOnThisConnection() || !IndexSupport::gUnitIndexByID)
        return false;
    return IndexSupport::gUnitIndexByID->value(unit.UniqueID).get() == &unit;
}

OrphanedUnitsWindow::OrphanedUnitsWindow() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    QFont font = this->font();
    font.setPixelSize(kSystemFontPixels);
    setFont(font);
    makeControls();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void OrphanedUnitsWindow::makeControls()
{
    mExplanation = new QLabel(kExplanation, this);
    mExplanation->setObjectName(QStringLiteral("Label1"));
    mExplanation->setGeometry(20, 20, 416, 67);
    mExplanation->setWordWrap(true);
    mExplanation->setTextFormat(Qt::PlainText);
    mExplanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    mCount = new QLabel(QStringLiteral("0 units found"), this);
    mCount->setObjectName(QStringLiteral("CountLabel"));
    mCount->setGeometry(20, 101, 416, 20);
    mCount->setAlignment(Qt::AlignCenter);
    mCount->setTextFormat(Qt::PlainText);
    QFont bold = mCount->font();
    bold.setBold(true);
    mCount->setFont(bold);

    mList = new ListBox(this);
    mList->setObjectName(QStringLiteral("Listbox1"));
    mList->setGeometry(20, 133, 416, 359);
    mList->setColumns(1);
    mList->setColumnWidths(QStringLiteral("*"));
    mList->setMultipleSelection(true);
    mList->setHeading(0, QStringLiteral("Unit Name:"));

    mRemove = new QPushButton(QStringLiteral("Remove From List"), this);
    mRemove->setObjectName(QStringLiteral("removeFromListButton"));
    mRemove->setGeometry(20, 504, 143, 20);
    mRemove->setEnabled(false);

    mRefresh = new QPushButton(QStringLiteral("Refresh List"), this);
    mRefresh->setObjectName(QStringLiteral("refreshButton"));
    mRefresh->setGeometry(20, 550, 143, 20);

    mCancel = new QPushButton(QStringLiteral("Cancel"), this);
    mCancel->setObjectName(QStringLiteral("CancelButton"));
    mCancel->setGeometry(200, 550, 80, 20);

    mDelete = new QPushButton(QStringLiteral("Delete"), this);
    mDelete->setObjectName(QStringLiteral("DeleteButton"));
    mDelete->setGeometry(292, 550, 144, 20);

    // No default button: Return deletes nothing.
    for (QPushButton* button : {mRemove, mRefresh, mCancel, mDelete}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(mExplanation, mList);
    setTabOrder(mList, mRemove);
    setTabOrder(mRemove, mDelete);
    setTabOrder(mDelete, mCancel);
    setTabOrder(mCancel, mRefresh);
    setTabOrder(mRefresh, mCount);

    mList->hooks.selectionChange = [this] { mRemove->setEnabled(mList->selectedCount() > 0); };
    connect(mRemove, &QPushButton::clicked, this, [this] { removeFromListButton_Action(); });
    connect(mRefresh, &QPushButton::clicked, this, [this] { BuildList(); });
    connect(mCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(mDelete, &QPushButton::clicked, this, [this] { DeleteButton_Action(); });
}

void OrphanedUnitsWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        mCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrphanedUnitsWindow::closeEvent(QCloseEvent* event)
{
    if (gWindow == this)
        gWindow = nullptr;
    event->accept();
}

void OrphanedUnitsWindow::showCount()
{
    mCount->setText(QString::number(mList->rowCount()) + QStringLiteral(" orphaned units found"));
}

void OrphanedUnitsWindow::BuildList()
{
    mList->deleteAllRows();
    // Before the host's unit list has arrived over this connection every
    // unit only looks unreported: list none.
    const bool unitListArrived = QSSupport::UnitListArrivedOnThisConnection();
    if (unitListArrived && IndexSupport::gUnitIndexByID) {
        const qsizetype count = IndexSupport::gUnitIndexByID->size();
        for (qsizetype i = 0; i < count && i < IndexSupport::gUnitIndexByID->size(); ++i) {
            const IndexSupport::UnitRef& unit = IndexSupport::gUnitIndexByID->valueAt(i);
            if (unit && !unit->isInQuenstar)
                mList->addRow({unit->name}, {makeUnitTag(unit)});
            YieldToNextThread();
        }
    }
    mList->sortRows(0, mList->sortedColumn() == 0 ? mList->sortOrder() : Qt::AscendingOrder);
    mDelete->setEnabled(mList->rowCount() > 0);
    showCount();
    if (!unitListArrived)
        mExplanation->setText(kNoUnitList);
}

void OrphanedUnitsWindow::removeFromListButton_Action()
{
    for (int row = mList->rowCount() - 1; row >= 0; --row) {
        if (mList->isSelected(row))
            mList->removeRow(row);
        YieldToNextThread();
    }
    showCount();
}

void OrphanedUnitsWindow::DeleteButton_Action()
{
    const int rows = mList->rowCount();
    const QString prompt = QStringLiteral("Are you sure you wish to delete the stored data for ") +
                           QString::number(rows) + QStringLiteral(" units?");
    if (!AreYouSureDialog::Ask(this, prompt))
        return;
    for (int row = 0; row < rows; ++row) {
        const IndexSupport::UnitRef unit = unitFromTag(mList->cellTag(row, 0));
        // Gone already (deleted from its detail window): nothing to do.
        if (!unit)
            continue;
        if (!isOrphaned(*unit)) {
            Globals::WriteLog(QStringLiteral("orphaned units: ") + unit->name +
                                  QStringLiteral(" is reported by Quenstar again; its stored data is kept"),
                              Globals::kOrdinary);
            continue;
        }
        unit->Delete();
        YieldToNextThread();
    }
    close();
}
