#pragma once

// Hexadecimal dumps for log lines: "%02X " per byte (or "%04X " when wide), at most 2000
// bytes. The text lives in a buffer of the calling thread and stays valid until that
// thread's next call of the same formatter. Null for null data or nothing to format.
const char* FormatHex(const void* data, unsigned length);
const char* FormatHexWide(const unsigned char* data, int length, bool wide);
