#pragma once

// Returns after about ms milliseconds of handling events, sleeping while none come.
void sleepWithEvents(int ms);
