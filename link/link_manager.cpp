/*
 * Creates PUB_SS, the one emitter that all serial-side code reports through.
 */
#include "link/link_manager.h"

PUBComClass* const PUB_SS = new PUBComClass;
