#pragma once

#include <QString>

// One line of "Records.ini": "APP[<index>]=<name>#<path>". The reader cuts a line at every
// "=", "," and "#". A name or path holding one of them, or "|", is written with a "|"
// before that character: Windows allows "|" in no file or folder name, so no line of the
// plain format holds an escape, and such files read exactly as they always did. A line
// feed or carriage return (Linux allows both in names) is written as "|n" or "|r", so that
// an entry never spans two lines. A line without any of these characters is written
// exactly as in the plain format.
//
// The first version of this program escaped with a backslash instead. A line is still read
// that way when it holds no "|" escape, holds a backslash before "=", "," or "#", and every
// backslash in it pairs up with the character after it ("\\", "\=", "\,", "\#"): that
// writer never left a backslash alone, while any Windows path with a backslash between two
// folders does.

// The line for entry index, without its line feed.
QString FormatRecordLine(int index, const QString& name, const QString& path);

// The name and the path of a line holding "APP"; false for a line to skip (no "APP",
// or fewer than three pieces).
bool ParseRecordLine(const QString& line, QString* name, QString* path);
