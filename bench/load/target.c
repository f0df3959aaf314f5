/* The download benchmark's program: 4 MB of initialised data beside a
   small main, so that "load" moves about 4 MB. */
#include "rt.h"

#define IMAGE (4 * 1024 * 1024)

/* Every byte set, so the array goes into the file, not into .bss. */
#define X4 1, 2, 3, 4
unsigned char image[IMAGE] = {X4};

int main(void) { return image[0] + image[IMAGE - 1]; }
