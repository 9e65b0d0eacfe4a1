#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// The messages of the log lines written after construction under one tag. The log goes to
// "log/pcv_log.txt" in the test's working folder, which the first capture creates.
class LogCapture
{
public:
    LogCapture()
    {
        QDir().mkpath(QStringLiteral("log"));
        m_start = QFile(path()).size();
    }

    QStringList messages(const QString& tag) const
    {
        QFile file(path());
        QStringList found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        file.seek(m_start);
        const QString marker = QStringLiteral("[%1()]").arg(tag);
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const int at = text.indexOf(marker);
            if (at >= 0)
                found << text.mid(at + marker.size());
        }
        return found;
    }

    int count(const QString& tag, const QString& message) const { return messages(tag).count(message); }

private:
    static QString path() { return QStringLiteral("log/pcv_log.txt"); }
    qint64 m_start = 0;
};
