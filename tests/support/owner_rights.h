#pragma once

#include <QString>

// Root reads and writes whatever the modes say. Without these two capabilities the calling
// thread meets the modes as the files' owner does, the way any user meets them; another
// user has nothing to drop.
class OwnerRightsOnly
{
public:
    OwnerRightsOnly();
    ~OwnerRightsOnly();
    OwnerRightsOnly(const OwnerRightsOnly&) = delete;
    OwnerRightsOnly& operator=(const OwnerRightsOnly&) = delete;
};

// Empty where asking whether a file may be written meets the modes under OwnerRightsOnly,
// else why not: without the call that asks with the effective rights (older kernels, some
// containers' filters) the answer goes by the real user, and for root by the rights it
// may raise again, so a read-only file is no refusal to it there.
QString whyOwnerRightsAreNotAsked();
