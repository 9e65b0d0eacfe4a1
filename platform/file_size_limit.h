#pragma once

// The file size limit that a shell's "ulimit -f" sets. By default a write past it ends the
// process (SIGXFSZ), losing whatever it had not saved yet.
namespace platform {

// From now on a write past the limit fails with EFBIG ("File too large"), as a full disk's
// does, and is told like any failed save. The signal is caught, not ignored: programs this
// one starts would inherit an ignored signal, while a handler goes with the exec.
// Nonzero on success.
int failWritesPastFileSizeLimit();

} // namespace platform
