/* SHA-256 over a 16 KB buffer, again and again: each round changes the
   buffer's first word and hashes it through the streaming interface in
   pieces of uneven length, the digest chained into the next round.
   Argument: the number of rounds.  Self-check: the standard test
   messages' digests. */
#include "suite.h"

#include <string.h>

/* Between calls used is below 64, and the first used bytes of block are input not yet compressed;
   h covers all the full blocks before them. */
typedef struct {
  uint32_t h[8];
  uint64_t length; /* bytes so far */
  uint8_t block[64];
  unsigned used;
} sha256;

static const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

/* n must be from 1 to 31, because a shift by 32 is undefined; the callers here use 2 to 25. */
static uint32_t ror(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

/* Folds one 64-byte block into h. Bytes are assembled big-endian by shifts, so p needs no
   alignment and the host's byte order does not matter. */
static void compress(uint32_t h[8], const uint8_t *p) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++)
    w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  /* k is the eighth working variable, since h already names the state array. */
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; i++) {
    uint32_t t1 = k + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
    uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    /* The variables move along by one from the last to the first, each read before it is
       overwritten; e needs the old d, so it is set before d. */
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

static void sha_init(sha256 *s) {
  static const uint32_t iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  memcpy(s->h, iv, sizeof iv);
  s->length = 0;
  s->used = 0;
}

/* Accepts pieces of any length; the digest depends only on the bytes in sequence. With used = 60
   and n = 10, 4 bytes complete the block, it is compressed, and the other 6 are stored, leaving
   used = 6. */
static void sha_update(sha256 *s, const uint8_t *p, size_t n) {
  s->length += n;
  if (s->used) {
    size_t take = 64 - s->used < n ? 64 - s->used : n;
    memcpy(s->block + s->used, p, take);
    s->used += (unsigned)take;
    p += take;
    n -= take;
    /* The piece was used up without filling the block. Going on would reset used to 0 and lose the
       bytes held. */
    if (s->used < 64)
      return;
    compress(s->h, s->block);
    s->used = 0;
  }
  /* Whole blocks are compressed straight from the input, without a copy through block. */
  for (; n >= 64; n -= 64, p += 64)
    compress(s->h, p);
  memcpy(s->block, p, n);
  s->used = (unsigned)n;
}

static void sha_final(sha256 *s, uint8_t out[32]) {
  /* Must be taken before the padding goes through sha_update, which adds to length. */
  uint64_t bits = s->length * 8;
  uint8_t pad[72] = {0x80};
  /* Padding reaches byte 56 of a block, leaving 8 for the bit count. used = 3 gives n = 53, and 3
     + 53 + 8 = 64. used = 56 has no room left, so n = 64 and a second block is filled; those 72
     bytes are the most pad has to hold. */
  size_t n = (s->used < 56 ? 56 : 120) - s->used;
  for (int i = 0; i < 8; i++)
    pad[n + i] = (uint8_t)(bits >> (56 - 8 * i));
  /* This ends exactly on a block boundary, so h is complete when it is read below. */
  sha_update(s, pad, n + 8);
  for (int i = 0; i < 8; i++) {
    out[4 * i] = (uint8_t)(s->h[i] >> 24);
    out[4 * i + 1] = (uint8_t)(s->h[i] >> 16);
    out[4 * i + 2] = (uint8_t)(s->h[i] >> 8);
    out[4 * i + 3] = (uint8_t)s->h[i];
  }
}

static void hexdigest(const uint8_t d[32], char out[65]) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 32; i++) {
    out[2 * i] = digits[d[i] >> 4];
    out[2 * i + 1] = digits[d[i] & 15];
  }
  out[64] = 0;
}

static int known(const char *msg, const char *want) {
  sha256 s;
  uint8_t d[32];
  char hex[65];
  sha_init(&s);
  sha_update(&s, (const uint8_t *)msg, strlen(msg));
  sha_final(&s, d);
  hexdigest(d, hex);
  return strcmp(hex, want) == 0;
}

int main(int argc, char **argv) {
  unsigned long rounds = suite_arg(argc, argv, 400);
  /* The third message is 56 bytes long, which makes the padding spill into a second block; the
     first two need only one. */
  int ok = known("", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") &&
           known("abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") &&
           known("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                 "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

  enum { SIZE = 16384 };
  uint8_t *buf = suite_alloc(SIZE);
  suite_rng r = {0x9E3779B9u};
  for (int i = 0; i < SIZE; i++)
    buf[i] = (uint8_t)suite_next(&r);
  uint8_t d[32] = {0};
  for (unsigned long round = 0; round < rounds; round++) {
    /* Overwrites the first eight bytes with the start of the previous digest, zeros in the first
       round, so each result depends on all rounds before it. */
    memcpy(buf, d, 8); /* chain the last digest in */
    buf[8] = (uint8_t)round;
    sha256 s;
    sha_init(&s);
    size_t at = 0, piece = 1 + round % 97;
    while (at < SIZE) {
      size_t n = SIZE - at < piece ? SIZE - at : piece;
      sha_update(&s, buf + at, n);
      at += n;
      /* Stays within 1 to 1021, so the loop always advances. Round 0 uses pieces of 1, 4, 13, 40,
         121, 364, 72 and so on, which end at varying places in a block and exercise both paths of
         sha_update. */
      piece = piece * 3 % 1021 + 1;
    }
    sha_final(&s, d);
  }
  char hex[65];
  hexdigest(d, hex);
  iprintf("sha256 of %lu rounds over %d bytes: %s\n", rounds, SIZE, hex);
  uint32_t sum = SUITE_FNV_BASIS;
  for (int i = 0; i < 32; i++)
    sum = suite_mix(sum, d[i]);
  return suite_done("sha256", sum, ok);
}
