// Included first by the one unit the build generates for each deliverable
// (cmake/program_unit.cpp.in), before the deliverable's program.h. With it,
// QX_DECLARE_PROGRAM(T) there also defines what follows from the
// declaration alone: the program's init, the resource RES0 with its
// instance, and the configuration with its descriptor table.
#pragma once

#define QX_PROGRAM_UNIT(T, SETUP)                                              \
    QX_DEFINE_PROGRAM_INIT(T, SETUP)                                           \
    QX_RESOURCE(T)                                                             \
    QX_CONFIGURATION(T)

#include "configuration.h"
#include "resource.h"
