/*
 * Builds the fixed-size, application-modal window of an icon canvas, a bar and a label. The icon
 * travels by value from the constructor through the canvas's factory lambda into the canvas, which
 * paints it on demand. The accessors find the controls by the names in the table, and the driver
 * writes progress through them.
 */
#include "ui/maintenance/LoadingProgressWindow.h"

#include "ui/common/ControlTable.h"
#include "ui/maintenance/ProgressBars.h"

#include <QLabel>
#include <QPainter>

using ui::ControlKind;

namespace {

// Paints the icon's top-left 128 x 128 points into its 64 x 64 square.
class LoadingIconCanvas : public QWidget {
public:
    LoadingIconCanvas(QWidget* parent, const QImage& icon) : QWidget(parent), mIcon(icon) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage& picture = mIcon;
        // Without an icon nothing is painted, and the translucent canvas shows the window behind
        // it.
        if (picture.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The source rectangle counts in the image's pixels, the target in points. At a ratio of 2
        // the 128 points are 256 x 256 pixels, drawn into 64 x 64 points.
        const double ratio = picture.devicePixelRatio();
        p.drawImage(QRectF(0, 0, 64, 64), picture, QRectF(0, 0, 128 * ratio, 128 * ratio));
    }

private:
    QImage mIcon;
};

ui::ControlTable loadingControls(const QImage& icon)
{
    return {
        {.name = "Canvas1",
         .kind = ControlKind::Custom,
         .geometry = {20, 7, 64, 64},
         .make = [icon](QWidget* parent) -> QWidget* {
             auto* canvas = new LoadingIconCanvas(parent, icon);
             canvas->setAttribute(Qt::WA_TranslucentBackground);
             canvas->setFocusPolicy(Qt::NoFocus);
             return canvas;
         }},
        {.name = "ProgressBar1",
         .kind = ControlKind::ProgressBar,
         .geometry = {96, 13, 297, 20},
         .value = 0,
         .maximum = 100},
        {.name = "StaticText1",
         .kind = ControlKind::Label,
         .geometry = {96, 45, 297, 20},
         .text = "Untitled",
         .textColor = Qt::black},
    };
}

}  // namespace

LoadingProgressWindow::LoadingProgressWindow(const QImage& icon)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("LoadingProgressWindow"));
    // Closing deletes the window, which also clears the driver's QPointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Modality has to be set while the window is still hidden; on a visible window it takes no
    // effect until it is shown again.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(kTitle);
    setFixedSize(413, 85);
    ui::BuildControls(this, loadingControls(icon));
}

QLabel* LoadingProgressWindow::StaticText1() const
{
    return ui::Control<QLabel>(this, QStringLiteral("StaticText1"));
}
QProgressBar* LoadingProgressWindow::ProgressBar1() const
{
    return ui::Control<QProgressBar>(this, QStringLiteral("ProgressBar1"));
}
QWidget* LoadingProgressWindow::Canvas1() const
{
    return ui::Control<QWidget>(this, QStringLiteral("Canvas1"));
}
