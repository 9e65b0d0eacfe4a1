#pragma once
// Header only.

#include <QElapsedTimer>
#include <QTest>

// Looks every stepMs, the events going on meanwhile, until condition holds; whether it did
// within timeoutMs. The first look that sees it decides and nothing looks again, so a state
// the program only passes through (a dialog that closes itself) counts once seen, where
// QTRY_* evaluate their expression once or twice more after it held. The step suits a look
// that costs a process start, as an xdotool run does.
template <typename Condition>
bool seenWithin(int timeoutMs, Condition condition, int stepMs = 100)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QTest::qWait(stepMs);
    }
}
