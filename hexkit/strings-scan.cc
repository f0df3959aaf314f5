// The run finder of strings.  For the one-byte encodings runs are found
// from masks of 64 bytes at a time, and written with one copy each; the
// wider encodings assemble characters first.
#include "hexkit/strings-scan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define WIDE_MASKS 1
#else
#define WIDE_MASKS 0
#endif
#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace {

// The printable bytes of the 16 at P, a bit each.
template <bool eight_bit> __attribute__((always_inline)) inline uint64_t mask16([[maybe_unused]] const uint8_t *p) {
#ifdef __SSE2__
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // Adding 96 moves space..tilde to -128..-34 as signed bytes, so one
  // signed compare tests the range.
  __m128i ok = _mm_cmpgt_epi8(_mm_set1_epi8(-33), _mm_add_epi8(x, _mm_set1_epi8(96)));
  ok = _mm_or_si128(ok, _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
  if (eight_bit) ok = _mm_or_si128(ok, _mm_cmplt_epi8(x, _mm_setzero_si128()));
  return uint32_t(_mm_movemask_epi8(ok)) & 0xffff;
#else
  return 0;
#endif
}

// Bit i of the result is set when byte i of the 64 at P is printable: a tab
// or a character from space to tilde, and with EIGHT_BIT any byte from 128
// up.  Runs are then found from the mask's bit changes, so the work per byte
// has no branches.
__attribute__((always_inline)) inline uint64_t printable_mask64(const uint8_t *p, bool eight_bit, [[maybe_unused]] const bool *table) {
#ifdef __SSE2__
  if (eight_bit)
    return mask16<true>(p) | mask16<true>(p + 16) << 16 | mask16<true>(p + 32) << 32 | mask16<true>(p + 48) << 48;
  return mask16<false>(p) | mask16<false>(p + 16) << 16 | mask16<false>(p + 32) << 32 | mask16<false>(p + 48) << 48;
#else
  (void)eight_bit;
  uint64_t m = 0;
  for (int i = 0; i < 64; i++) m |= uint64_t(table[p[i]]) << i;
  return m;
#endif
}

#if WIDE_MASKS
// The same from two 32-byte compares, for processors that have them; only
// the scanning loop that is built for them calls it.
__attribute__((target("avx2"))) inline uint64_t mask32(const uint8_t *p, bool eight_bit) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  __m256i ok = _mm256_cmpgt_epi8(_mm256_set1_epi8(-33), _mm256_add_epi8(x, _mm256_set1_epi8(96)));
  ok = _mm256_or_si256(ok, _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\t')));
  if (eight_bit) ok = _mm256_or_si256(ok, _mm256_cmpgt_epi8(_mm256_setzero_si256(), x));
  return uint32_t(_mm256_movemask_epi8(ok));
}

__attribute__((target("avx2"))) inline uint64_t printable_mask64_wide(const uint8_t *p, bool eight_bit) {
  return mask32(p, eight_bit) | mask32(p + 32, eight_bit) << 32;
}

bool have_wide_masks() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return have;
}

// For each mask of 8 bytes, the positions of its set bits in order, as the
// control of a byte shuffle that packs those bytes together (the rest of
// the control zeroes); for the low 8 bytes of 16 and for the high 8.
struct pack_table {
  uint64_t low[256], high[256];
  constexpr pack_table() : low(), high() {
    for (unsigned k = 0; k < 256; k++) {
      uint64_t c = 0x8080808080808080ull;
      unsigned n = 0;
      for (unsigned j = 0; j < 8; j++)
        if (k >> j & 1) {
          c = (c & ~(uint64_t(0xff) << 8 * n)) | uint64_t(j) << 8 * n;
          n++;
        }
      low[k] = c;
      high[k] = c + 0x0808080808080808ull;
    }
  }
};
constexpr pack_table pack;

// Writes the bytes of the 16 in V whose bits are set in the low 16 of KEEP
// to OUT, in order, and returns the byte after them; writes 16 bytes.
__attribute__((target("avx2,popcnt"), always_inline)) inline char *pack16(char *out, __m128i v, uint64_t keep) {
  const unsigned lo = unsigned(keep) & 0xff, hi = unsigned(keep >> 8) & 0xff;
  __m128i ctrl = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&pack.low[lo]));
  ctrl = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(ctrl), reinterpret_cast<const double *>(&pack.high[hi])));
  __m128i packed = _mm_shuffle_epi8(v, ctrl);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
  out += __builtin_popcount(lo);
  _mm_storeh_pi(reinterpret_cast<__m64 *>(out), _mm_castsi128_ps(packed));
  return out + __builtin_popcount(hi);
}

