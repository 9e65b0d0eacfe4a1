#pragma once

// Log threshold: a line is written when its level is at most this value; 0 switches
// the log off. Levels in use: 3 failures, 6 steps, 7 byte-level traces.
extern int g_logLevel;

// Writes one line to "<working dir>/log/pcv_log.txt" when that folder exists. The file is
// opened (and truncated) by the first line that finds the folder and stays open; lines are
// appended at the file's end and flushed at once. Safe to call from any thread: lines
// never interleave.
void WriteLog(const char* function, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
