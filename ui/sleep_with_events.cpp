#include "ui/sleep_with_events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

void sleepWithEvents(int ms)
{
    // A steady clock: a deadline by the time of day would end a wait across midnight at once.
    QElapsedTimer elapsed;
    elapsed.start();
    // Blocks between events instead of spinning; the timer wakes the last round at the end.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (elapsed.elapsed() < ms) {
        wake.start(int(ms - elapsed.elapsed()));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