// The 32 bytes at P with every byte that is not printable made a newline,
// and their printable mask in *MASK.
template <bool eight_bit>
__attribute__((target("avx2"), always_inline)) inline __m256i lines32(const uint8_t *p, uint64_t *mask) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  __m256i ok = _mm256_cmpgt_epi8(_mm256_set1_epi8(-33), _mm256_add_epi8(x, _mm256_set1_epi8(96)));
  ok = _mm256_or_si256(ok, _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\t')));
  if (eight_bit) ok = _mm256_or_si256(ok, _mm256_cmpgt_epi8(_mm256_setzero_si256(), x));
  *mask = uint32_t(_mm256_movemask_epi8(ok));
  return _mm256_blendv_epi8(_mm256_set1_epi8('\n'), x, ok);
}
#endif

// Bit i is set when the string_min bytes from bit i on are printable, from
// the masks of this block and the next, by the shifts of the settings; FOUR
// is the default minimum, whose shifts are constants.
template <bool four>
__attribute__((always_inline)) inline uint64_t long_starts(uint64_t mask, uint64_t next, const int *shifts, int nshifts) {
  // The 128 bits of both masks as two halves: a shift of the pair is a
  // double shift into the low half and a plain one of the high half.
  uint64_t x = mask, y = next;
  auto step = [&](int k) __attribute__((always_inline)) {
    x &= x >> k | y << (64 - k);
    y &= y >> k;
  };
  if (four) {
    step(1);
    step(2);
    return x;
  }
  for (int k = 0; k < nshifts; k++) {
    // Every shift is from 1 to 63.
    if (shifts[k] < 1 || shifts[k] >= 64) __builtin_unreachable();
    step(shifts[k]);
  }
  return x;
}

// The index of the lowest set bit of X, which is not 0.  std::countr_zero
// tests for 0 first, a branch that random data mispredicts.
inline unsigned low_bit(uint64_t x) { return unsigned(__builtin_ctzll(x)); }

// The lowest non-printable byte at or after bit B of a block's mask M, as a
// mask of that one bit; 0 when the rest of the block is printable.
inline uint64_t end_from(uint64_t m, unsigned b) {
  uint64_t rest = ~m & (~uint64_t(0) << b);
  return rest & -rest;
}

} // namespace

strings_scanner::strings_scanner(const settings &s, FILE *out)
    : s_(s), out_(out), out_buf_(new char[out_size]) {
  bytes_ = (s_.encoding == 'b' || s_.encoding == 'l') ? 2 : (s_.encoding == 'B' || s_.encoding == 'L') ? 4 : 1;
  for (int c = 0; c < 256; c++) table_[c] = c == '\t' || (c >= 32 && c <= 126) || (s_.encoding == 'S' && c >= 128);
  // A run shorter than the minimum is all that waits here: room for a
  // common minimum at once, the rest as such a run comes (a minimum of
  // 2^31 reserves nothing it will not use).
  pending_.reserve(std::min(size_t(s_.string_min) + 1, size_t(4096)));
  plain_ = !s_.filename && s_.address_radix == 0;
  if (s_.filename) filename_len_ = strlen(s_.filename);
  // After shifts of 1, 2, 4 ... (ANDed in) a bit stands for that many
  // printable bytes; one more shift, overlapping, makes up the rest.
  fast_ = bytes_ == 1 && s_.string_min >= 1 && s_.string_min <= 64;
  if (fast_) {
    int have = 1;
    for (; have * 2 <= s_.string_min; have *= 2) shifts_[nshifts_++] = have;
    if (have < s_.string_min) shifts_[nshifts_++] = s_.string_min - have;
  }
}

void strings_scanner::begin(int64_t start) {
  offset_ = start;
  pending_.clear();
  printing_ = false;
  partial_count_ = 0;
}

void strings_scanner::put(const void *data, size_t size) {
  if (size > out_size - used_) {
    flush();
    if (size >= out_size) {
      fwrite(data, 1, size, out_);
      return;
    }
  }
  memcpy(out_buf_.get() + used_, data, size);
  used_ += size;
}

void strings_scanner::flush() {
  if (used_) fwrite(out_buf_.get(), 1, used_, out_);
  used_ = 0;
}

