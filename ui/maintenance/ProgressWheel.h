#pragma once
// The spinning progress wheel of the floating progress window: twelve
// spokes, the bright one moving round while the wheel is visible.

#include <QTimer>
#include <QWidget>

class ProgressWheel : public QWidget {
public:
    explicit ProgressWheel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_turn;
    int m_step = 0;
};
