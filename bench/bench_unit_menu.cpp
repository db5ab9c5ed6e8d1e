// The editors' "+" menu of units, measured in one run on a 1366x768 screen
// (the offscreen platform with such a screen, unless another platform or
// screen was chosen), through the button both editors use and the
// program's prompts:
//   1. Pressing "+" with 30,000 unit names until the menu is shown, against
//      the same with a screenful of names (25): at most 5 times (what is
//      left is a pass or two over the rows). The groups of a long menu are
//      made as they open, so the names' count hardly matters.
//   2. For the record, the menu of 3,000 names laid out as one menu, as it
//      was made before (Qt's columns running off the screen), against the
//      screenful; 30,000 took minutes that way.
// Each figure is the best of several turns, taken in turns so that a busy
// machine slows them alike.

#include "BenchRun.h"
#include "platform/cApplication.h"
#include "tests/support/OffscreenScreen.h"
#include "ui/common/LongMenu.h"
#include "ui/common/PopupMenuButton.h"
#include "ui/common/Prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// What the prompts show, the menu grouped to fit or laid out as it comes.
class FlatPrompts : public ui::QtPrompts {
public:
    std::optional<QVariant> popUp(QWidget* parent, const std::vector<PopupRow>& rows, const QPoint& at) override
    {
        QMenu menu(parent);
        ui::FillLongMenu(menu, rows, int(rows.size()));
        menu.exec(at);
        return std::nullopt;
    }
};

// Milliseconds from the press of `button` to its menu shown (then closed).
double pressUntilShown(ui::PopupMenuButton& button)
{
    QElapsedTimer clock;
    double shown = -1;
    QTimer::singleShot(0, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            if (menu->isVisible())
                shown = double(clock.nsecsElapsed()) / 1e6;
            menu->close();
        }
    });
    clock.start();
    button.popUpMenu();
    return shown;
}

void fill(ui::PopupMenuButton& button, int names)
{
    button.deleteAllRows();
    for (int i = 0; i < names; ++i)
        button.addRow(QStringLiteral("unit %1").arg((qint64(i) * 7919) % names, 5, 10, QLatin1Char('0')));
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString onTheScreen = testsupport::OffscreenPlatformOn(dir.path(), QSize(1366, 768));
        if (onTheScreen.isEmpty())
            return 2;
        qputenv("QT_QPA_PLATFORM", onTheScreen.toLocal8Bit());
    }
    cApplication app(argc, argv);
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    ui::QtPrompts prompts;
    FlatPrompts flat;
    auto* button = new ui::PopupMenuButton(&window);
    button->setGeometry(40, 200, 30, 26);
    window.show();
    QApplication::processEvents();

    double screenful = 1e300;
    double many = 1e300;
    double flatFew = 1e300;
    bool shown = true;
    for (int turn = 0; turn < 7; ++turn) {
        button->prompts = &prompts;
        fill(*button, 25);
        const double a = pressUntilShown(*button);
        fill(*button, 30000);
        const double b = pressUntilShown(*button);
        button->prompts = &flat;
        fill(*button, 3000);
        const double c = pressUntilShown(*button);
        shown &= a >= 0 && b >= 0 && c >= 0;
        screenful = std::min(screenful, a);
        many = std::min(many, b);
        flatFew = std::min(flatFew, c);
        QApplication::processEvents();
    }
    std::printf("menu of 25 names shown after        %8.2f ms\n", screenful);
    std::printf("menu of 30,000 names shown after    %8.2f ms\n", many);
    std::printf("3,000 names as one menu shown after %8.2f ms\n", flatFew);
    if (!shown)
        std::printf("A MENU WAS NOT SHOWN\n");
    bool ok = shown;
    ok &= benchrun::report("menu of 30,000 names / menu of 25", many / screenful, many / screenful <= 5, "<= 5");
    benchrun::report("3,000 names as one menu / menu of 25 (before; not judged)", flatFew / screenful, true, "-");
    return ok ? 0 : 1;
}
