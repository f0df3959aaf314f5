/* A compressor and its decompressor, of a format of the suite's own:
   LZ77 matches found through hash chains over a 32 KB window, then the
   literals, match lengths and distances coded with Huffman codes made for
   each block of 128 KB (lengths limited to 15 bits, canonical, sent as 4
   bits each), packed from the low bit up; the decoder reads them through
   a table of 2^15 entries.  The data is generated: text of words, records
   of numbers, small binary integers and stretches of noise.  Argument:
   the size in KB.  Self-check: what comes back is what went in. */
#include "suite.h"

#include <string.h>

enum {
  WINDOW = 32768, MIN_MATCH = 3, MAX_MATCH = 258, CHAIN = 24, HASH_BITS = 15,
  BLOCK = 128 * 1024, LITLEN = 286, DISTS = 30, MAXBITS = 15, END_OF_BLOCK = 256
};

/* Length codes 257.. and distance codes: a base and a count of extra
   bits, the extra bits growing by one every four codes (two for
   distances); worked out at start. */
static uint16_t len_base[29], dist_base[30];
static uint8_t len_extra[29], dist_extra[30];
static uint8_t len_code[MAX_MATCH + 1];

static void make_code_tables(void) {
  unsigned base = 3;
  for (int c = 0; c < 28; c++) {
    len_extra[c] = (uint8_t)(c < 8 ? 0 : (c - 4) / 4);
    len_base[c] = (uint16_t)base;
    base += 1u << len_extra[c];
  }
  len_base[28] = MAX_MATCH;
  len_extra[28] = 0;
  for (int c = 0; c < 29; c++)
    for (unsigned l = len_base[c]; l < len_base[c] + (1u << len_extra[c]) && l <= MAX_MATCH; l++)
      len_code[l] = (uint8_t)c;
  len_code[MAX_MATCH] = 28;
  base = 1;
  for (int c = 0; c < 30; c++) {
    dist_extra[c] = (uint8_t)(c < 4 ? 0 : c / 2 - 1);
    dist_base[c] = (uint16_t)base;
    base += 1u << dist_extra[c];
  }
}
static int dist_code(unsigned d) {
  int c = 0;
  while (c < 29 && dist_base[c + 1] <= d)
    c++;
  return c;
}

/* Bits out, low bit first. */
typedef struct {
  uint8_t *out;
  size_t n;
  uint32_t acc;
  int count;
} bitout;
static void put(bitout *b, uint32_t v, int bits) {
  b->acc |= v << b->count;
  b->count += bits;
  while (b->count >= 8) {
    b->out[b->n++] = (uint8_t)b->acc;
    b->acc >>= 8;
    b->count -= 8;
  }
}
static void flush(bitout *b) {
  if (b->count > 0)
    b->out[b->n++] = (uint8_t)b->acc;
  b->acc = 0;
  b->count = 0;
}

/* Huffman code lengths for freq[0..n), none over MAXBITS: a tree built
   by the two-queue method over the symbols sorted by frequency; where it
   is too deep, the frequencies are flattened and it is built again. */
static void code_lengths(const uint32_t *freq, int n, uint8_t *len) {
  static uint32_t f[LITLEN], weight[2 * LITLEN];
  static int order[LITLEN], parent[2 * LITLEN];
  memcpy(f, freq, n * sizeof f[0]);
  for (;;) {
    int m = 0;
    for (int s = 0; s < n; s++)
      if (f[s])
        order[m++] = s;
    memset(len, 0, (size_t)n);
    if (m == 0)
      return;
    if (m == 1) {
      len[order[0]] = 1;
      len[order[0] == 0 ? 1 : 0] = 1;
      return;
    }
    for (int i = 1; i < m; i++) { /* sort by frequency */
      int s = order[i], j = i;
      for (; j > 0 && f[order[j - 1]] > f[s]; j--)
        order[j] = order[j - 1];
      order[j] = s;
    }
    for (int i = 0; i < m; i++)
      weight[i] = f[order[i]];
    /* Leaves are 0..m-1 in order, inner nodes m.. in the order made. */
    int leaf = 0, inner = m, made = m;
    for (int k = 0; k < m - 1; k++) {
      int pick[2];
      for (int t = 0; t < 2; t++)
        pick[t] = (leaf < m && (inner >= made || weight[leaf] <= weight[inner])) ? leaf++ : inner++;
      weight[made] = weight[pick[0]] + weight[pick[1]];
      parent[pick[0]] = parent[pick[1]] = made++;
    }
    static int depth[2 * LITLEN];
    depth[made - 1] = 0;
    int deepest = 0;
    for (int i = made - 2; i >= 0; i--) {
      depth[i] = depth[parent[i]] + 1;
      if (i < m && depth[i] > deepest)
        deepest = depth[i];
    }
    if (deepest <= MAXBITS) {
      for (int i = 0; i < m; i++)
        len[order[i]] = (uint8_t)depth[i];
      return;
    }
    for (int s = 0; s < n; s++)
      if (f[s])
        f[s] = (f[s] >> 1) | 1;
  }
}

