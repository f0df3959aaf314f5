/* The helpers the compiler calls for what the processor cannot do itself
   (there is no floating-point unit and, on ARMv4T, no division), written
   for the suite since no compiler run-time library is installed here.
   Always built in ARM state at -O2, as a run-time library for ARMv4T
   would be, so that Thumb programs call across states into them.

   Doubles and floats follow IEEE 754 with rounding to nearest, ties to
   even; NaN operands come back quiet; conversions to integers truncate
   and saturate (NaN gives 0).  Nothing here uses a floating-point
   operation or a library call itself: only integer code. */
#include <stdint.h>

typedef uint64_t u64;
typedef int64_t i64;
typedef uint32_t u32;
typedef int32_t i32;

#define SIGN 0x8000000000000000ull
#define INF 0x7FF0000000000000ull
#define QUIET 0x0008000000000000ull
#define DEFAULT_NAN 0x7FF8000000000000ull
#define HIDDEN 0x0010000000000000ull
#define FRAC 0x000FFFFFFFFFFFFFull

/* Doubles travel in core registers under the soft-float convention, so a
   union moves the bits without any arithmetic. */
typedef union {
  double d;
  u64 u;
} dbl;
typedef union {
  float f;
  u32 u;
} flt;

static inline u64 bits(double d) {
  dbl x;
  x.d = d;
  return x.u;
}
static inline double from(u64 u) {
  dbl x;
  x.u = u;
  return x.d;
}
static inline u32 fbits(float f) {
  flt x;
  x.f = f;
  return x.u;
}
static inline float ffrom(u32 u) {
  flt x;
  x.u = u;
  return x.f;
}

/* ARMv4T has no CLZ: a binary search. */
static int clz32(u32 x) {
  int n = 0;
  if (!(x >> 16)) { n += 16; x <<= 16; }
  if (!(x >> 24)) { n += 8; x <<= 8; }
  if (!(x >> 28)) { n += 4; x <<= 4; }
  if (!(x >> 30)) { n += 2; x <<= 2; }
  if (!(x >> 31)) n += 1;
  return n;
}
static int clz64(u64 x) {
  u32 hi = (u32)(x >> 32);
  return hi ? clz32(hi) : 32 + clz32((u32)x);
}

/* x shifted right by n, with any one bit shifted out kept in bit 0 so
   that rounding still sees that the value was above the halfway point. */
static u64 jam(u64 x, int n) {
  if (n <= 0)
    return x;
  if (n >= 64)
    return x != 0;
  return (x >> n) | ((x << (64 - n)) != 0);
}
static u32 jam32(u32 x, int n) {
  if (n <= 0)
    return x;
  if (n >= 32)
    return x != 0;
  return (x >> n) | ((x << (32 - n)) != 0);
}

/* A double from its sign, a biased exponent e and a significand whose
   leading one is at bit 62 when the number is normal: the value is
   sig * 2^(e - 1085).  Rounds off the low ten bits. */
static u64 pack(u64 sign, int e, u64 sig) {
  if (e >= 0x7FF)
    return sign | INF;
  if (e < 1) {
    sig = jam(sig, 1 - e);
    e = 1;
  }
  u32 rest = (u32)sig & 0x3FF;
  sig >>= 10;
  if (rest > 0x200 || (rest == 0x200 && (sig & 1)))
    sig++;
  /* The leading one (or a carry out of rounding) adds to the exponent;
     a subnormal has none. */
  u64 r = ((u64)(e - 1) << 52) + sig;
  return sign | (r >= INF ? INF : r);
}

/* A finite non-zero magnitude's exponent and significand, the leading one
   at bit 62 (subnormals normalised, their exponent below 1). */
static u64 unpack(u64 m, int *e) {
  int field = (int)(m >> 52);
  if (field) {
    *e = field;
    return ((m & FRAC) | HIDDEN) << 10;
  }
  int s = clz64(m) - 1;
  *e = 11 - s;
  return m << s;
}

static u64 nan_of(u64 a, u64 b) { return ((a & ~SIGN) > INF ? a : b) | QUIET; }

