// The literal sample loop, for comparing the fast calculation function against.
#pragma once

#include "Zelvor.h"

// Same contract as Zelvor_next: one block of n samples on the unit record.
void referenceNext(Zelvor* unit, int inNumSamples);
