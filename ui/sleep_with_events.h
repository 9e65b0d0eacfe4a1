#pragma once

// Returns after about ms milliseconds of handling events (at most 100 ms per round).
void sleepWithEvents(int ms);