static u64 add(u64 a, u64 b) {
  u64 ma = a & ~SIGN, mb = b & ~SIGN;
  if (ma > INF || mb > INF)
    return nan_of(a, b);
  if (ma == INF)
    return (mb == INF && (a ^ b) & SIGN) ? DEFAULT_NAN : a;
  if (mb == INF)
    return b;
  if (ma < mb) {
    u64 t = a; a = b; b = t;
    t = ma; ma = mb; mb = t;
  }
  if (mb == 0)
    return ma == 0 ? ((a & b) & SIGN) : a; /* -0 only from -0 + -0 */
  int ea = (int)(ma >> 52), eb = (int)(mb >> 52);
  u64 sa = (ma & FRAC) | (ea ? HIDDEN : 0), sb = (mb & FRAC) | (eb ? HIDDEN : 0);
  if (!ea) ea = 1;
  if (!eb) eb = 1;
  sa <<= 10;
  sb = jam(sb << 10, ea - eb);
  u64 sign = a & SIGN;
  u64 sig;
  if (!((a ^ b) & SIGN)) {
    sig = sa + sb;
    if (sig >> 63) {
      sig = jam(sig, 1);
      ea++;
    }
  } else {
    sig = sa - sb;
    if (sig == 0)
      return 0;
    int s = clz64(sig) - 1;
    sig <<= s;
    ea -= s;
  }
  return pack(sign, ea, sig);
}

static u64 mul(u64 a, u64 b) {
  u64 sign = (a ^ b) & SIGN;
  u64 ma = a & ~SIGN, mb = b & ~SIGN;
  if (ma > INF || mb > INF)
    return nan_of(a, b);
  if (ma == INF || mb == INF)
    return (ma == 0 || mb == 0) ? DEFAULT_NAN : sign | INF;
  if (ma == 0 || mb == 0)
    return sign;
  int ea, eb;
  u64 x = unpack(ma, &ea) >> 10, y = unpack(mb, &eb) >> 10;
  /* The 106-bit product from four 32-bit products. */
  u64 xl = (u32)x, xh = x >> 32, yl = (u32)y, yh = y >> 32;
  u64 ll = xl * yl, lh = xl * yh, hl = xh * yl, hh = xh * yh;
  u64 mid = (ll >> 32) + (u32)lh + (u32)hl;
  u64 lo = (mid << 32) | (u32)ll;
  u64 hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  int s = (hi >> 41) ? 43 : 42;
  u64 sig = (hi << (64 - s)) | (lo >> s) | ((lo << (64 - s)) != 0);
  return pack(sign, ea + eb - 1065 + s, sig);
}

static u64 divide(u64 a, u64 b) {
  u64 sign = (a ^ b) & SIGN;
  u64 ma = a & ~SIGN, mb = b & ~SIGN;
  if (ma > INF || mb > INF)
    return nan_of(a, b);
  if (ma == INF)
    return mb == INF ? DEFAULT_NAN : sign | INF;
  if (mb == INF)
    return sign;
  if (mb == 0)
    return ma == 0 ? DEFAULT_NAN : sign | INF;
  if (ma == 0)
    return sign;
  int ea, eb;
  u64 x = unpack(ma, &ea) >> 10, y = unpack(mb, &eb) >> 10;
  int e = ea - eb + 1023;
  if (x < y) {
    x <<= 1;
    e--;
  }
  /* One quotient bit a step: 63 of them, the leading one at bit 62, and
     a remainder left over sets the sticky bit. */
  u64 q = 0;
  for (int i = 0; i < 63; i++) {
    q <<= 1;
    if (x >= y) {
      x -= y;
      q |= 1;
    }
    x <<= 1;
  }
  return pack(sign, e, q | (x != 0));
}

/* -1, 0 or 1 as a is below, equal to or above b; 2 when unordered. */
static int compare(u64 a, u64 b) {
  u64 ma = a & ~SIGN, mb = b & ~SIGN;
  if (ma > INF || mb > INF)
    return 2;
  i64 ka = (a & SIGN) ? -(i64)ma : (i64)ma;
  i64 kb = (b & SIGN) ? -(i64)mb : (i64)mb;
  return ka < kb ? -1 : ka > kb;
}

double __aeabi_dadd(double a, double b) { return from(add(bits(a), bits(b))); }
double __aeabi_dsub(double a, double b) { return from(add(bits(a), bits(b) ^ SIGN)); }
double __aeabi_drsub(double a, double b) { return from(add(bits(b), bits(a) ^ SIGN)); }
double __aeabi_dmul(double a, double b) { return from(mul(bits(a), bits(b))); }
double __aeabi_ddiv(double a, double b) { return from(divide(bits(a), bits(b))); }

