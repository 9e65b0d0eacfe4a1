#pragma once

#include <QFile>
#include <QString>

#include <cstring>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Files that their modes keep from the test, as any user meets them.

// Root reads and writes whatever the modes say. Without these two capabilities the calling
// thread (and a thread it starts) meets the modes as the files' owner does; another user has
// nothing to drop.
class OwnerRightsOnly
{
public:
    OwnerRightsOnly() { change(false); }
    ~OwnerRightsOnly() { change(true); }

private:
    static void change(bool raise)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        const quint32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (raise)
            data[0].effective |= bits & data[0].permitted;
        else
            data[0].effective &= ~bits;
        syscall(SYS_capset, &header, data);
    }
};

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
