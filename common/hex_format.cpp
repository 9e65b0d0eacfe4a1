#include "common/hex_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kAreaSize = 20000;
constexpr unsigned kMaxBytes = 2000;

// One area per thread: the reader, detection, protocol and user-interface threads may all
// format at once without tearing each other's text.
thread_local char s_hexArea[kAreaSize];
thread_local char s_hexWideArea[kAreaSize];

const char* format(char* area, const unsigned char* bytes, unsigned length, const char* pattern)
{
    std::memset(area, 0, kAreaSize);
    char* out = area;
    const unsigned count = std::min(length, kMaxBytes);
    for (unsigned i = 0; i < count; ++i)
        out += std::snprintf(out, 8, pattern, bytes[i]);
    return area;
}

} // namespace

const char* FormatHex(const void* data, unsigned length)
{
    if (data == nullptr || length == 0)
        return nullptr;
    return format(s_hexArea, static_cast<const unsigned char*>(data), length, "%02X ");
}

const char* FormatHexWide(const unsigned char* data, int length, bool wide)
{
    if (data == nullptr || length <= 0)
        return nullptr;
    return format(s_hexWideArea, data, static_cast<unsigned>(length), wide ? "%04X " : "%02X ");
}
