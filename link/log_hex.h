#pragma once

#include "common/hex_format.h"

// FormatHex for a log line's "%s": empty text instead of null, and nothing read for a
// count below 1 (a negative count must not turn into a huge unsigned one).
inline const char* LogHex(const void* data, int length)
{
    const char* text = length > 0 ? FormatHex(data, unsigned(length)) : nullptr;
    return text != nullptr ? text : "";
}
