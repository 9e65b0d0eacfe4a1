#pragma once

#include "platform/byte_view.h"

#include <QString>

// The Windows shortcut file (.lnk) read from its bytes.
namespace platform {

// The local path the shortcut points to (the recorded local base path followed by the
// common path suffix), with forward slashes; empty when the bytes are no shortcut or the
// shortcut records no local path.
QString shellLinkLocalTarget(const ByteView& file);

} // namespace platform
