#pragma once

#include "tests/support/file_content.h"

#include <QByteArrayList>
#include <QMap>
#include <QString>

#include <algorithm>

// What launch_report (launch_report.cpp) wrote down at `path`: its "key=value" lines.
inline QMap<QByteArray, QByteArray> readLaunchReport(const QString& path)
{
    QMap<QByteArray, QByteArray> report;
    for (const QByteArray& line : contentOf(path).split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            report.insert(line.left(equals), line.mid(equals + 1));
    }
    return report;
}

// ... and the environment it got, sorted.
inline QByteArrayList launchReportEnvironment(const QString& path)
{
    QByteArrayList entries = contentOf(path + QStringLiteral(".env")).split('\0');
    entries.removeAll(QByteArray());
    std::sort(entries.begin(), entries.end());
    return entries;
}
