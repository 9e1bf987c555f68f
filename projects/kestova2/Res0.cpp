/*
 * Expands QX_RESOURCE for KESTOVA, the only program it names.
 */
#include "program.h"
#include "resource.h"

QX_RESOURCE(KESTOVA)