/* Canonical codes from the lengths, bit-reversed for sending low bit
   first. */
static void make_codes(const uint8_t *len, int n, uint16_t *code) {
  int count[MAXBITS + 1] = {0};
  uint32_t next[MAXBITS + 2];
  for (int s = 0; s < n; s++)
    count[len[s]]++;
  count[0] = 0;
  uint32_t c = 0;
  for (int b = 1; b <= MAXBITS; b++) {
    c = (c + (uint32_t)count[b - 1]) << 1;
    next[b] = c;
  }
  for (int s = 0; s < n; s++) {
    if (!len[s])
      continue;
    uint32_t v = next[len[s]]++, r = 0;
    for (int b = 0; b < len[s]; b++)
      r |= ((v >> b) & 1) << (len[s] - 1 - b);
    code[s] = (uint16_t)r;
  }
}

typedef struct {
  uint16_t sym;   /* literal or length code */
  uint16_t extra; /* the length's extra bits */
  uint16_t dist;  /* the distance, 0 for a literal */
} token;

static uint32_t head[1 << HASH_BITS], prev[WINDOW];

static unsigned hash3(const uint8_t *p) {
  return ((uint32_t)p[0] << 10 ^ (uint32_t)p[1] << 5 ^ p[2]) & ((1u << HASH_BITS) - 1);
}

