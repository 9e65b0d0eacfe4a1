#include "app/records_format.h"

#include <QStringList>

namespace {

const QChar kEscape = QLatin1Char('\\');

bool isSeparator(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char(',') || c == QLatin1Char('#');
}

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == kEscape || isSeparator(c))
            out += kEscape;
        out += c;
    }
    return out;
}

// Pieces between unescaped separators, escapes resolved. A backslash before any other
// character stays as it is.
QStringList pieces(const QString& line)
{
    QStringList out(QString{});
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == kEscape && i + 1 < line.size()
            && (line.at(i + 1) == kEscape || isSeparator(line.at(i + 1)))) {
            out.last() += line.at(++i);
        } else if (isSeparator(c)) {
            out.append(QString{});
        } else {
            out.last() += c;
        }
    }
    return out;
}

} // namespace

QString FormatRecordLine(int index, const QString& name, const QString& path)
{
    return QStringLiteral("APP") + QStringLiteral("[%1]=").arg(index) + escaped(name)
           + QLatin1Char('#') + escaped(path);
}

bool ParseRecordLine(const QString& line, QString* name, QString* path)
{
    if (!line.contains(QLatin1String("APP")))
        return false;
    const QStringList cut = pieces(line);
    if (cut.size() < 3)
        return false;
    *name = cut.at(1);
    *path = cut.at(2);
    return true;
}
