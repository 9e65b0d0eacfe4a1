#pragma once

#include "tests/support/owner_rights.h"

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Files that their modes keep from the test, as any user meets them (OwnerRightsOnly), and
// files of another user's.

// Gives the file at path to the user "nobody" with mode; false where only root could.
inline bool giveToAnotherUser(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return geteuid() != 65534 && chown(name.constData(), 65534, 65534) == 0
           && chmod(name.constData(), mode) == 0;
}

// Whether the kernel's lock table shows this process the locks of every process: so it does
// in the machine's first process namespace, and not in a sandbox's.
inline bool lockTableShowsEveryone()
{
    char space[64] = {};
    return readlink("/proc/self/ns/pid", space, sizeof space - 1) > 0
           && std::strcmp(space, "pid:[4026531836]") == 0;
}
