/*
 * A diagnostic window that adds plain text reports to the end of one text area. Two buttons write
 * a count of live objects and the traffic of the host link, and a timer moves waiting debug log
 * entries into the same text once a second. The log queue is opened by the constructor and closed
 * once, by the close event or, failing that, by the destructor. Building a report is kept apart
 * from gathering its figures, so the report functions work on plain values.
 */
#include "ui/menus/memoryWindow.h"

#include "core/Log.h"
#include "core/MemoryDebugLog.h"
#include "hostlink/QuenstarLink.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "store/IndexSupport.h"
#include "ui/common/ControlTable.h"
#include "ui/common/MenuModel.h"
#include "ui/common/WindowPlace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <malloc.h>

using ui::ControlKind;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Walks the tree depth first and lists an object before its children. Every object adds one entry,
// so a class name appears as often as it has instances.
void collectObjects(const QObject* object, QStringList& names)
{
    names << QString::fromLatin1(object->metaObject()->className());
    for (const QObject* child : object->children())
        collectObjects(child, names);
}

}  // namespace

// The window shows itself at the end of construction and deletes itself when closed, so it has to
// be created with new and not be deleted again by its maker after a close.
memoryWindow::memoryWindow(IndexSupport& catalogue, const QuenstarLink* link, ui::MenuModel* menus)
    : mCatalogue(catalogue), mLink(link)
{
    setObjectName(QStringLiteral("memoryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Untitled"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("memoryWindowContent"));
    content->resize(552, 626);
    setCentralWidget(content);
    ui::BuildControls(content, {
                                   {.name = "TextArea1",
                                    .kind = ControlKind::TextArea,
                                    .geometry = {0, 0, 552, 575},
                                    .anchors = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
                                    .tabIndex = 0},
                                   {.name = "CountObjectsButton",
                                    .kind = ControlKind::PushButton,
                                    .geometry = {20, 587, 123, 20},
                                    .anchors = Qt::LeftEdge | Qt::BottomEdge,
                                    .text = "Count Objects",
                                    .tabIndex = 1},
                                   {.name = "QuenstarBufferButton",
                                    .kind = ControlKind::PushButton,
                                    .geometry = {155, 587, 123, 20},
                                    .anchors = Qt::LeftEdge | Qt::BottomEdge,
                                    .text = "Quenstar Buffer",
                                    .tabIndex = 2},
                               });
    TextArea1()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines wrap at the width of the widget, so there is nothing to scroll to sideways.
    TextArea1()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(ui::Control<QPushButton>(this, QStringLiteral("CountObjectsButton")), &QPushButton::clicked, this,
            [this] { CountObjectsButton_Action(); });
    connect(ui::Control<QPushButton>(this, QStringLiteral("QuenstarBufferButton")), &QPushButton::clicked, this,
            [this] { QuenstarBufferButton_Action(); });

    // A child of the window, so the ticking ends with it and the lambda cannot outlive the object
    // it captures.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] { Timer1_Action(); });
    timer->start();

    // Without a menu model the window simply has no menu bar.
    if (menus)
        menus->installOn(this);
    setMinimumSize(64, 64);
    // The layout's 552 x 626 is the content's, below the menu bar.
    ui::ResizeContent(this, QSize(552, 626));
    // Opened only when the window is fully built; entries are first taken at the timer's next
    // tick, up to a second later.
    MemoryDebugLog::Open();
    show();
}

memoryWindow::~memoryWindow()
{
    // Entries still waiting go with the window; a closed window's went at
    // its close, and the queue may serve a later window by now.
    if (!m_closed)
        MemoryDebugLog::Close();
}

QPlainTextEdit* memoryWindow::TextArea1() const
{
    return ui::Control<QPlainTextEdit>(this, QStringLiteral("TextArea1"));
}

// Writes through a cursor of its own, so text lands at the end wherever the user has clicked. No
// line end is added: the caller's text must bring its own.
void memoryWindow::append(const QString& text)
{
    QTextCursor end(TextArea1()->document());
    end.movePosition(QTextCursor::End);
    // The reports' CR LF line ends are one line end in the text area.
    QString shown = text;
    shown.replace(kCRLF, QStringLiteral("\n"));
    end.insertText(shown);
}

// Counts equal names, then lists them by ascending count. For QTimer, QWidget, QTimer the entries
// are 000002:QTimer and 000001:QWidget; sorting puts QWidget first, and the lines read "000001
// QWidget" and "000002   QTimer". Equal counts fall back to the order of the names. An empty list
// gives only the two heading lines and a blank one.
QString memoryWindow::ObjectReport(const QStringList& classNames, qint64 bytesInUse)
{
    QString report = QStringLiteral("Object Count: ") + QString::number(classNames.size()) + kCRLF +
                     QStringLiteral("Memory Used: ") + Format(double(bytesInUse), QStringLiteral("#,")) + kCRLF + kCRLF;
    QMap<QString, qint64> counts;
    for (const QString& name : classNames) {
        ++counts[name];
        // The lists can be long, so other threads get a turn after every step. Only strings held
        // by this call are used across the yields.
        YieldToNextThread();
    }
    QStringList entries;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        entries << Format(double(it.value()), QStringLiteral("000000")) + QLatin1Char(':') + it.key();
        YieldToNextThread();
    }
    // Sorted as text: the fixed-width counts put the most numerous last.
    entries.sort(Qt::CaseSensitive);
    for (const QString& entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(':'));
        report += fields.value(0) + QStringLiteral("   ") + fields.value(1) + kCRLF;
        YieldToNextThread();
    }
    return report;
}

