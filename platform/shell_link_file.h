#pragma once

#include <QString>

// The Windows shortcut file (.lnk), read by Debian's liblnk.
namespace platform {

// The Windows code page in which shortcuts' 8-bit strings are read: the number in the
// environment variable QUORVEL_SHORTCUT_CODEPAGE (936, 1252, ...) when it holds one, else
// the code page Windows uses for 8-bit text on a system of the user's language.
int shortcutCodePage();

// The local path the shortcut points to (the recorded local base path followed by the
// common path suffix) of the shortcut file at `path`, with forward slashes; empty when the
// file is no shortcut or records no local path. 8-bit strings are read in `codePage`.
QString shellLinkLocalTarget(const QString& path, int codePage = shortcutCodePage());

} // namespace platform
