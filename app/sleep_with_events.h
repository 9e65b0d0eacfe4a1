#pragma once

// Returns after about ms milliseconds of handling events (at most 100 ms per round). The
// deadline is a time of day: one that would pass midnight ends the wait at once.
void sleepWithEvents(int ms);
