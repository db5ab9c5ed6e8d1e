#include "ui/menus/AboutBox.h"

#include "core/ProgramVersion.h"
#include "ui/common/ControlTable.h"
#include "ui/common/DesktopServices.h"
#include "ui/common/WindowPlace.h"
#include "ui/menus/MenuBar1.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

using ui::ControlKind;

namespace {

// The icon canvas: asks for the icon at every paint, so a picture that could
// not be loaded is tried again at the next one.
class AboutIcon : public QWidget {
public:
    AboutIcon(QWidget* parent, const MenuBar1& bar) : QWidget(parent), mBar(bar) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage icon = mBar.appIcon ? mBar.appIcon() : QImage();
        if (icon.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 64, 64), icon, QRect(0, 0, 128, 128));
    }

private:
    const MenuBar1& mBar;
};

// The credit's lines at the pitch its two-line, 24-point label was laid out
// for. The fonts here space their lines wider (14 pixels at 10), so a plain
// label would cut the second line's lower part off.
class CreditLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QStringList lines = text().split(QLatin1Char('\n'));
        const int pitch = height() / int(lines.size());
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const QFontMetrics metrics(font());
        for (int i = 0; i < int(lines.size()); ++i) {
            // Each line sits on a baseline that leaves its descenders
            // inside its own pitch.
            const int baseline = (i + 1) * pitch - metrics.descent();
            const int left = (width() - metrics.horizontalAdvance(lines[i])) / 2;
            p.drawText(QPoint(left, baseline), lines[i]);
        }
    }
};

const QString kCredit = QStringLiteral("Records and graphs home-automation history.\nMade by Pellwick.");

}  // namespace

AboutBox* AboutBox::Shared(MenuBar1& bar)
{
    if (!bar.aboutBox)
        bar.aboutBox = new AboutBox(bar);
    return bar.aboutBox;
}

QString AboutBox::VersionText(const QString& shortVersion, int nonReleaseVersion)
{
    return QStringLiteral("Version: ") + shortVersion + QStringLiteral("(build ") + QString::number(nonReleaseVersion) +
           QLatin1Char(')');
}

QPoint AboutBox::CentredTopLeft(const QSize& screen, const QSize& content)
{
    return QPoint(screen.width() / 2 - content.width() / 2, screen.height() / 2 - content.height() / 2);
}

AboutBox::AboutBox(MenuBar1& bar) : mBar(bar)
{
    setObjectName(QStringLiteral("AboutBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About: Vemo"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("AboutBoxContent"));
    content->setFixedSize(kWidth, kHeight);
    setCentralWidget(content);
    CreateControls();
    AddMenuHandlers(bar);
    bar.installOn(this);
    // The layout's size is the content's, below the bar: the window keeps
    // whatever height the bar takes on this desktop, not a size guessed
    // before the bar was laid out.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    Event_Open();
    show();
}

void AboutBox::CreateControls()
{
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const QColor linkBlue(0, 0, 255);
    ui::BuildControls(centralWidget(), {
                                           {.name = "Canvas1",
                                            .kind = ControlKind::Custom,
                                            .geometry = {118, 55, 64, 64},
                                            .make = [this](QWidget* parent) { return new AboutIcon(parent, mBar); }},
                                           {.name = "StaticText1",
                                            .geometry = {20, 13, 260, 40},
                                            .text = "Vemo",
                                            .fontPixels = 28,
                                            .bold = true,
                                            .italic = true,
                                            .textColor = Qt::black,
                                            .alignment = centred},
                                           {.name = "StaticText2",
                                            .kind = ControlKind::Custom,
                                            .geometry = {20, 173, 260, 24},
                                            .fontPixels = 10,
                                            .textColor = Qt::black,
                                            .make =
                                                [](QWidget* parent) {
                                                    auto* credit = new CreditLabel(kCredit, parent);
                                                    credit->setTextFormat(Qt::PlainText);
                                                    return credit;
                                                }},
                                           {.name = "VersionText",
                                            .geometry = {20, 141, 260, 20},
                                            .text = "Version:",
                                            .textColor = Qt::black,
                                            .alignment = centred},
                                           {.name = "PellwickLinkLabel",
                                            .geometry = {20, 201, 260, 16},
                                            .text = kPellwickAddress,
                                            .fontPixels = 10,
                                            .underline = true,
                                            .textColor = linkBlue,
                                            .alignment = centred},
                                           {.name = "tremsolLinkLabel",
                                            .geometry = {20, 215, 260, 16},
                                            .text = kTremsolAddress,
                                            .fontPixels = 10,
                                            .underline = true,
                                            .textColor = linkBlue,
                                            .alignment = centred},
                                       });
    // VersionText_Open
    ui::Control<QLabel>(this, QStringLiteral("VersionText"))
        ->setText(VersionText(QString::fromLatin1(ProgramVersion::kText), ProgramVersion::kPatch));
    for (const char* link : {"PellwickLinkLabel", "tremsolLinkLabel"}) {
        auto* label = ui::Control<QLabel>(this, QString::fromLatin1(link));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
}

void AboutBox::AddMenuHandlers(MenuBar1& bar)
{
    bar.setWindowHandler(this, QStringLiteral("CloseMenuitem"), [this] {
        close();
        return true;
    });
}

void AboutBox::Event_Open()
{
    const QScreen* main = QGuiApplication::primaryScreen();
    if (!main)
        return;
    // The content is what is centred; the window's own bar sits above it,
    // and the window manager's frame around both.
    ui::PlaceContent(this, centralWidget(), CentredTopLeft(main->geometry().size(), QSize(kWidth, kHeight)));
}

void AboutBox::mousePressEvent(QMouseEvent* event)
{
    // A press on the background (or on a label that does not take presses)
    // closes the box.
    event->accept();
    close();
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            // The address the label shows is the one opened; the box stays.
            mBar.desktop.OpenWebAddress(label->text());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
