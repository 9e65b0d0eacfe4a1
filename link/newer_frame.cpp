#include "link/display_protocol.h"

int COMDEV::ReadComByHeader(unsigned char*, int) { return -1; }