// "%7llo ", "%7lld " or "%7llx ", by the radix, without a formatted call.
void strings_scanner::put_offset(int64_t offset) {
  char text[32];
  char *end = text + sizeof text, *p = end;
  *--p = ' ';
  uint64_t u = uint64_t(offset);
  bool minus = false;
  switch (s_.address_radix) {
  case 8:
    do *--p = char('0' + (u & 7)); while (u >>= 3);
    break;
  case 16:
    do *--p = "0123456789abcdef"[u & 15]; while (u >>= 4);
    break;
  default:
    if (offset < 0) {
      minus = true;
      u = ~u + 1;
    }
    do *--p = char('0' + u % 10); while (u /= 10);
    if (minus) *--p = '-';
    break;
  }
  while (end - p < 8) *--p = ' ';
  put(p, size_t(end - p));
}

void strings_scanner::start_line() {
  if (s_.filename) {
    put(s_.filename, filename_len_);
    put(": ", 2);
  }
  if (s_.address_radix == 8 || s_.address_radix == 10 || s_.address_radix == 16) put_offset(run_start_);
}

void strings_scanner::character(uint32_t c) {
  if (printable(c)) {
    if (printing_) {
      put(char(c));
      return;
    }
    if (pending_.empty()) run_start_ = offset_ - bytes_;
    pending_.push_back(char(c));
    if (pending_.size() == size_t(s_.string_min)) {
      start_line();
      put(pending_.data(), pending_.size());
      pending_.clear();
      printing_ = true;
    }
    return;
  }
  if (printing_) put('\n');
  printing_ = false;
  pending_.clear();
}

// A whole run of at least the minimum, bytes FROM to TO of this input, with
// nothing pending before it.
inline void strings_scanner::emit(const uint8_t *base, size_t from, size_t to) {
  size_t len = to - from;
  if (!plain_) {
    run_start_ = offset_ + int64_t(from);
    start_line();
  }
  if (len < out_size - used_) {
    memcpy(out_buf_.get() + used_, base + from, len);
    out_buf_[used_ + len] = '\n';
    used_ += len + 1;
  } else {
    put(base + from, len);
    put('\n');
  }
}

// A run that began at FROM ends before TO (at a character that is not
// printable): printed when it is long enough, with what earlier input
// left pending.
void strings_scanner::close_run(const uint8_t *base, const uint8_t *from, const uint8_t *to) {
  if (!printing_ && pending_.empty()) {
    if (size_t(to - from) >= size_t(s_.string_min)) emit(base, size_t(from - base), size_t(to - base));
    return;
  }
  size_t len = size_t(to - from);
  if (printing_) {
    put(from, len);
    put('\n');
    printing_ = false;
  } else if (pending_.size() + len >= size_t(s_.string_min)) {
    start_line();
    put(pending_.data(), pending_.size());
    put(from, len);
    put('\n');
  }
  pending_.clear();
}

// Scans from I, where no run is open, while a block and the one after it
// lie in the input.  Only the runs of at least the minimum are looked at,
// each where it starts (a run that long has a long start at its first
// byte), so a block without one costs two masks' worth of operations
// however many short runs it holds.  Returns where scanning must go on:
// inside a run of the minimum, now being printed, or at the start of a
// shorter run still open.
size_t strings_scanner::scan_blocks(const uint8_t *base, size_t i, size_t size) {
  if (!fast_ || size - i < 128) return i;
#if WIDE_MASKS
  if (have_wide_masks()) return plain_ ? scan_blocks_plain(base, i, size) : scan_blocks_wide(base, i, size);
#endif
  if (s_.string_min == 4) return scan_blocks_as<false, true>(base, i, size);
  return scan_blocks_as<false, false>(base, i, size);
}

// The mask by the compares the loop is built for.
template <bool wide> inline uint64_t block_mask(const uint8_t *p, bool eight_bit, const bool *table) {
#if WIDE_MASKS
  if constexpr (wide) return printable_mask64_wide(p, eight_bit);
#endif
  return printable_mask64(p, eight_bit, table);
}

#if WIDE_MASKS
// The loop built for the wide compares; flatten inlines what it calls, the
// mask among them, which may only be inlined into code built the same way.
__attribute__((target("avx2"), flatten)) size_t strings_scanner::scan_blocks_wide(const uint8_t *base, size_t i, size_t size) {
  if (s_.string_min == 4) return scan_blocks_as<true, true>(base, i, size);
  return scan_blocks_as<true, false>(base, i, size);
}