int __aeabi_dcmpeq(double a, double b) { return compare(bits(a), bits(b)) == 0; }
int __aeabi_dcmplt(double a, double b) { return compare(bits(a), bits(b)) == -1; }
int __aeabi_dcmple(double a, double b) {
  int c = compare(bits(a), bits(b));
  return c == -1 || c == 0;
}
int __aeabi_dcmpge(double a, double b) {
  int c = compare(bits(a), bits(b));
  return c == 1 || c == 0;
}
int __aeabi_dcmpgt(double a, double b) { return compare(bits(a), bits(b)) == 1; }
int __aeabi_dcmpun(double a, double b) { return compare(bits(a), bits(b)) == 2; }

/* An integer's magnitude as a double: exact up to 53 bits, rounded past. */
static u64 from_int(u64 sign, u64 m) {
  if (m == 0)
    return 0;
  int c = clz64(m);
  if (c == 0)
    return pack(sign, 1086, jam(m, 1));
  return pack(sign, 1086 - c, m << (c - 1));
}

double __aeabi_i2d(int x) { return from(from_int(x < 0 ? SIGN : 0, x < 0 ? -(u64)(i64)x : (u64)x)); }
double __aeabi_ui2d(unsigned x) { return from(from_int(0, x)); }
double __aeabi_l2d(long long x) { return from(from_int(x < 0 ? SIGN : 0, x < 0 ? -(u64)x : (u64)x)); }
double __aeabi_ul2d(unsigned long long x) { return from(from_int(0, x)); }

/* The magnitude truncated to an integer, or `limit` (with *over set)
   where it is NaN or has `width` bits or more. */
static u64 to_int(u64 a, int width, int *over) {
  u64 m = a & ~SIGN;
  *over = 0;
  if (m > INF) {
    *over = 2;
    return 0;
  }
  int e = (int)(m >> 52);
  if (e < 1023)
    return 0;
  if (e >= 1023 + width) {
    *over = 1;
    return 0;
  }
  u64 sig = (m & FRAC) | HIDDEN;
  return e >= 1075 ? sig << (e - 1075) : sig >> (1075 - e);
}

int __aeabi_d2iz(double d) {
  u64 a = bits(d);
  int over;
  u64 m = to_int(a, 32, &over);
  if (over)
    return over == 2 ? 0 : (a & SIGN) ? INT32_MIN : INT32_MAX;
  if (a & SIGN)
    return m > 0x80000000u ? INT32_MIN : (int)-(i64)m;
  return m > 0x7FFFFFFFu ? INT32_MAX : (int)m;
}
unsigned __aeabi_d2uiz(double d) {
  u64 a = bits(d);
  int over;
  u64 m = to_int(a, 32, &over);
  if (over)
    return over == 2 || (a & SIGN) ? 0 : UINT32_MAX;
  return (a & SIGN) ? 0 : (unsigned)m;
}
long long __aeabi_d2lz(double d) {
  u64 a = bits(d);
  int over;
  u64 m = to_int(a, 64, &over);
  if (over)
    return over == 2 ? 0 : (a & SIGN) ? INT64_MIN : INT64_MAX;
  if (a & SIGN)
    return m > SIGN ? INT64_MIN : (long long)-m;
  return m > (u64)INT64_MAX ? INT64_MAX : (long long)m;
}
unsigned long long __aeabi_d2ulz(double d) {
  u64 a = bits(d);
  int over;
  u64 m = to_int(a, 64, &over);
  if (over)
    return over == 2 || (a & SIGN) ? 0 : UINT64_MAX;
  return (a & SIGN) ? 0 : m;
}

/* A float from its sign, a biased exponent e and a significand whose
   leading one is at bit 30 when normal (value sig * 2^(e - 157)). */
static u32 fpack(u32 sign, int e, u32 sig) {
  if (e >= 0xFF)
    return sign | 0x7F800000u;
  if (e < 1) {
    sig = jam32(sig, 1 - e);
    e = 1;
  }
  u32 rest = sig & 0x7F;
  sig >>= 7;
  if (rest > 0x40 || (rest == 0x40 && (sig & 1)))
    sig++;
  u32 r = ((u32)(e - 1) << 23) + sig;
  return sign | (r >= 0x7F800000u ? 0x7F800000u : r);
}

