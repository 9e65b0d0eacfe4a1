#pragma once

#include "app/app_info.h"

#include <QPair>
#include <QString>
#include <QVector>

// "Records.ini" as a whole: UTF-8 without a BOM, one line per entry, each ending in a line
// feed; an empty list is an empty file.

// What a look at the file found.
const int kRecordsTaken = 0;      // no file, or a list: entries, or none but blanks and a BOM
const int kRecordsUnreadable = 1; // there, but it can't be opened or read
const int kRecordsNoEntry = 2;    // holds other bytes, but not one entry

// Writes the list to a new file beside fileName, forces it to disk and renames it over
// fileName, so that a write cut short leaves the previous list whole. A fileName that is
// there but can't be read, or holds no entry and more than blanks, is first moved to
// "<fileName>.unreadable" (".1", ".2", ... when taken); one that can't be moved is not
// written over. startFound is what ReadRecordsFile found at the start of the run: when that
// gave no list, the file is moved aside whatever it holds by now, since the list in memory
// did not come from it, and *startFound becomes kRecordsTaken once it is moved or gone.
// What was kept aside, and whether the list was then saved, is said on standard error and
// in the log once the save is over. False when the list could not be saved, said there too
// with the system's reason; fileName then holds what it held, unless it was just kept
// aside, and *failure, when given, receives that reason ("No space left on device"). It is
// emptied on success.
bool WriteRecordsFile(const QString& fileName, const QVector<AppInfo>& apps,
                      int* startFound = nullptr, QString* failure = nullptr);

// Name and path of every line to take, in file order; empty when there is no readable file.
// found, when given, receives what the look at the file found.
QVector<QPair<QString, QString>> ReadRecordsFile(const QString& fileName, int* found = nullptr);
