#pragma once

#include "app/app_info.h"

#include <QPair>
#include <QString>
#include <QVector>

// "Records.ini" as a whole: UTF-8 without a BOM, one line per entry, each ending in a line
// feed; an empty list is an empty file.

// Writes the list to a new file beside fileName, forces it to disk and renames it over
// fileName, so that a write cut short leaves the previous list whole. False (and a log
// line) when the file could not be written; fileName is then unchanged.
bool WriteRecordsFile(const QString& fileName, const QVector<AppInfo>& apps);

// Name and path of every line to take, in file order; empty when there is no readable file.
QVector<QPair<QString, QString>> ReadRecordsFile(const QString& fileName);
