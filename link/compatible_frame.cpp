// Compatible family: AA 55 LEN(lo hi) header(4) payload SUM(lo hi) 55 AA, LEN + 6 bytes,
// and text as four hexadecimal digit characters per UTF-16 unit.

#include "link/display_protocol.h"

#include "common/hex_format.h"
#include "common/log.h"
#include "link/log_hex.h"

#include <QDebug>

#include <algorithm>
#include <cstdio>

int COMDEV::ReadRa2Ra3ComByHeader(unsigned char* buffer, int size)
{
    static const char tag[] = "COMDEV::ReadRa2Ra3ComByHeader";
    int unread = 0;
    if (const int decided = startFramedRead({tag, 12, 50, -2, -100}, buffer, size, unread))
        return decided;

    int length = 0;
    for (;;) {
        // A last AA may be the first half of a start pair still on its way: it stays.
        while (unread > 0 && !(ringAt(0) == 0xAA && (unread == 1 || ringAt(1) == 0x55))) {
            drop(1);
            --unread;
        }
        if (unread < 2)
            return -3;
        if (unread < 4)
            return -4;
        length = ringAt(2) | (ringAt(3) << 8);
        if (length + 6 <= std::min(size, int(kRingSize)))
            break;
        // A frame the buffer (or the ring) cannot take would be dropped anyway; waiting for
        // all of it (line noise after a start pair, mostly) would hold up the frames behind it.
        drop(2);
        unread -= 2;
    }
    const int total = length + 6;
    if (unread < total)
        return -4;

    const unsigned char last1 = ringAt(total - 2), last2 = ringAt(total - 1);
    WriteLog(tag, 6,
             "Ra2.Ra3===>, datalen:%d, EndPos:%d, startPos:%d  header:[0x%02x 0x%02x] ender:[0x%02x 0x%02x]",
             length, writePosition(), readPosition(), ringAt(0), ringAt(1), last1, last2);
    WriteLog(tag, 6, "Ra2.Ra3===>[nEndPos-1]:0x%02x [nEndPos]0x%02x", last1, last2);
    if (last1 != 0x55 || last2 != 0xAA) {
        drop(total);
        return -5;
    }
    return copyOut(buffer, total);
}

int Ra2Ra3COM_SndCmdPkg(COMDEV* device, const void* bytes, int length)
{
    if (device == nullptr || bytes == nullptr)
        return -11;
    const int written = device->WriteCom(bytes, length);
    if (written <= 0)
        return 1;
    WriteLog("Ra2Ra3COM_SndCmdPkg", 6, "write (%s)[%d] ok", LogHex(bytes, written), length);
    return 0;
}

int Ra2Ra3Com_Write(COMDEV* device, const void* bytes, int length)
{
    static const char tag[] = "Ra2Ra3Com_Write";
    if (device == nullptr || bytes == nullptr)
        return -11;
    if (Ra2Ra3COM_SndCmdPkg(device, bytes, length) != 0) {
        WriteLog(tag, 3, "write (%s) failed", LogHex(bytes, length));
        return 1;
    }
    WriteLog(tag, 6, " write (%s)[%d] ok", LogHex(bytes, length), length);
    return 0;
}

namespace {

// The display writes lower-case digits. Anything else: 0 above 'f', otherwise its low four
// bits (so 'A' to 'F' give 1 to 6).
int digitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c > 'f' ? 0 : (c & 0x0F);
}

// Four hexadecimal digits of either case; -1 when one is not.
int parseUnit(const QString& digits)
{
    int value = 0;
    for (QChar ch : digits) {
        const int d = ch.isDigit() && ch.unicode() < 0x80 ? ch.unicode() - '0'
                      : ch >= 'a' && ch <= 'f'           ? ch.unicode() - 'a' + 10
                      : ch >= 'A' && ch <= 'F'           ? ch.unicode() - 'A' + 10
                                                         : -1;
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

QString HexTextToUnicodeEscapes(const unsigned char* digits, int length)
{
    const char* dump = FormatHexWide(digits, length, false);
    qDebug("Get incoming data(%d):[%s]\n", length, dump ? dump : "");
    QByteArray escapes;
    if (digits != nullptr) {
        for (int i = 0; i + 4 <= length; i += 4) {
            const int unit = digitValue(digits[i]) << 12 | digitValue(digits[i + 1]) << 8 |
                             digitValue(digits[i + 2]) << 4 | digitValue(digits[i + 3]);
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unit);
            escapes.append(escape);
        }
    }
    const QString result = QString::fromLatin1(escapes);
    qDebug() << "+++++++++" << result;
    return result;
}

QString UnescapeUnicode(QString text)
{
    QString result;
    int at = 0;
    while (at < text.size()) {
        if (text.size() - at >= 6 && text.midRef(at, 2) == QLatin1String("\\u")) {
            const int unit = parseUnit(text.mid(at + 2, 4));
            result.append(QChar(ushort(unit < 0 ? 0 : unit)));
            at += 6;
        } else {
            result.append(text.at(at++));
        }
    }
    return result;
}