static size_t compress(const uint8_t *in, size_t n, uint8_t *out) {
  static token tok[BLOCK + 1];
  static uint32_t lfreq[LITLEN], dfreq[DISTS];
  static uint8_t llen[LITLEN], dlen[DISTS];
  static uint16_t lcode[LITLEN], dcode[DISTS];
  bitout b = {out, 0, 0, 0};
  /* Positions are kept plus one, 0 being none; a block restarts them. */
  for (size_t start = 0; start < n; start += BLOCK) {
    size_t end = start + BLOCK < n ? start + BLOCK : n;
    memset(head, 0, sizeof head);
    memset(lfreq, 0, sizeof lfreq);
    memset(dfreq, 0, sizeof dfreq);
    size_t nt = 0;
    for (size_t i = start; i < end;) {
      unsigned best = 0, where = 0;
      if (i + MIN_MATCH <= end) {
        unsigned h = hash3(in + i);
        unsigned cand = head[h];
        unsigned rel = (unsigned)(i - start);
        for (int chain = CHAIN; cand && chain > 0; chain--) {
          unsigned c = cand - 1;
          if (rel - c > WINDOW - 1)
            break;
          const uint8_t *p = in + start + c, *q = in + i;
          if (p[best] == q[best]) {
            unsigned l = 0, max = (unsigned)(end - i) < MAX_MATCH ? (unsigned)(end - i) : MAX_MATCH;
            while (l < max && p[l] == q[l])
              l++;
            if (l > best) {
              best = l;
              where = rel - c;
              if (l == max)
                break;
            }
          }
          unsigned next = prev[c & (WINDOW - 1)];
          if (next >= cand)
            break;
          cand = next;
        }
      }
      unsigned step = best >= MIN_MATCH ? best : 1;
      if (best >= MIN_MATCH) {
        int lc = len_code[best];
        tok[nt].sym = (uint16_t)(257 + lc);
        tok[nt].extra = (uint16_t)(best - len_base[lc]);
        tok[nt].dist = (uint16_t)where;
        lfreq[257 + lc]++;
        dfreq[dist_code(where)]++;
      } else {
        tok[nt].sym = in[i];
        tok[nt].dist = 0;
        lfreq[in[i]]++;
      }
      nt++;
      /* Every position passed goes into the chains. */
      for (unsigned k = 0; k < step; k++, i++)
        if (i + MIN_MATCH <= end) {
          unsigned h = hash3(in + i), rel = (unsigned)(i - start);
          prev[rel & (WINDOW - 1)] = head[h];
          head[h] = rel + 1;
        }
    }
    lfreq[END_OF_BLOCK] = 1;
    code_lengths(lfreq, LITLEN, llen);
    code_lengths(dfreq, DISTS, dlen);
    make_codes(llen, LITLEN, lcode);
    make_codes(dlen, DISTS, dcode);
    put(&b, end == n, 1);
    for (int s = 0; s < LITLEN; s++)
      put(&b, llen[s], 4);
    for (int s = 0; s < DISTS; s++)
      put(&b, dlen[s], 4);
    for (size_t t = 0; t < nt; t++) {
      put(&b, lcode[tok[t].sym], llen[tok[t].sym]);
      if (tok[t].sym > END_OF_BLOCK) {
        int lc = tok[t].sym - 257, dc = dist_code(tok[t].dist);
        if (len_extra[lc])
          put(&b, tok[t].extra, len_extra[lc]);
        put(&b, dcode[dc], dlen[dc]);
        if (dist_extra[dc])
          put(&b, tok[t].dist - dist_base[dc], dist_extra[dc]);
      }
    }
    put(&b, lcode[END_OF_BLOCK], llen[END_OF_BLOCK]);
  }
  flush(&b);
  return b.n;
}

/* Bits in, low bit first; past the end they read as zeros. */
typedef struct {
  const uint8_t *in;
  size_t n, at;
  uint32_t acc;
  int count;
} bitin;
static void fill(bitin *b) {
  while (b->count <= 24) {
    uint32_t byte = b->at < b->n ? b->in[b->at] : 0;
    b->at++;
    b->acc |= byte << b->count;
    b->count += 8;
  }
}
static uint32_t take(bitin *b, int bits) {
  fill(b);
  uint32_t v = b->acc & ((1u << bits) - 1);
  b->acc >>= bits;
  b->count -= bits;
  return v;
}

/* Each entry of the table: the symbol and its length, for every 15-bit
   value that starts with its code. */
static void make_table(const uint8_t *len, int n, uint16_t *table) {
  static uint16_t code[LITLEN];
  make_codes(len, n, code);
  memset(table, 0, (1u << MAXBITS) * sizeof table[0]);
  for (int s = 0; s < n; s++)
    if (len[s])
      for (uint32_t i = code[s]; i < (1u << MAXBITS); i += 1u << len[s])
        table[i] = (uint16_t)(s << 4 | len[s]);
}
static int decode(bitin *b, const uint16_t *table) {
  fill(b);
  uint16_t e = table[b->acc & ((1u << MAXBITS) - 1)];
  int bits = e & 15;
  if (bits == 0)
    return -1;
  b->acc >>= bits;
  b->count -= bits;
  return e >> 4;
}

/* The decompressed size, or 0 where the data is not of the format or
   would not fit in `cap`. */
