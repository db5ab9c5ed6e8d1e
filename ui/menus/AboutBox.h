#pragma once
// The about box: the icon, the name, the version, a credit and the maker's
// two web addresses. The menu bar keeps at most one; a press on its
// background, the Close command or its close button ends it, and the next
// About builds a fresh one.

#include <QMainWindow>
#include <QPoint>
#include <QSize>

class MenuBar1;

class AboutBox : public QMainWindow {
public:
    // The about box `bar` keeps, or a new one (built, version set, centred
    // and shown) showing `bar`, which outlives it and keeps it. The caller
    // brings it to the front.
    static AboutBox* Shared(MenuBar1& bar);

    // "Version: 1.1.0(build 0)": the short version, then the build number
    // with no blank before the parenthesis.
    static QString VersionText(const QString& shortVersion, int nonReleaseVersion);
    // Where the content's top-left goes on a main screen of `screen`: each
    // half truncated before the subtraction (1440 x 900 gives 570, 333).
    static QPoint CentredTopLeft(const QSize& screen, const QSize& content);

    static constexpr int kWidth = 300;
    static constexpr int kHeight = 234;
    static inline const QString kPellwickAddress = QStringLiteral("https://www.pellwick.com/");
    static inline const QString kTremsolAddress = QStringLiteral("https://www.tremsol.com/");

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AboutBox(MenuBar1& bar);
    void CreateControls();
    void AddMenuHandlers(MenuBar1& bar);
    void Event_Open();

    MenuBar1& mBar;
};
