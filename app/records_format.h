#pragma once

#include <QString>

// One line of "Records.ini": "APP[<index>]=<name>#<path>". The reader cuts a line at every
// "=", "," and "#"; names and paths are written with those three characters and the
// backslash preceded by a backslash, so they survive. A line without any of them is
// written exactly as before, and every older file reads as before: a backslash can be
// part of neither a Windows file name nor a path written with forward slashes.

// The line for entry index, without its line feed.
QString FormatRecordLine(int index, const QString& name, const QString& path);

// The name and the path of a line holding "APP"; false for a line to skip (no "APP",
// or fewer than three pieces).
bool ParseRecordLine(const QString& line, QString* name, QString* path);
