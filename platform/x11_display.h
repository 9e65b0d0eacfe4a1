#pragma once

#include <mutex>

typedef struct _XDisplay Display;

// Shared by the X11 backends: the program's own connection to the X server (the toolkit's
// is not ours to use), opened at first use and kept for the life of the process; nullptr
// when no server is reachable. Hold x11DisplayMutex() while using it: more than one thread
// may ask.
namespace platform {

Display* x11Display();
std::mutex& x11DisplayMutex();

} // namespace platform
