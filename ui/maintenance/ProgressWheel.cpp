/*
 * Draws a ring of spokes whose darkest one advances a step per timer tick, a full turn taking 12 x
 * 80 = 960 ms. The timer runs between the show and hide events, so a hidden wheel costs no
 * repaints.
 */
#include "ui/maintenance/ProgressWheel.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
}  // namespace

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent)
{
    m_turn.setInterval(kStepMs);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidthF(side / 12.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the wheel's step is darkest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // Opacity falls evenly with age, from 1.0 at age 0 to 0.2 at age 11.
        QColor c = pen.color();
        c.setAlphaF(float(1.0 - 0.8 * age / double(kSpokes - 1)));
        pen.setColor(c);
        p.setPen(pen);
        // With half the pen's width the round cap ends at about 0.46 of the side, inside the
        // square.
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        p.rotate(360.0 / kSpokes);
    }
}

void ProgressWheel::showEvent(QShowEvent*)
{
    m_turn.start();
}

void ProgressWheel::hideEvent(QHideEvent*)
{
    m_turn.stop();
}