template <bool four, bool eight_bit>
__attribute__((target("avx2,popcnt"), always_inline)) inline size_t
strings_scanner::scan_blocks_plain_as(const uint8_t *base, size_t i, size_t size) {
  const size_t first = i;
  int shifts[8];
  const int nshifts = nshifts_;
  for (int k = 0; k < nshifts; k++) shifts[k] = shifts_[k];
  uint64_t lo, hi;
  __m256i y0 = lines32<eight_bit>(base + i, &lo), y1 = lines32<eight_bit>(base + i + 32, &hi);
  uint64_t m = lo | hi << 32;
  uint64_t top = 0;             // the byte before the block is printable
  unsigned char carry = 0;      // a run of the minimum goes on into the block
  char *out = out_buf_.get() + used_;
  char *const limit = out_buf_.get() + out_size - 128;
  for (; size - i >= 128; i += 64) {
    __m256i n0 = lines32<eight_bit>(base + i + 64, &lo), n1 = lines32<eight_bit>(base + i + 96, &hi);
    const uint64_t next = lo | hi << 32;
    const uint64_t starts = m & ~(m << 1 | top) & long_starts<four>(m, next, shifts, nshifts);
    // Adding a run's first bit to the mask clears the run and sets the bit
    // of the byte after it; the runs of the minimum are those with a start
    // bit, and one that reaches the block's end carries into the next.
    unsigned long long sum;
    carry = _addcarry_u64(carry, m, starts, &sum);
    const uint64_t keep = m ^ sum;
    if (out > limit) {
      used_ = size_t(out - out_buf_.get());
      flush();
      out = out_buf_.get();
    }
    if (keep == ~uint64_t(0)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), y0);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), y1);
      out += 64;
    } else {
      out = pack16(out, _mm256_castsi256_si128(y0), keep);
      out = pack16(out, _mm256_extracti128_si256(y0, 1), keep >> 16);
      out = pack16(out, _mm256_castsi256_si128(y1), keep >> 32);
      out = pack16(out, _mm256_extracti128_si256(y1, 1), keep >> 48);
    }
    top = m >> 63;
    m = next;
    y0 = n0;
    y1 = n1;
  }
  used_ = size_t(out - out_buf_.get());
  if (carry) {
    printing_ = true;
    return i;
  }
  // A run shorter than the minimum so far is scanned again from its start.
  while (i > first && table_[base[i - 1]]) i--;
  return i;
}

// Without prefixes the output is the input's bytes that lie in runs of the
// minimum, each run followed by a newline in place of the byte that ends
// it: the bytes of a block to keep form a mask, and they are packed into
// the output by shuffles, with no branch per run (random bytes hold
// millions of runs at places no predictor guesses).
__attribute__((target("avx2,popcnt"), flatten)) size_t strings_scanner::scan_blocks_plain(const uint8_t *base, size_t i,
                                                                                       size_t size) {
  if (s_.encoding == 'S') return scan_blocks_plain_as<false, true>(base, i, size);
  if (s_.string_min == 4) return scan_blocks_plain_as<true, false>(base, i, size);
  return scan_blocks_plain_as<false, false>(base, i, size);
}

#endif

template <bool wide, bool four> size_t strings_scanner::scan_blocks_as(const uint8_t *base, size_t i, size_t size) {
  const size_t first = i;
  const bool eight_bit = s_.encoding == 'S';
  const bool plain = plain_;
  // Locals: the members could be read again after every store through the
  // output buffer.
  int shifts[8];
  const int nshifts = nshifts_;
  for (int k = 0; k < nshifts; k++) shifts[k] = shifts_[k];
  uint64_t m = block_mask<wide>(base + i, eight_bit, table_);
  uint64_t carry = 0;  // the byte before the block is printable
  bool in_run = false;
  size_t run_from = 0;
  // Without prefixes a run ended by a newline prints as the bytes it is
  // made of, so runs that follow one another that way (lines of text) are
  // written as one stretch of the input.
  size_t span_from = 0, span_to = 0;
  auto copy_span = [&] {
    if (span_to != span_from) put(base + span_from, span_to - span_from);
    span_from = span_to;
  };
  auto run = [&](size_t from, size_t to) __attribute__((always_inline)) {
    if (plain && base[to] == '\n') {
      if (from != span_to) {
        copy_span();
        span_from = from;
      }
      span_to = to + 1;
      return;
    }
    copy_span();
    if (plain && to - from <= 64 && out_size - used_ > 64) {
      // A short run is copied as a whole 64 bytes, which the input holds
      // here (a block lies beyond), and the newline put over its end.
      memcpy(out_buf_.get() + used_, base + from, 64);
      out_buf_[used_ + (to - from)] = '\n';
      used_ += to - from + 1;
      return;
    }
    emit(base, from, to);
  };
  for (; size - i >= 128; i += 64) {
    uint64_t next = block_mask<wide>(base + i + 64, eight_bit, table_);
    if (in_run) {
      if (m == ~uint64_t(0)) {
        m = next;
        continue;  // carry stays set
      }
      run(run_from, i + size_t(low_bit(~m)));
      in_run = false;
    }
    uint64_t starts = m & ~(m << 1 | carry) & long_starts<four>(m, next, shifts, nshifts);
    while (starts) {
      unsigned b = low_bit(starts);
      uint64_t end = end_from(m, b);
      if (!end) {
        in_run = true;
        run_from = i + b;
        break;
      }
      run(i + b, i + size_t(low_bit(end)));
      // The next start lies after this run's end.
      starts &= ~(end - 1);
    }
    carry = m >> 63;
    m = next;
  }
  copy_span();
  if (in_run) {
    run_start_ = offset_ + int64_t(run_from);
    start_line();
    put(base + run_from, i - run_from);
    printing_ = true;
    return i;
  }
  // A run shorter than the minimum so far is scanned again from its start.
  while (i > first && table_[base[i - 1]]) i--;
  return i;
}

