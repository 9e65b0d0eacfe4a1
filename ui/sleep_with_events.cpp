#include "ui/sleep_with_events.h"

#include <QCoreApplication>
#include <QElapsedTimer>

void sleepWithEvents(int ms)
{
    // A steady clock: a deadline by the time of day would end a wait across midnight at once.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}