// The line feeds at both ends set the report off from whatever was appended before and comes after
// it.
QString memoryWindow::BufferReport(double totalReceived, qint64 bufferBytes)
{
    return QStringLiteral("\n") + QStringLiteral("Quenstar total transferred: ") +
           Format(totalReceived, QStringLiteral("#,###,###,###,###,###,###,###")) +
           QStringLiteral(" Current Buffer Size: ") +
           Format(double(bufferBytes), QStringLiteral("#,###,###,###,###,###,###")) + QStringLiteral("\n");
}

QStringList memoryWindow::LiveObjectClassNames(IndexSupport& catalogue)
{
    // Names are taken at once, so objects that go while the report is built
    // cannot fail it.
    QStringList names;
    if (QCoreApplication* app = QCoreApplication::instance())
        collectObjects(app, names);
    // A second walk is needed because widgets can only have widgets as parents, so windows are not
    // found among the application object's children.
    for (const QWidget* window : QApplication::topLevelWidgets())
        collectObjects(window, names);
    // Units are not QObjects in these trees, so they are added by number: three units give three
    // equal entries, which the report counts as 3. Without an index there is nothing to count and
    // they are left out.
    if (catalogue.gUnitIndexByID) {
        const qint64 units = catalogue.GetDatabaseCount();
        for (qint64 i = 0; i < units; ++i)
            names << QStringLiteral("cDatabase");
    }
    return names;
}

qint64 memoryWindow::MemoryInUse()
{
    return qint64(Allocator::BytesInUse());
}

void memoryWindow::CountObjectsButton_Action()
{
    // The names are complete before the report starts to yield, and the memory figure is also
    // taken beforehand, so both describe nearly the same moment.
    append(ObjectReport(LiveObjectClassNames(mCatalogue), MemoryInUse()));
}

void memoryWindow::QuenstarBufferButton_Action()
{
    // A missing link and a link without a socket are treated alike. The pointer is only borrowed
    // for this call.
    const auto* socket = mLink ? mLink->QuenstarSocket.get() : nullptr;
    if (!socket) {
        // Stopped link: say so instead of leaving the user with nothing.
        Globals::WriteLog(QStringLiteral("memory window: no host connection to report on"), Globals::kError);
        // The message goes to the log; the text area stays unchanged.
        return;
    }
    append(BufferReport(socket->TotalReceivedBytes, socket->buffer.BufferedBytes()));
}

void memoryWindow::Timer1_Action()
{
    // Entries added while this drain yields are shown in the same drain.
    while (const std::optional<QString> entry = MemoryDebugLog::TakeFirst()) {
        // The entry has already left the queue and is a copy of our own, so the yield below cannot
        // affect it. The loop ends when the queue has nothing more to give.
        append(*entry);
        YieldToNextThread();
    }
}

void memoryWindow::closeEvent(QCloseEvent* event)
{
    // Event_CancelClose: the close goes ahead, quitting or not.
    m_closed = true;
    // The flag is set first, so the destructor, which runs later, does not close the queue a
    // second time.
    MemoryDebugLog::Close();
    QMainWindow::closeEvent(event);
}
