#include "link/display_protocol.h"

int COMDEV::ReadRa2Ra3ComByHeader(unsigned char*, int) { return -2; }
