#pragma once

// Shared by the X11 backends: the key symbol a virtual-key code stands for, NoSymbol (0)
// for codes the keyboard layer does not know.
namespace platform {

unsigned long keySymOfVirtualKey(unsigned char virtualKey);

} // namespace platform
