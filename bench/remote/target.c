/* The remote benchmark's program: a 1,000-deep recursion ending in
   bottom, where the benchmark stops, and a global array of 20,000 bytes
   to read back. */
#include "rt.h"

#define DEPTH 1000
#define TABLE 20000

unsigned char table[TABLE];

__attribute__((noinline)) int bottom(int n) { return n + table[n]; }

__attribute__((noinline)) int descend(int n, int left) {
  if (left == 0)
    return bottom(n);
  return descend(n + 1, left - 1) + 1;
}

int main(void) {
  for (int i = 0; i < TABLE; i++)
    table[i] = (unsigned char)(i * 7);
  return descend(0, DEPTH) == 0;
}
