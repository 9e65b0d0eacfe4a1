#pragma once

// Whether a compositing manager draws the screen. Without one the window system shows a
// translucent window's pixels as they stand (its transparent parts black) and ignores
// window opacity, so such windows must paint themselves opaque.
namespace platform {

// True while a compositing manager runs on the program's screen; false when none does or
// no window system is reachable. Cheap enough to ask a few times a second.
bool compositingManagerRunning();

} // namespace platform
