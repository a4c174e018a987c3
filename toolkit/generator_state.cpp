/*
 * Defines the three seed words once, so that all includers share them.
 */
#include "toolkit/generator_state.h"

int seed1 = 0;
int seed2 = 0;
int seed3 = 0;
