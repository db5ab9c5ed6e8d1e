#pragma once
// The unit list's toolbar: three buttons, each opening a menu of commands
// for the selected units. The buttons show their labels only and stay
// enabled whatever the selection.

#include <QString>
#include <QToolBar>

#include <functional>

class QToolButton;

class UnitLIstToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit UnitLIstToolbar(QWidget* parent = nullptr);

    // Items 0, 1 and 2, in that order.
    QToolButton* EnableItem = nullptr;
    QToolButton* SetReapTimeItem = nullptr;
    QToolButton* IgnoreOffItem = nullptr;

    // The menus' rows, top to bottom.
    static const QStringList kEnableRows;
    static const QStringList kReapRows;
    static const QStringList kIgnoreOffRows;

    // Builds the three menus; a chosen row's text goes to `chosen`.
    void Open(std::function<void(const QString& rowText)> chosen);

private:
    QToolButton* addDropDownButton(const QString& name, const QString& caption);
};