static u64 widen(u32 f) {
  u64 sign = (u64)(f & 0x80000000u) << 32;
  u32 e = (f >> 23) & 0xFF, m = f & 0x7FFFFF;
  if (e == 0xFF)
    return sign | INF | (m ? QUIET : 0) | ((u64)m << 29);
  if (e == 0) {
    if (m == 0)
      return sign;
    int c = clz64(m);
    return pack(sign, 937 - c, (u64)m << (c - 1));
  }
  return sign | ((u64)(e - 127 + 1023) << 52) | ((u64)m << 29);
}

static u32 narrow(u64 a) {
  u32 sign = (u32)(a >> 32) & 0x80000000u;
  u64 m = a & ~SIGN;
  if (m > INF)
    return sign | 0x7FC00000u | (u32)((m & FRAC) >> 29);
  if (m == INF)
    return sign | 0x7F800000u;
  if (m == 0)
    return sign;
  int e;
  u64 sig = unpack(m, &e);
  return fpack(sign, e - 896, (u32)jam(sig, 32));
}

double __aeabi_f2d(float f) { return from(widen(fbits(f))); }
float __aeabi_d2f(double d) { return ffrom(narrow(bits(d))); }

/* Float arithmetic through doubles: with 53 bits against 24, the double
   result rounded again to a float is the correctly rounded float result
   for addition, subtraction, multiplication and division. */
float __aeabi_fadd(float a, float b) { return ffrom(narrow(add(widen(fbits(a)), widen(fbits(b))))); }
float __aeabi_fsub(float a, float b) { return ffrom(narrow(add(widen(fbits(a)), widen(fbits(b)) ^ SIGN))); }
float __aeabi_frsub(float a, float b) { return ffrom(narrow(add(widen(fbits(b)), widen(fbits(a)) ^ SIGN))); }
float __aeabi_fmul(float a, float b) { return ffrom(narrow(mul(widen(fbits(a)), widen(fbits(b))))); }
float __aeabi_fdiv(float a, float b) { return ffrom(narrow(divide(widen(fbits(a)), widen(fbits(b))))); }

static int fcompare(float a, float b) { return compare(widen(fbits(a)), widen(fbits(b))); }
int __aeabi_fcmpeq(float a, float b) { return fcompare(a, b) == 0; }
int __aeabi_fcmplt(float a, float b) { return fcompare(a, b) == -1; }
int __aeabi_fcmple(float a, float b) {
  int c = fcompare(a, b);
  return c == -1 || c == 0;
}
int __aeabi_fcmpge(float a, float b) {
  int c = fcompare(a, b);
  return c == 1 || c == 0;
}
int __aeabi_fcmpgt(float a, float b) { return fcompare(a, b) == 1; }
int __aeabi_fcmpun(float a, float b) { return fcompare(a, b) == 2; }

float __aeabi_i2f(int x) { return ffrom(narrow(bits(__aeabi_i2d(x)))); }
float __aeabi_ui2f(unsigned x) { return ffrom(narrow(bits(__aeabi_ui2d(x)))); }
/* A 64-bit integer would be rounded twice through a double: straight to
   the float's 24 bits instead. */
static u32 float_of_int(u32 sign, u64 m) {
  if (m == 0)
    return 0;
  int c = clz64(m);
  return fpack(sign, 190 - c, (u32)jam(m << c, 33));
}
float __aeabi_l2f(long long x) { return ffrom(float_of_int(x < 0 ? 0x80000000u : 0, x < 0 ? -(u64)x : (u64)x)); }
float __aeabi_ul2f(unsigned long long x) { return ffrom(float_of_int(0, x)); }
int __aeabi_f2iz(float f) { return __aeabi_d2iz(from(widen(fbits(f)))); }
unsigned __aeabi_f2uiz(float f) { return __aeabi_d2uiz(from(widen(fbits(f)))); }
long long __aeabi_f2lz(float f) { return __aeabi_d2lz(from(widen(fbits(f)))); }
unsigned long long __aeabi_f2ulz(float f) { return __aeabi_d2ulz(from(widen(fbits(f)))); }

