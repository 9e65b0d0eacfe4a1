#pragma once

#include "app/app_info.h"

#include <QPair>
#include <QString>
#include <QVector>

// "Records.ini" as a whole: UTF-8 without a BOM, one line per entry, each ending in a line
// feed; an empty list is an empty file.

// Writes the list to a new file beside fileName, forces it to disk and renames it over
// fileName, so that a write cut short leaves the previous list whole. A fileName that is
// there but can't be read, or holds bytes and no entry, is first moved to
// "<fileName>.unreadable" (".1", ".2", ... when taken), said on standard error and in the
// log; one that can't be moved is not written over. False (and a log line) when the file
// could not be written; fileName is then unchanged.
bool WriteRecordsFile(const QString& fileName, const QVector<AppInfo>& apps);

// Name and path of every line to take, in file order; empty when there is no readable file.
QVector<QPair<QString, QString>> ReadRecordsFile(const QString& fileName);
