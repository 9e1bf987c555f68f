/*
 * Expands QX_RESOURCE for DORVIK6, the only program it names.
 */
#include "program.h"
#include "resource.h"

QX_RESOURCE(DORVIK6)