static size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) {
  static uint16_t ltable[1 << MAXBITS], dtable[1 << MAXBITS];
  uint8_t llen[LITLEN], dlen[DISTS];
  bitin b = {in, n, 0, 0, 0};
  size_t o = 0, block_start = 0;
  int last;
  do {
    last = (int)take(&b, 1);
    for (int s = 0; s < LITLEN; s++)
      llen[s] = (uint8_t)take(&b, 4);
    for (int s = 0; s < DISTS; s++)
      dlen[s] = (uint8_t)take(&b, 4);
    make_table(llen, LITLEN, ltable);
    make_table(dlen, DISTS, dtable);
    block_start = o;
    for (;;) {
      int sym = decode(&b, ltable);
      if (sym < 0)
        return 0;
      if (sym < END_OF_BLOCK) {
        if (o >= cap)
          return 0;
        out[o++] = (uint8_t)sym;
        continue;
      }
      if (sym == END_OF_BLOCK)
        break;
      int lc = sym - 257;
      unsigned len = len_base[lc] + take(&b, len_extra[lc]);
      int dc = decode(&b, dtable);
      if (dc < 0)
        return 0;
      unsigned dist = dist_base[dc] + take(&b, dist_extra[dc]);
      if (dist > o - block_start || len > cap - o)
        return 0;
      uint8_t *p = out + o;
      const uint8_t *q = p - dist;
      for (unsigned k = 0; k < len; k++)
        p[k] = q[k];
      o += len;
    }
  } while (!last);
  return o;
}

/* The data: stretches of four kinds. */
static void generate(uint8_t *p, size_t n) {
  static const char *const syll[] = {"ka", "to", "ren", "mi", "sha", "lo", "ve", "dun", "ar", "is", "qu", "el"};
  char vocab[400][16];
  suite_rng r = {0xBADC0DEu};
  for (int w = 0; w < 400; w++) {
    int k = 1 + (int)(suite_next(&r) % 4);
    vocab[w][0] = 0;
    while (k--)
      strcat(vocab[w], syll[suite_next(&r) % 12]);
  }
  size_t i = 0;
  while (i < n) {
    uint32_t kind = suite_next(&r) % 16, len = 200 + suite_next(&r) % 4000;
    size_t stop = i + len < n ? i + len : n;
    if (kind < 9) { /* text: frequent words more often */
      while (i < stop) {
        uint32_t rank = suite_next(&r) % (1 + suite_next(&r) % 400);
        for (const char *c = vocab[rank]; *c && i < stop; c++)
          p[i++] = (uint8_t)*c;
        if (i < stop)
          p[i++] = (uint8_t)(suite_next(&r) % 9 == 0 ? '\n' : suite_next(&r) % 7 == 0 ? ',' : ' ');
      }
    } else if (kind < 13) { /* records */
      while (i < stop) {
        char line[64], num[12];
        uint32_t v = suite_next(&r) % 100000;
        int k = 11;
        num[k] = 0;
        do
          num[--k] = (char)('0' + v % 10);
        while (v /= 10);
        strcpy(line, "id=");
        strcat(line, num + k);
        strcat(line, ", name=");
        strcat(line, vocab[suite_next(&r) % 50]);
        strcat(line, ";\n");
        for (const char *c = line; *c && i < stop; c++)
          p[i++] = (uint8_t)*c;
      }
    } else if (kind < 15) { /* small integers, little-endian words */
      uint32_t v = suite_next(&r) % 1000;
      for (; i < stop; i++) {
        if ((i & 3) == 0)
          v += suite_next(&r) % 5;
        p[i] = (uint8_t)(v >> (8 * (i & 3)));
      }
    } else { /* noise */
      for (; i < stop; i++)
        p[i] = (uint8_t)suite_next(&r);
    }
  }
}

int main(int argc, char **argv) {
  size_t n = (size_t)suite_arg(argc, argv, 3072) * 1024;
  make_code_tables();
  uint8_t *data = suite_alloc(n), *packed = suite_alloc(2 * n + 1024), *back = suite_alloc(n);
  generate(data, n);
  size_t m = compress(data, n, packed);
  size_t k = decompress(packed, m, back, n);
  int ok = k == n && memcmp(data, back, n) == 0;
  uint32_t sum = SUITE_FNV_BASIS;
  for (size_t i = 0; i < m; i++) {
    sum ^= packed[i];
    sum *= 16777619u;
  }
  iprintf("lz: %lu bytes to %lu (%lu.%02lu%%), back to %lu\n", (unsigned long)n, (unsigned long)m,
          (unsigned long)(m * 100 / n), (unsigned long)(m * 10000 / n % 100), (unsigned long)k);
  return suite_done("lz", sum, ok);
}
