#pragma once
// The unit list's toolbar: three buttons, each opening a menu of commands
// for the selected units. The buttons show their labels only and stay
// enabled whatever the selection.

#include <QString>
#include <QStringView>
#include <QToolBar>

#include <array>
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

    // The menus' rows, top to bottom. Fixed texts, built at compile time.
    static constexpr std::array<QStringView, 2> kEnableRows{u"Enable Selection", u"Disable Selection"};
    static constexpr std::array<QStringView, 6> kReapRows{u"30 days",  u"60 days", u"90 days",
                                                          u"6 months", u"1 year",  u"forever"};
    static constexpr std::array<QStringView, 2> kIgnoreOffRows{u"Ignore Offs", u"Record Offs"};

    // Builds the three menus; a chosen row's text goes to `chosen`.
    void Open(const std::function<void(const QString& rowText)>& chosen);

private:
    QToolButton* addDropDownButton(const QString& name, const QString& caption);
};
