#pragma once

#include "common/char_list.h"

#include <QString>

// Every UTF-16 unit of text as four lower-case hexadecimal digits ("#" gives "0023"). With
// escape, units up to 0xFF stay as they are and larger ones become "\uXXXX" (debug output).
QString toHexText(const QString& text, bool escape);

// Appends "00" and the two lower-case hexadecimal digits of every UTF-8 byte of text, one
// element per character: "#clear" gives "00230063006c006500610072".
void encodeClearCommand(QString text, CharList& out);

// Appends the Latin-1 bytes of text, one element per byte; a null text appends nothing.
void appendLatin1Bytes(QString text, CharList& out);
