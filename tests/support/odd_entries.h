#pragma once

#include <QByteArray>
#include <QString>

// Things that no start of the program makes, left where its files go.

// Makes one at path: "pipe", "socket", "folder" (with a file "inside" holding "inside"),
// "dangling link", "link" (to target, which is made holding content), "link to a pipe"
// (target made a pipe) or "link to a device" (/dev/zero). False when it can't be made.
bool placeOddEntry(const QString& path, const QString& kind, const QString& target = QString(),
                   const QByteArray& content = QByteArray());

// Whether anything is at path, a link that leads nowhere included.
bool isThere(const QString& path);

// Whether a pipe is at path itself (not behind a link).
bool isPipe(const QString& path);
