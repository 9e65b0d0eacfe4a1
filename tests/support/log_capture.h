#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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

    // The same, but split where each written line starts rather than at line feeds, so
    // that messages written without a line feed stay apart; trailing line feeds dropped.
    QStringList entries(const QString& tag) const
    {
        QFile file(path());
        QStringList found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        file.seek(m_start);
        static const QRegularExpression header(
            QStringLiteral("\\[\\d+-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +\\d+\\]\\[([^\\]]*)\\(\\)\\]"));
        const QString text = QString::fromUtf8(file.readAll());
        QRegularExpressionMatchIterator it = header.globalMatch(text);
        QRegularExpressionMatch match = it.hasNext() ? it.next() : QRegularExpressionMatch();
        while (match.hasMatch()) {
            const QRegularExpressionMatch next = it.hasNext() ? it.next() : QRegularExpressionMatch();
            const int end = next.hasMatch() ? next.capturedStart() : text.size();
            if (match.captured(1) == tag) {
                QString message = text.mid(match.capturedEnd(), end - match.capturedEnd());
                while (message.endsWith(QLatin1Char('\n')))
                    message.chop(1);
                found << message;
            }
            match = next;
        }
        return found;
    }

private:
    static QString path() { return QStringLiteral("log/pcv_log.txt"); }
    qint64 m_start = 0;
};
