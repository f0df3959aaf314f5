/* What every program of the suite shares: its size argument, a
   pseudo-random sequence that is the same on every host, and the
   checksum it prints. */
#ifndef SUITE_H
#define SUITE_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* newlib's printf without floating point; the host's printf in a native
   build, which checks the outputs. */
#ifndef __NEWLIB__
#define iprintf printf
#endif

/* The first argument as a count, or `fallback` when there is none. */
static inline unsigned long suite_arg(int argc, char **argv, unsigned long fallback) {
  if (argc < 2)
    return fallback;
  unsigned long n = 0;
  for (const char *p = argv[1]; *p >= '0' && *p <= '9'; p++)
    n = n * 10 + (unsigned long)(*p - '0');
  return n ? n : fallback;
}

/* xorshift32: a fixed sequence from a fixed seed. */
typedef struct {
  uint32_t s;
} suite_rng;
static inline uint32_t suite_next(suite_rng *r) {
  uint32_t x = r->s;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return r->s = x;
}

/* FNV-1a over 32-bit words, for checksums of results. */
#define SUITE_FNV_BASIS 2166136261u
static inline uint32_t suite_mix(uint32_t h, uint32_t w) {
  for (int i = 0; i < 4; i++) {
    h ^= (w >> (8 * i)) & 0xFF;
    h *= 16777619u;
  }
  return h;
}

static inline void *suite_alloc(size_t n) {
  void *p = malloc(n);
  if (p == NULL) {
    iprintf("out of memory (%lu bytes)\n", (unsigned long)n);
    exit(2);
  }
  return p;
}

/* The closing line: the checksum and whether the program's own check
   passed; the exit status says the same. */
static inline int suite_done(const char *name, uint32_t sum, int ok) {
  iprintf("%s: checksum %08lx, self-check %s\n", name, (unsigned long)sum, ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}

#endif
