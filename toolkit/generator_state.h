// The process-wide state of the uniform generator: three words, zero until
// seeded. main seeds them with 1, 3 and 7 before it reads any file.
#pragma once

extern int seed1;
extern int seed2;
extern int seed3;
