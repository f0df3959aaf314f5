/* deep: DEPTH nested calls of descend (set at build time), then bottom,
   where the benchmark stops and prints the backtrace. */
#include "rt.h"

#ifndef DEPTH
#define DEPTH 5000
#endif

__attribute__((noinline)) int bottom(int n) { return n + 1; }

__attribute__((noinline)) int descend(int n, int left) {
  if (left == 0)
    return bottom(n);
  return descend(n + 1, left - 1) + 1;
}

int main(void) {
  rt_putkv("depth", descend(0, DEPTH));
  return 0;
}
