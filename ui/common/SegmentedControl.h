#pragma once
// The framework's segmented control in its momentary mode: a row of
// segments of one width, each acting as a push button; no segment stays
// selected, so the same segment can be clicked again at once.

#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace ui {

class SegmentedControl : public QWidget {
public:
    SegmentedControl(QWidget* parent, const QStringList& segments, int segmentWidth);
    int segmentCount() const;
    QString segmentText(int index) const;
    QPushButton* segment(int index) const;
    // Called with the clicked segment's index, 0 for the first.
    std::function<void(int index)> onAction;

private:
    QList<QPushButton*> m_segments;
};

}  // namespace ui
