/*
 * Waits by checking the clock and handling pending events in rounds until the deadline passes.
 */
#include "app/sleep_with_events.h"

#include <QCoreApplication>
#include <QTime>

void sleepWithEvents(int ms)
{
    const QTime deadline = QTime::currentTime().addMSecs(ms);
    while (QTime::currentTime() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}