/* Division: one quotient bit a step from the divisor's leading one lined
   up with the dividend's.  Division by zero gives 0 (and the dividend as
   the remainder). */
static u32 udiv32(u32 n, u32 d, u32 *rem) {
  u32 q = 0;
  if (d != 0 && n >= d) {
    int s = clz32(d) - clz32(n);
    d <<= s;
    for (int i = s; i >= 0; i--) {
      q <<= 1;
      if (n >= d) {
        n -= d;
        q |= 1;
      }
      d >>= 1;
    }
  }
  *rem = n;
  return q;
}

unsigned __aeabi_uidiv(unsigned n, unsigned d) {
  u32 r;
  return udiv32(n, d, &r);
}
/* The quotient in R0 and the remainder in R1: a 64-bit result. */
u64 __aeabi_uidivmod(unsigned n, unsigned d) {
  u32 r;
  u32 q = udiv32(n, d, &r);
  return q | (u64)r << 32;
}
int __aeabi_idiv(int n, int d) {
  u32 r;
  u32 q = udiv32(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
  return (n < 0) != (d < 0) ? (int)-q : (int)q;
}
u64 __aeabi_idivmod(int n, int d) {
  u32 r;
  u32 q = udiv32(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
  if ((n < 0) != (d < 0))
    q = -q;
  if (n < 0)
    r = -r;
  return q | (u64)r << 32;
}

/* The 64-bit division the assembly entries __aeabi_uldivmod and
   __aeabi_ldivmod (builtins_entry.S) call: the remainder through *rem. */
u64 __suite_udivmod64(u64 n, u64 d, u64 *rem) {
  u64 q = 0;
  if (d != 0 && n >= d) {
    if ((n >> 32) == 0) {
      u32 r;
      q = udiv32((u32)n, (u32)d, &r);
      *rem = r;
      return q;
    }
    int s = clz64(d) - clz64(n);
    d <<= s;
    for (int i = s; i >= 0; i--) {
      q <<= 1;
      if (n >= d) {
        n -= d;
        q |= 1;
      }
      d >>= 1;
    }
  }
  *rem = n;
  return q;
}
i64 __suite_divmod64(i64 n, i64 d, i64 *rem) {
  u64 r;
  u64 q = __suite_udivmod64(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, &r);
  *rem = n < 0 ? (i64)-r : (i64)r;
  return (n < 0) != (d < 0) ? (i64)-q : (i64)q;
}

/* Thumb-1 has no long multiply; ARM state does (UMULL), so this is one. */
u64 __aeabi_lmul(u64 a, u64 b) { return a * b; }

/* 64-bit shifts, by halves (a 64-bit shift in C might come back here). */
typedef union {
  u64 u;
  struct {
    u32 lo, hi;
  } w;
} dw;
u64 __aeabi_llsl(u64 x, int n) {
  dw v, r;
  v.u = x;
  n &= 63;
  if (n == 0)
    return x;
  if (n >= 32) {
    r.w.hi = v.w.lo << (n - 32);
    r.w.lo = 0;
  } else {
    r.w.hi = (v.w.hi << n) | (v.w.lo >> (32 - n));
    r.w.lo = v.w.lo << n;
  }
  return r.u;
}
u64 __aeabi_llsr(u64 x, int n) {
  dw v, r;
  v.u = x;
  n &= 63;
  if (n == 0)
    return x;
  if (n >= 32) {
    r.w.lo = v.w.hi >> (n - 32);
    r.w.hi = 0;
  } else {
    r.w.lo = (v.w.lo >> n) | (v.w.hi << (32 - n));
    r.w.hi = v.w.hi >> n;
  }
  return r.u;
}
i64 __aeabi_lasr(i64 x, int n) {
  dw v, r;
  v.u = (u64)x;
  n &= 63;
  if (n == 0)
    return x;
  if (n >= 32) {
    r.w.lo = (u32)((i32)v.w.hi >> (n - 32));
    r.w.hi = (u32)((i32)v.w.hi >> 31);
  } else {
    r.w.lo = (v.w.lo >> n) | (v.w.hi << (32 - n));
    r.w.hi = (u32)((i32)v.w.hi >> n);
  }
  return (i64)r.u;
}

/* newlib's start-up runs these around the constructors and destructors;
   the suite has neither crti nor crtn. */
void _init(void) {}
void _fini(void) {}
