/*
 * Encodes text for sending: as hexadecimal digit text, as four-character groups in a CharList, or
 * as its Latin-1 bytes; the three functions share no state.
 */
#include "app/send_encoders.h"

namespace {

QString fourHexDigits(ushort unit)
{
    return QStringLiteral("%1").arg(unit, 4, 16, QLatin1Char('0'));
}

} // namespace

QString toHexText(const QString& text, bool escape)
{
    QString hex;
    for (const QChar ch : text) {
        const ushort unit = ch.unicode();
        if (!escape)
            hex += fourHexDigits(unit);
        else if (unit <= 0xFF)
            hex += ch;
        else
            hex += QStringLiteral("\\u") + fourHexDigits(unit);
    }
    return hex;
}

void encodeClearCommand(QString text, CharList& out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (const char byte : text.toUtf8()) {
        // Unsigned, so a UTF-8 byte above 0x7F indexes kDigits from 0 to 15, never from a negative
        // shift.
        const auto value = static_cast<unsigned char>(byte);
        out.append('0');
        out.append('0');
        out.append(kDigits[value >> 4]);
        out.append(kDigits[value & 0x0F]);
    }
}

void appendLatin1Bytes(QString text, CharList& out)
{
    if (text.isNull())
        return;
    ByteArrayToCharList(text.toLatin1(), out);
}
