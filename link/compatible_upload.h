#pragma once

#include "link/serial_device.h"

// How the compatible upload writes each byte: Ra2Ra3Com_Write, unless a test stands in for
// a line whose writes fail now and then.
using Ra2Ra3ByteWriter = int (*)(COMDEV* device, const void* bytes, int length);
extern Ra2Ra3ByteWriter g_ra2Ra3ByteWriter;