// The rest of a run still open at the end of this input goes on into the
// next.
void strings_scanner::keep_open(const uint8_t *base, const uint8_t *from, size_t size) {
  size_t len = size_t(base + size - from);
  if (printing_) {
    put(from, len);
    return;
  }
  if (pending_.empty()) run_start_ = offset_ + (from - base);
  if (pending_.size() + len >= size_t(s_.string_min)) {
    start_line();
    put(pending_.data(), pending_.size());
    put(from, len);
    pending_.clear();
    printing_ = true;
  } else {
    pending_.append(reinterpret_cast<const char *>(from), len);
  }
}

// Scans from I to the end, every change between printable and not.
void strings_scanner::scan_rest(const uint8_t *base, size_t i, size_t size) {
  const bool eight_bit = s_.encoding == 'S';
  const bool *t = table_;
  bool open = printing_ || !pending_.empty();
  const uint8_t *from = base + i;
  for (; size - i >= 64; i += 64) {
    uint64_t m = printable_mask64(base + i, eight_bit, t);
    uint64_t change = m ^ ((m << 1) | uint64_t(open));
    while (change) {
      const uint8_t *at = base + i + low_bit(change);
      change &= change - 1;
      if (!open) from = at;
      else close_run(base, from, at);
      open = !open;
    }
  }
  for (; i < size; i++) {
    bool p = t[base[i]];
    if (p == open) continue;
    if (!open) from = base + i;
    else close_run(base, from, base + i);
    open = p;
  }
  if (open) keep_open(base, from, size);
}

void strings_scanner::feed_bytes(const uint8_t *base, size_t size) {
  size_t i = 0;
  if (printing_ || !pending_.empty()) {
    // The run left open by the last input ends first.
    const bool eight_bit = s_.encoding == 'S';
    uint64_t m = ~uint64_t(0);
    while (size - i >= 64 && (m = printable_mask64(base + i, eight_bit, table_)) == ~uint64_t(0)) i += 64;
    if (size - i >= 64) i += size_t(low_bit(~m));
    else
      while (i < size && table_[base[i]]) i++;
    if (i == size) {
      keep_open(base, base, size);
      offset_ += int64_t(size);
      return;
    }
    close_run(base, base, base + i);
    i++;
  }
  i = scan_blocks(base, i, size);
  scan_rest(base, i, size);
  offset_ += int64_t(size);
}

void strings_scanner::feed(const uint8_t *data, size_t size) {
  if (bytes_ == 1) {
    feed_bytes(data, size);
    return;
  }
  for (size_t i = 0; i < size; i++) {
    partial_[partial_count_++] = data[i];
    offset_++;
    if (partial_count_ < bytes_) continue;
    partial_count_ = 0;
    const uint8_t *b = partial_;
    uint32_t c;
    switch (s_.encoding) {
    case 'b': c = uint32_t(b[0]) << 8 | b[1]; break;
    case 'l': c = uint32_t(b[1]) << 8 | b[0]; break;
    case 'B': c = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; break;
    default: c = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]; break;
    }
    if (c == 0xffffffffu) c = 0;
    character(c);
  }
}

void strings_scanner::end() {
  if (printing_) put('\n');
  printing_ = false;
  pending_.clear();
  partial_count_ = 0;
  flush();
}
