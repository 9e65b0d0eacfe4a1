#pragma once

// Milliseconds since local midnight, 0 to 86 399 999.
int GetDayMilliseconds();

// 0 for a negative start; otherwise the absolute difference between now and start.
// Across midnight this is large, so a time-out measured with it ends at once.
int GetElapsedMilliseconds(int start);

// Replaces the wall clock behind GetDayMilliseconds (tests); nullptr restores it.
using DayMillisecondsSource = int (*)();
void SetDayMillisecondsSource(DayMillisecondsSource source);
