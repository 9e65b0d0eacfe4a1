#include "platform/file_size_limit.h"

#include <csignal>

namespace platform {

namespace {

// The write that crossed the limit returns EFBIG once this has run.
void onFileSizeLimit(int)
{
}

} // namespace

int failWritesPastFileSizeLimit()
{
    struct sigaction action{};
    action.sa_handler = onFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGXFSZ, &action, nullptr) == 0 ? 1 : 0;
}

} // namespace platform
