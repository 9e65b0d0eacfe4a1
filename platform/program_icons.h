#pragma once

#include "platform/byte_view.h"

#include <QByteArray>

// The icon resources of a program file (PE format: .exe, .dll) read from its bytes.
namespace platform {

// The number of icon groups in the file's resources; 0 when it is no program file or has none.
int peIconGroupCount(const ByteView& file);

// The first icon group's image nearest to `side` by `side`, as a complete .ico file; empty
// when the file has no icon group or the first group leads to no image.
QByteArray peFirstIcon(const ByteView& file, int side);

} // namespace platform
