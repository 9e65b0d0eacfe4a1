/*
 * Lowers and raises again the calling thread's two file-permission override capabilities through
 * raw capget and capset, so that OwnerRightsOnly can bracket a scope in which modes apply as they
 * do to the owner. whyOwnerRightsAreNotAsked tests for root whether the effective-rights access
 * call exists.
 */
#include "tests/support/owner_rights.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void changeOverride(bool raise)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // If the capabilities cannot be read, nothing is changed and no failure is reported.
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (raise)
        data[0].effective |= bits & data[0].permitted;
    else
        data[0].effective &= ~bits;
    syscall(SYS_capset, &header, data);
}

} // namespace

OwnerRightsOnly::OwnerRightsOnly()
{
    changeOverride(false);
}

OwnerRightsOnly::~OwnerRightsOnly()
{
    changeOverride(true);
}

QString whyOwnerRightsAreNotAsked()
{
    if (getuid() != 0)
        return QString();
    // The system itself is asked, past any stand-in of the C library's call.
    if (syscall(SYS_faccessat2, AT_FDCWD, "/", F_OK, AT_EACCESS) == 0)
        return QString();
    return QStringLiteral("faccessat2 is refused here (%1): the older calls answer for the "
                          "real user, root, with the override it may raise again")
        .arg(QString::fromLocal8Bit(strerror(errno)));
}
