#pragma once

// Milliseconds since local midnight, 0 to 86 399 999.
int GetDayMilliseconds();

// 0 for a negative start; otherwise the absolute difference between now and start.
// Across midnight this is large, so a time-out measured with it ends at once.
int GetElapsedMilliseconds(int start);

// One reading of the local wall clock: the date, the time of day and the milliseconds since
// midnight all come from it, so they never disagree at a second's or a day's turn.
struct LocalClockReading {
    int year;   // four digits
    int month;  // 1 to 12
    int day;    // 1 to 31
    int hour;
    int minute;
    int second;
    int dayMilliseconds; // 0 to 86 399 999
};
LocalClockReading ReadLocalClock();

// Replaces the wall clock's time of day behind GetDayMilliseconds and ReadLocalClock
// (tests); the date still comes from the wall clock. nullptr restores it.
using DayMillisecondsSource = int (*)();
void SetDayMillisecondsSource(DayMillisecondsSource source);
