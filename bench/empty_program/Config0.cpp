/*
 * Gives IDLE an empty body, so its cell keeps its value.
 */
#include "program.h"

void IDLE_body__(IDLE *) {}
