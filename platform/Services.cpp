/*
 * Answers the clock and keyboard interfaces from the running system, passing each question
 * straight to DateValue, Qt or Clocks.
 */
#include "platform/Services.h"

#include "platform/Clocks.h"

#include <QGuiApplication>

DateValue SystemClock::Now()
{
    return DateValue::Now();
}

QDateTime SystemClock::LocalNow()
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::Ticks()
{
    return Clocks::Ticks();
}

Qt::KeyboardModifiers SystemModifierKeys::Down()
{
    return QGuiApplication::queryKeyboardModifiers();
}
