#include "ui/common/SegmentedControl.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ui {

SegmentedControl::SegmentedControl(QWidget* parent, const QStringList& segments, int segmentWidth) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QPushButton(segments[i], this);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        button->setFixedWidth(segmentWidth);
        button->setCheckable(false);
        // A command, never the window's default: Return keeps pressing the
        // window's default button while a segment has the focus.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (onAction)
                onAction(i);
        });
        row->addWidget(button);
        m_segments << button;
    }
    // Sized to fit its segments, as the framework does.
    setFixedWidth(segmentWidth * int(segments.size()));
}

int SegmentedControl::segmentCount() const
{
    return int(m_segments.size());
}
QString SegmentedControl::segmentText(int index) const
{
    return m_segments.value(index) ? m_segments[index]->text() : QString();
}
QPushButton* SegmentedControl::segment(int index) const
{
    return m_segments.value(index);
}

}  // namespace ui
