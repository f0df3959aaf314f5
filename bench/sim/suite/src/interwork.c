/* Calls between ARM and Thumb code: half the functions here are ARM code
   and half Thumb code whatever the program's own state (the rest, main
   among them, is built in the variant's state), and the hot calls cross:
   Thumb loops calling ARM leaves and ARM loops calling Thumb ones, a
   chain of stages through a table of function pointers alternating the
   states, a tree walked by two functions calling each other across, and
   an insertion sort in one state comparing through a function in the
   other.  Argument: the number of rounds.  Self-check: the tree's sum,
   the sorted order, and the chain's results against the same stages
   called in one state. */
#include "suite.h"

#ifdef __arm__
#define IN_ARM __attribute__((target("arm"), noinline))
#define IN_THUMB __attribute__((target("thumb"), noinline))
#else
#define IN_ARM __attribute__((noinline))
#define IN_THUMB __attribute__((noinline))
#endif

/* Leaves. */
IN_ARM uint32_t rot_a(uint32_t x, uint32_t k) { return (x << (k & 31)) | (x >> ((32 - k) & 31)); }
IN_THUMB uint32_t mix_t(uint32_t x, uint32_t k) { return (x ^ (x >> 7)) + k * 0x9E3779B9u; }
IN_ARM uint32_t scale_a(uint32_t x, uint32_t k) { return x * 2654435761u + k; }
IN_THUMB uint32_t fold_t(uint32_t x, uint32_t k) { return (x ^ k) - (x >> 11); }
IN_ARM int less_a(int a, int b) { return a < b; }
IN_THUMB int less_t(int a, int b) { return a < b; }

/* Loops in one state calling leaves in the other. */
IN_THUMB uint32_t thumb_calls_arm(uint32_t x, int n) {
  for (int i = 0; i < n; i++)
    x = scale_a(rot_a(x, (uint32_t)i), (uint32_t)i);
  return x;
}
IN_ARM uint32_t arm_calls_thumb(uint32_t x, int n) {
  for (int i = 0; i < n; i++)
    x = fold_t(mix_t(x, (uint32_t)i), (uint32_t)i);
  return x;
}

/* A chain of stages through pointers, alternating states. */
typedef uint32_t (*stage)(uint32_t, uint32_t);
static stage chain[8] = {rot_a, mix_t, scale_a, fold_t, rot_a, fold_t, scale_a, mix_t};
IN_THUMB uint32_t run_chain_t(uint32_t x, int n) {
  for (int i = 0; i < n; i++)
    x = chain[i & 7](x, (uint32_t)i);
  return x;
}

/* A tree in an array, node i's children 2i+1 and 2i+2, walked by an
   ARM and a Thumb function in turn, each level across. */
enum { NODES = 4095 };
static int32_t value[NODES];
IN_THUMB int32_t walk_t(int i);
IN_ARM int32_t walk_a(int i) {
  if (i >= NODES)
    return 0;
  return value[i] + walk_t(2 * i + 1) - walk_t(2 * i + 2) / 2;
}
IN_THUMB int32_t walk_t(int i) {
  if (i >= NODES)
    return 0;
  return value[i] + walk_a(2 * i + 1) - walk_a(2 * i + 2) / 2;
}
/* The same sum worked out in one state, for the check. */
static int32_t walk(int i) {
  if (i >= NODES)
    return 0;
  return value[i] + walk(2 * i + 1) - walk(2 * i + 2) / 2;
}

/* Insertion sort comparing through a pointer: an ARM sort with the Thumb
   comparison and a Thumb sort with the ARM one. */
typedef int (*less_fn)(int, int);
IN_ARM void sort_a(int *a, int n, less_fn less) {
  for (int i = 1; i < n; i++) {
    int v = a[i], j = i;
    for (; j > 0 && less(v, a[j - 1]); j--)
      a[j] = a[j - 1];
    a[j] = v;
  }
}
IN_THUMB void sort_t(int *a, int n, less_fn less) {
  for (int i = 1; i < n; i++) {
    int v = a[i], j = i;
    for (; j > 0 && less(v, a[j - 1]); j--)
      a[j] = a[j - 1];
    a[j] = v;
  }
}

int main(int argc, char **argv) {
  unsigned long rounds = suite_arg(argc, argv, 300);
  suite_rng r = {0x1234567u};
  for (int i = 0; i < NODES; i++)
    value[i] = (int32_t)(suite_next(&r) % 1000);
  uint32_t sum = SUITE_FNV_BASIS, x = 1;
  int ok = 1;
  static int a[200];
  for (unsigned long round = 0; round < rounds; round++) {
    x = thumb_calls_arm(x, 2000);
    sum = suite_mix(sum, x);
    x = arm_calls_thumb(x, 2000);
    sum = suite_mix(sum, x);
    uint32_t y = run_chain_t(x, 2000);
    /* The chain once more, called from here (this variant's state). */
    uint32_t z = x;
    for (int i = 0; i < 2000; i++)
      z = chain[i & 7](z, (uint32_t)i);
    ok = ok && y == z;
    sum = suite_mix(sum, y);
    value[round % NODES] += 1;
    int32_t t = walk_a(0);
    ok = ok && t == walk(0);
    sum = suite_mix(sum, (uint32_t)t);
    for (int i = 0; i < 200; i++)
      a[i] = (int)(suite_next(&r) % 5000);
    if (round & 1)
      sort_a(a, 200, less_t);
    else
      sort_t(a, 200, less_a);
    for (int i = 1; i < 200; i++)
      ok = ok && a[i - 1] <= a[i];
    sum = suite_mix(sum, (uint32_t)a[100]);
  }
  iprintf("interwork: %lu rounds, x %08lx\n", rounds, (unsigned long)x);
  return suite_done("interwork", sum, ok);
}
