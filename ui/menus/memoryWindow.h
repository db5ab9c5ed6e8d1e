#pragma once
// The debug memory window: on request a report of the program's live objects
// by class with the memory in use, and of the host link's received bytes;
// every second it shows the memory-usage entries that the line-graph
// renderer queued (core/MemoryDebugLog.h) while the window is open. The
// Debug menu's command keeps at most one open (MemDebugWindow).

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class IndexSupport;
class QPlainTextEdit;
class QTimer;
class QuenstarLink;
namespace ui {
class MenuModel;
}

class memoryWindow : public QMainWindow {
public:
    // Opens at once; the object report counts the units of `catalogue`. The
    // host report reads `link`; none: there is no host connection to report
    // on. It shows the menus of `menus` (none: no menu bar). All outlive the
    // window.
    memoryWindow(IndexSupport& catalogue, const QuenstarLink* link = nullptr, ui::MenuModel* menus = nullptr);
    ~memoryWindow() override;

    void CountObjectsButton_Action();
    void QuenstarBufferButton_Action();
    void Timer1_Action();

    // The object report for `classNames` (one name per live object, taken
    // once) and `bytesInUse`, with CR LF line ends.
    static QString ObjectReport(const QStringList& classNames, qint64 bytesInUse);
    // The host buffer report, with the platform's line ends.
    static QString BufferReport(double totalReceived, qint64 bufferBytes);
    // The class name of every live object of the program that can be found:
    // the windows and their controls, the application's own objects, and
    // the units of the catalogue.
    static QStringList LiveObjectClassNames(IndexSupport& catalogue);
    // The bytes the program's allocator holds in use.
    static qint64 MemoryInUse();

    // Whether the window has closed (it is deleted soon after).
    bool closed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Appends at the very end without touching what is there.
    void append(const QString& text);
    QPlainTextEdit* TextArea1() const;

    IndexSupport& mCatalogue;

    const QuenstarLink* mLink;

    // Set by the close; the queue is already closed then, perhaps opened
    // again by the window that followed this one.
    bool m_closed = false;
};
