#include "app/records_format.h"

#include <QStringList>

namespace {

const QChar kEscape = QLatin1Char('|');
const QChar kBackslash = QLatin1Char('\\');

bool isSeparator(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char(',') || c == QLatin1Char('#');
}

// Line ends as written after a "|", so that an entry stays on its line.
const char kLineEnds[] = "\n\r";
const char kLineEndLetters[] = "nr";

bool isLineEnd(QChar c)
{
    return QLatin1String(kLineEnds).contains(c);
}

// What a "|" stands before in a line this program writes.
bool isEscapable(QChar c)
{
    return isSeparator(c) || c == kEscape || c == kBackslash
           || QLatin1String(kLineEndLetters).contains(c);
}

// c as `to` has it where `from` has c; other characters as they are.
QChar translated(QChar c, const char* from, const char* to)
{
    const int at = QLatin1String(from).indexOf(c);
    return at < 0 ? c : QLatin1Char(to[at]);
}

QChar barUnescaped(QChar c)
{
    return translated(c, kLineEndLetters, kLineEnds);
}

QChar asIs(QChar c)
{
    return c;
}

bool isOldEscapable(QChar c)
{
    return isSeparator(c) || c == kBackslash;
}

bool holdsEscape(const QString& line)
{
    for (int i = 0; i + 1 < line.size(); ++i) {
        if (line.at(i) == kEscape && isEscapable(line.at(i + 1)))
            return true;
    }
    return false;
}

bool readsAsBackslashEscaped(const QString& line)
{
    bool escapedSeparator = false;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) != kBackslash)
            continue;
        if (i + 1 == line.size() || !isOldEscapable(line.at(i + 1)))
            return false;
        if (isSeparator(line.at(++i)))
            escapedSeparator = true;
    }
    return escapedSeparator;
}

QString escaped(const QString& text, bool backslashToo)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isSeparator(c) || c == kEscape || isLineEnd(c) || (backslashToo && c == kBackslash))
            out += kEscape;
        out += translated(c, kLineEnds, kLineEndLetters);
    }
    return out;
}

// Pieces between separators that no escape stands before, escapes resolved; an escape
// before any other character is an ordinary character. A null escape cuts at every
// separator.
QStringList pieces(const QString& line, QChar escape, bool (*escapable)(QChar),
                   QChar (*unescaped)(QChar))
{
    QStringList out(QString{});
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!escape.isNull() && c == escape && i + 1 < line.size() && escapable(line.at(i + 1)))
            out.last() += unescaped(line.at(++i));
        else if (isSeparator(c))
            out.append(QString{});
        else
            out.last() += c;
    }
    return out;
}

} // namespace

QString FormatRecordLine(int index, const QString& name, const QString& path)
{
    const QString head = QStringLiteral("APP") + QStringLiteral("[%1]=").arg(index);
    const QString line = head + escaped(name, false) + QLatin1Char('#') + escaped(path, false);
    // A name ending in a backslash would make the line look like the first version's.
    if (!holdsEscape(line) && readsAsBackslashEscaped(line))
        return head + escaped(name, true) + QLatin1Char('#') + escaped(path, true);
    return line;
}

bool ParseRecordLine(const QString& line, QString* name, QString* path)
{
    if (!line.contains(QLatin1String("APP")))
        return false;
    QStringList cut;
    if (holdsEscape(line))
        cut = pieces(line, kEscape, isEscapable, barUnescaped);
    else if (readsAsBackslashEscaped(line))
        cut = pieces(line, kBackslash, isOldEscapable, asIs);
    else
        cut = pieces(line, QChar(), nullptr, asIs);
    if (cut.size() < 3)
        return false;
    *name = cut.at(1);
    *path = cut.at(2);
    return true;
}
