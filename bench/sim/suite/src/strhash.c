/* String building and hashing: each round builds 4096 strings from words
   and numbers (its own number formatting, then the C library's strcpy,
   strcat, strlen and memcpy), hashes each byte by byte (FNV-1a), puts it
   in an open-addressing table (a collision compares with strcmp), widens
   it to 16-bit characters, folds their case, hashes and reverses those
   halfword by halfword, and at the end looks every string up again.
   Argument: the number of rounds.  Self-check: every string is found,
   none twice, and reversing twice gives back the widened text. */
#include "suite.h"

#include <string.h>

enum { COUNT = 4096, SLOTS = 8192, WORDS = 256 };

static char words[WORDS][12];
static char arena[COUNT * 48];
static char *table[SLOTS];
static char *strings[COUNT];
static uint16_t wide[64], back[64];

static uint32_t fnv_bytes(const char *s) {
  uint32_t h = SUITE_FNV_BASIS;
  for (; *s; s++) {
    h ^= (uint8_t)*s;
    h *= 16777619u;
  }
  return h;
}
static uint32_t fnv_halves(const uint16_t *s, size_t n) {
  uint32_t h = SUITE_FNV_BASIS;
  for (size_t i = 0; i < n; i++) {
    h ^= s[i];
    h *= 16777619u;
  }
  return h;
}

/* Decimal or hexadecimal digits of v, backwards into the end of buf. */
static char *digits(char *end, uint32_t v, unsigned base) {
  *--end = 0;
  do {
    unsigned d = v % base;
    *--end = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    v /= base;
  } while (v);
  return end;
}

static size_t build(char *out, unsigned i, unsigned round, suite_rng *r) {
  char num[16];
  strcpy(out, words[suite_next(r) % WORDS]);
  strcat(out, "-");
  strcat(out, digits(num + sizeof num, i, 10));
  size_t n = strlen(out);
  out[n++] = '/';
  const char *w = words[(i * 31 + round) % WORDS];
  size_t wl = strlen(w);
  memcpy(out + n, w, wl);
  n += wl;
  out[n++] = '.';
  strcpy(out + n, digits(num + sizeof num, suite_next(r) & 0xFFFFF, 16));
  return strlen(out);
}

/* The string's slot: its own if there, else the first empty one. */
static unsigned slot(const char *s, uint32_t h) {
  unsigned at = h & (SLOTS - 1);
  while (table[at] && strcmp(table[at], s) != 0)
    at = (at + 1) & (SLOTS - 1);
  return at;
}

int main(int argc, char **argv) {
  unsigned long rounds = suite_arg(argc, argv, 50);
  suite_rng r = {0xC0FFEEu};
  for (int i = 0; i < WORDS; i++) {
    int len = 3 + (int)(suite_next(&r) % 8);
    for (int k = 0; k < len; k++)
      words[i][k] = (char)('a' + suite_next(&r) % 26);
    words[i][len] = 0;
  }
  uint32_t sum = SUITE_FNV_BASIS;
  int ok = 1;
  unsigned dups = 0;
  for (unsigned long round = 0; round < rounds; round++) {
    memset(table, 0, sizeof table);
    char *next = arena;
    for (unsigned i = 0; i < COUNT; i++) {
      char buf[48];
      size_t n = build(buf, i, (unsigned)round, &r);
      uint32_t h = fnv_bytes(buf);
      unsigned at = slot(buf, h);
      if (table[at]) {
        dups++;
      } else {
        memcpy(next, buf, n + 1);
        table[at] = strings[i] = next;
        next += n + 1;
      }
      /* As 16-bit characters: letters moved to the Greek block, folded
         to capitals, hashed, reversed and reversed back. */
      for (size_t k = 0; k < n; k++) {
        uint8_t c = (uint8_t)buf[k];
        wide[k] = (c >= 'a' && c <= 'z') ? (uint16_t)(0x3B1 + (c - 'a')) : c;
      }
      for (size_t k = 0; k < n; k++)
        if (wide[k] >= 0x3B1 && wide[k] <= 0x3C9)
          wide[k] = (uint16_t)(wide[k] - 0x20);
      uint32_t hw = fnv_halves(wide, n);
      for (size_t k = 0; k < n; k++)
        back[k] = wide[n - 1 - k];
      for (size_t k = 0; k < n / 2; k++) {
        uint16_t t = back[k];
        back[k] = back[n - 1 - k];
        back[n - 1 - k] = t;
      }
      ok = ok && memcmp(back, wide, n * sizeof wide[0]) == 0;
      sum = suite_mix(suite_mix(sum, h), hw);
    }
    for (unsigned i = 0; i < COUNT; i++)
      if (strings[i]) {
        unsigned at = slot(strings[i], fnv_bytes(strings[i]));
        ok = ok && table[at] == strings[i];
      }
  }
  ok = ok && dups == 0;
  iprintf("strhash: %lu rounds of %d strings, last \"%s\"\n", rounds, COUNT, strings[COUNT - 1]);
  return suite_done("strhash", sum, ok);
}
