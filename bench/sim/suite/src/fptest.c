/* The suite's floating-point and division helpers on cases worked out by
   hand (each with its expected result) and on pseudo-random operands of
   every kind (special values, subnormals, numbers near overflow, sparse
   significands that make ties, operands of close exponents that cancel).
   For each operation it prints the number of cases and an FNV-1a hash of
   the results; with the argument "v" it prints every case instead, for
   fpcheck.py, which works each result out in Python and prints the hashes
   it expects.  Exit status 1 when a hand-worked case fails. */
#include "suite.h"

#include <string.h>

/* Runs each operation through one function that takes raw 64-bit operands and returns raw result
   words, so that results compare and hash bit for bit. The hand-worked table goes first, each
   entry checked against its expected word. Then for each operation in turn an operand maker
   supplies 1200 cases, whose results are mixed into a hash or printed. All random operands come
   from one shared generator with a fixed seed, so the number and order of draws in one operation
   decide the operands of those after it. */
typedef uint64_t u64;
typedef uint32_t u32;

/* The helpers are declared and called by their ARM run-time ABI names, so that the routine itself
   runs; an operator in C could be folded at compile time or become an instruction. */
double __aeabi_dadd(double, double);
double __aeabi_dsub(double, double);
double __aeabi_dmul(double, double);
double __aeabi_ddiv(double, double);
int __aeabi_dcmpeq(double, double);
int __aeabi_dcmplt(double, double);
int __aeabi_dcmple(double, double);
int __aeabi_dcmpge(double, double);
int __aeabi_dcmpgt(double, double);
int __aeabi_dcmpun(double, double);
double __aeabi_i2d(int);
double __aeabi_ui2d(unsigned);
double __aeabi_l2d(long long);
double __aeabi_ul2d(unsigned long long);
int __aeabi_d2iz(double);
unsigned __aeabi_d2uiz(double);
long long __aeabi_d2lz(double);
unsigned long long __aeabi_d2ulz(double);
double __aeabi_f2d(float);
float __aeabi_d2f(double);
float __aeabi_fadd(float, float);
float __aeabi_fsub(float, float);
float __aeabi_fmul(float, float);
float __aeabi_fdiv(float, float);
int __aeabi_fcmpeq(float, float);
int __aeabi_fcmplt(float, float);
int __aeabi_fcmple(float, float);
int __aeabi_fcmpge(float, float);
int __aeabi_fcmpgt(float, float);
int __aeabi_fcmpun(float, float);
float __aeabi_i2f(int);
float __aeabi_ui2f(unsigned);
float __aeabi_l2f(long long);
float __aeabi_ul2f(unsigned long long);
int __aeabi_f2iz(float);
unsigned __aeabi_f2uiz(float);

/* Copies the bits instead of converting the value: D(0x3FF0000000000000) is 1.0, where a cast
   would give about 4.6e18. Going through memcpy also keeps within C's aliasing rules, which a
   pointer cast would break. */
static double D(u64 u) {
  double d;
  memcpy(&d, &u, 8);
  return d;
}
static u64 U(double d) {
  u64 u;
  memcpy(&u, &d, 8);
  return u;
}
/* The operand's low 32 bits are the float; F(0x3F800000) is 1.0f. */
static float F(u32 u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}
static u32 V(float f) {
  u32 u;
  memcpy(&u, &f, 4);
  return u;
}

/* The order here must match names[] below, which is indexed by these values. NOPS stays last: it
   sizes that array and ends the loop in main. */
enum op {
  DADD, DSUB, DMUL, DDIV, DCMP, I2D, UI2D, L2D, UL2D, D2IZ, D2UIZ, D2LZ, D2ULZ, F2D, D2F,
  FADD, FSUB, FMUL, FDIV, FCMP, I2F, UI2F, L2F, UL2F, F2IZ, F2UIZ, UDIV, IDIV, ULDIV, LDIV, NOPS
};
static const char *const names[NOPS] = {
    "dadd", "dsub", "dmul", "ddiv", "dcmp", "i2d", "ui2d", "l2d", "ul2d", "d2iz", "d2uiz", "d2lz", "d2ulz", "f2d", "d2f",
    "fadd", "fsub", "fmul", "fdiv", "fcmp", "i2f", "ui2f", "l2f", "ul2f", "f2iz", "f2uiz", "udiv", "idiv", "uldiv", "ldiv"};

/* A double NaN reads as the default NaN, a float one as the float's:
   which NaN comes back is not what is checked. */
static u64 canon(u64 r) { return (r & ~(1ull << 63)) > 0x7FF0000000000000ull ? 0x7FF8000000000000ull : r; }
/* Dropping the sign bit lets one comparison catch NaNs of either sign, and the strict > leaves the
   infinities as they are: 0xFFC00001 becomes 0x7FC00000, while 0xFF800000 (-inf) passes unchanged.
   The sign of a zero is kept too, so -0 and +0 still count as different results. */
static u32 fcanon(u32 r) { return (r & 0x7FFFFFFFu) > 0x7F800000u ? 0x7FC00000u : r; }

/* The result of one case: up to two 64-bit words (a quotient and a
   remainder, or a comparison's bits). */
typedef struct {
  /* Words past n are zero and are neither hashed nor printed. */
  u64 w[2];
  int n;
} result;

/* Every operand is decoded both as a double and as a float, and each case uses the reading it
   needs. Float and 32-bit operations look only at the low half of a and b. The division cases rely
   on the caller for a divisor that is not zero and for a quotient that fits. */
static result apply(enum op op, u64 a, u64 b) {
  result r = {{0, 0}, 1};
  double x = D(a), y = D(b);
  float fx = F((u32)a), fy = F((u32)b);
  switch (op) {
  case DADD: r.w[0] = canon(U(__aeabi_dadd(x, y))); break;
  case DSUB: r.w[0] = canon(U(__aeabi_dsub(x, y))); break;
  case DMUL: r.w[0] = canon(U(__aeabi_dmul(x, y))); break;
  case DDIV: r.w[0] = canon(U(__aeabi_ddiv(x, y))); break;
  case DCMP:
    /* One bit for each predicate, from eq in bit 0 to un in bit 5, which relies on the helpers
       returning exactly 0 or 1. For -0 and 0, eq, le and ge hold: 1 + 4 + 8 = 0x0D. Packing all
       six together also shows predicates that contradict each other. */
    r.w[0] = (u64)__aeabi_dcmpeq(x, y) | (u64)__aeabi_dcmplt(x, y) << 1 | (u64)__aeabi_dcmple(x, y) << 2 |
             (u64)__aeabi_dcmpge(x, y) << 3 | (u64)__aeabi_dcmpgt(x, y) << 4 | (u64)__aeabi_dcmpun(x, y) << 5;
    break;
  /* Conversions from integers skip canon, since no integer converts to a NaN. */
  case I2D: r.w[0] = U(__aeabi_i2d((int)a)); break;
  case UI2D: r.w[0] = U(__aeabi_ui2d((unsigned)a)); break;
  case L2D: r.w[0] = U(__aeabi_l2d((long long)a)); break;
  case UL2D: r.w[0] = U(__aeabi_ul2d(a)); break;
  /* The cast to u32 comes before the widening, so that a negative result is not sign-extended: -1
     is stored as 0x00000000FFFFFFFF, the form the hand-worked table expects. */
  case D2IZ: r.w[0] = (u32)__aeabi_d2iz(x); break;
  case D2UIZ: r.w[0] = __aeabi_d2uiz(x); break;
  case D2LZ: r.w[0] = (u64)__aeabi_d2lz(x); break;
  case D2ULZ: r.w[0] = __aeabi_d2ulz(x); break;
  case F2D: r.w[0] = canon(U(__aeabi_f2d(fx))); break;
  case D2F: r.w[0] = fcanon(V(__aeabi_d2f(x))); break;
  case FADD: r.w[0] = fcanon(V(__aeabi_fadd(fx, fy))); break;
  case FSUB: r.w[0] = fcanon(V(__aeabi_fsub(fx, fy))); break;
  case FMUL: r.w[0] = fcanon(V(__aeabi_fmul(fx, fy))); break;
  case FDIV: r.w[0] = fcanon(V(__aeabi_fdiv(fx, fy))); break;
  case FCMP:
    r.w[0] = (u64)__aeabi_fcmpeq(fx, fy) | (u64)__aeabi_fcmplt(fx, fy) << 1 | (u64)__aeabi_fcmple(fx, fy) << 2 |
             (u64)__aeabi_fcmpge(fx, fy) << 3 | (u64)__aeabi_fcmpgt(fx, fy) << 4 | (u64)__aeabi_fcmpun(fx, fy) << 5;
    break;
  case I2F: r.w[0] = V(__aeabi_i2f((int)a)); break;
  case UI2F: r.w[0] = V(__aeabi_ui2f((unsigned)a)); break;
  case L2F: r.w[0] = V(__aeabi_l2f((long long)a)); break;
  case UL2F: r.w[0] = V(__aeabi_ul2f(a)); break;
  case F2IZ: r.w[0] = (u32)__aeabi_f2iz(fx); break;
  case F2UIZ: r.w[0] = __aeabi_f2uiz(fx); break;
  /* The divisions through C's operators, which call the helpers. */
  case UDIV: r.w[0] = (u32)a / (u32)b; r.w[1] = (u32)a % (u32)b; r.n = 2; break;
  /* C truncates towards zero and gives the remainder the dividend's sign: -100 / 7 stores
     0xFFFFFFF2 (-14) and 0xFFFFFFFE (-2). The casts to u32 keep the upper halves zero. */
  case IDIV: r.w[0] = (u32)((int32_t)a / (int32_t)b); r.w[1] = (u32)((int32_t)a % (int32_t)b); r.n = 2; break;
  case ULDIV: r.w[0] = a / b; r.w[1] = a % b; r.n = 2; break;
  case LDIV: r.w[0] = (u64)((int64_t)a / (int64_t)b); r.w[1] = (u64)((int64_t)a % (int64_t)b); r.n = 2; break;
  default: break;
  }
  return r;
}

/* Printed as two halves of eight digits, since long is only 32 bits wide on 32-bit ARM. The
   leading zeros keep every word at 16 digits. */
static void hex64(u64 v) { iprintf("%08lx%08lx", (unsigned long)(v >> 32), (unsigned long)(u32)v); }

/* Cases worked out by hand. */
typedef struct {
  /* For operations with one operand b is 0 and ignored. want is compared with the first result
     word alone, which for a division is the quotient. */
  enum op op;
  u64 a, b, want;
  const char *why;
} hand;
/* Expected values are in the form apply returns: a NaN must be written as 0x7FF8000000000000 for a
   double, and 32-bit results have a zero upper half. */
static const hand hands[] = {
    {DADD, 0x3FF0000000000000ull, 0x3CA0000000000000ull, 0x3FF0000000000000ull, "1 + 2^-53: a tie, 1 is even"},
    {DADD, 0x3FF0000000000001ull, 0x3CA0000000000000ull, 0x3FF0000000000002ull, "(1 + 2^-52) + 2^-53: a tie, up to even"},
    {DADD, 0x3FF0000000000000ull, 0x3CA0000000000001ull, 0x3FF0000000000001ull, "1 + a bit over 2^-53: up"},
    {DADD, 0x3FB999999999999Aull, 0x3FC999999999999Aull, 0x3FD3333333333334ull, "0.1 + 0.2"},
    {DADD, 0x8000000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, "-0 + -0 = -0"},
    {DADD, 0x8000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, "-0 + 0 = +0"},
    {DSUB, 0x3FF0000000000000ull, 0x3FF0000000000000ull, 0x0000000000000000ull, "1 - 1 = +0"},
    {DSUB, 0x0010000000000000ull, 0x000FFFFFFFFFFFFFull, 0x0000000000000001ull, "least normal - greatest subnormal"},
    {DADD, 0x7FEFFFFFFFFFFFFFull, 0x7C8FFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFFFFull, "max + under half its ulp"},
    {DADD, 0x7FEFFFFFFFFFFFFFull, 0x7C90000000000000ull, 0x7FF0000000000000ull, "max + half its ulp: odd, up to inf"},
    {DSUB, 0x4000000000000000ull, 0x3CB0000000000000ull, 0x3FFFFFFFFFFFFFFFull, "2 - 2^-52: below the binade"},
    {DMUL, 0x0000000000000003ull, 0x3FE0000000000000ull, 0x0000000000000002ull, "3 subnormal ulps / 2: a tie, to 2"},
    {DMUL, 0x0000000000000001ull, 0x3FE0000000000000ull, 0x0000000000000000ull, "1 subnormal ulp / 2: a tie, to 0"},
    {DMUL, 0x3FF8000000000000ull, 0x4004000000000000ull, 0x400E000000000000ull, "1.5 * 2.5 = 3.75"},
    {DMUL, 0x7FF0000000000000ull, 0x0000000000000000ull, 0x7FF8000000000000ull, "inf * 0 = NaN"},
    {DMUL, 0x0010000000000000ull, 0x3CA0000000000000ull, 0x0000000000000000ull, "least normal * 2^-53: a tie, to 0"},
    {DDIV, 0x3FF0000000000000ull, 0x4008000000000000ull, 0x3FD5555555555555ull, "1 / 3"},
    {DDIV, 0x4000000000000000ull, 0x4008000000000000ull, 0x3FE5555555555555ull, "2 / 3"},
    {DDIV, 0xBFF0000000000000ull, 0x0000000000000000ull, 0xFFF0000000000000ull, "-1 / 0 = -inf"},
    {DDIV, 0x0000000000000000ull, 0x0000000000000000ull, 0x7FF8000000000000ull, "0 / 0 = NaN"},
    {DDIV, 0x0000000000000001ull, 0x4000000000000000ull, 0x0000000000000000ull, "least subnormal / 2: a tie, to 0"},
    {DCMP, 0x8000000000000000ull, 0x0000000000000000ull, 0x0D, "-0 == 0: eq, le, ge"},
    {DCMP, 0x7FF8000000000000ull, 0x3FF0000000000000ull, 0x20, "NaN and 1: unordered"},
    {DCMP, 0xBFF0000000000000ull, 0x3FF0000000000000ull, 0x06, "-1 < 1: lt, le"},
    {DCMP, 0xC000000000000000ull, 0xBFF0000000000000ull, 0x06, "-2 < -1: lt, le"},
    {I2D, 0x80000000ull, 0, 0xC1E0000000000000ull, "INT_MIN = -2^31"},
    {UL2D, 0xFFFFFFFFFFFFFFFFull, 0, 0x43F0000000000000ull, "2^64 - 1 rounds to 2^64"},
    {UL2D, 0x0020000000000001ull, 0, 0x4340000000000000ull, "2^53 + 1: a tie, to 2^53"},
    {UL2D, 0x0020000000000003ull, 0, 0x4340000000000002ull, "2^53 + 3: a tie, to 2^53 + 4"},
    {D2IZ, 0xBFF8000000000000ull, 0, 0xFFFFFFFFull, "-1.5 truncates to -1"},
    {D2IZ, 0x41DFFFFFFFC00000ull, 0, 0x7FFFFFFFull, "2^31 - 1"},
    {D2UIZ, 0x41EFFFFFFFE00000ull, 0, 0xFFFFFFFFull, "2^32 - 1"},
    {D2LZ, 0xC3E0000000000000ull, 0, 0x8000000000000000ull, "-2^63"},
    {F2D, 0x00000001ull, 0, 0x36A0000000000000ull, "least float subnormal = 2^-149"},
    {F2D, 0x3F800000ull, 0, 0x3FF0000000000000ull, "1.0f"},
    {D2F, 0x3FF0000010000000ull, 0, 0x3F800000ull, "1 + 2^-24: a tie, to 1"},
    {D2F, 0x3FF0000030000000ull, 0, 0x3F800002ull, "1 + 3 * 2^-24: a tie, up to even"},
    {D2F, 0x47EFFFFFEFFFFFFFull, 0, 0x7F7FFFFFull, "FLT_MAX + under half its ulp"},
    {D2F, 0x47EFFFFFF0000000ull, 0, 0x7F800000ull, "FLT_MAX + half its ulp: odd, up to inf"},
    {D2F, 0x36A0000000000000ull, 0, 0x00000001ull, "2^-149: least float subnormal"},
    {D2F, 0x3690000000000000ull, 0, 0x00000000ull, "2^-150: a tie, to 0"},
    {FADD, 0x3F800000ull, 0x33800000ull, 0x3F800000ull, "1 + 2^-24 in floats: a tie, to 1"},
    {FMUL, 0x40400000ull, 0x3EAAAAABull, 0x3F800000ull, "3 * (float)(1/3) = 1"},
    {FDIV, 0x3F800000ull, 0x40400000ull, 0x3EAAAAABull, "1 / 3 in floats"},
    {L2F, 0x0000000001000001ull, 0, 0x4B800000ull, "2^24 + 1: a tie, to 2^24"},
    {L2F, 0x0000000001000003ull, 0, 0x4B800002ull, "2^24 + 3: a tie, to 2^24 + 4"},
    {L2F, 0x0020000020000001ull, 0, 0x5A000001ull, "2^53 + 2^29 + 1: up (through a double it would tie to 2^53)"},
    {UDIV, 100, 7, 14, "100 / 7 = 14 rem 2"},
    {IDIV, 0xFFFFFF9Cull, 7, 0xFFFFFFF2ull, "-100 / 7 = -14 rem -2"},
    {ULDIV, 0xFFFFFFFFFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFull, "(2^64 - 1) / 2^32"},
    {LDIV, 0x8000000000000000ull, 3, 0xD555555555555556ull, "-2^63 / 3"},
};

/* Operands: special values, and pseudo-random ones of every kind. */
static const u64 specials[] = {
    0x0000000000000000ull, 0x8000000000000000ull, 0x3FF0000000000000ull, 0xBFF0000000000000ull,
    0x3FE0000000000000ull, 0x4000000000000000ull, 0x4008000000000000ull, 0x3FB999999999999Aull,
    0x7FEFFFFFFFFFFFFFull, 0xFFEFFFFFFFFFFFFFull, 0x0010000000000000ull, 0x000FFFFFFFFFFFFFull,
    0x0000000000000001ull, 0x8000000000000003ull, 0x7FF0000000000000ull, 0xFFF0000000000000ull,
    0x7FF8000000000000ull, 0x3FF0000000000001ull, 0x3FEFFFFFFFFFFFFFull, 0x3CA0000000000000ull,
    0x4330000000000000ull, 0x41E0000000000000ull, 0xC1E0000000000000ull, 0x43E0000000000000ull,
};
/* This is a size_t, so comparisons with the int case number cast it to int first. */
#define NSPECIAL (sizeof specials / sizeof specials[0])

static suite_rng rng = {0x2545F491u};
static u64 r64(void) {
  /* The upper half is drawn in a statement of its own because C does not fix the order in which
     two calls in one expression run; swapped halves would change every operand made from it. */
  u64 hi = suite_next(&rng);
  return hi << 32 | suite_next(&rng);
}
/* Draws 64 random bits, keeps their sign and fraction, and picks the exponent by kind. One time in
   eight the bits are returned untouched, which can give NaNs and infinities, and one time in eight
   a special value is returned. */
static u64 rdouble(void) {
  u64 r = r64();
  u32 k = suite_next(&rng) & 7;
  u64 frac = r & 0x000FFFFFFFFFFFFFull, sign = r & 0x8000000000000000ull;
  u32 e;
  switch (k) {
  case 0: return r;
  /* Fraction bits survive only where three random words all have a one, about one in eight, so
     long runs of zeros are common. The exponent falls in 991 to 1054, that is 2^-32 to 2^31. */
  case 1: frac &= r64() & r64(); e = 1023 + (suite_next(&rng) & 63) - 32; break; /* sparse: ties */
  case 2: case 3: e = 1023 + (suite_next(&rng) & 127) - 64; break;
  case 4: e = suite_next(&rng) & 63; break; /* subnormal and tiny */
  /* The exponent field runs from 0x7BF to 0x7FE and never reaches 0x7FF, so the value itself is
     finite while sums and products may overflow. */
  case 5: e = 0x7FE - (suite_next(&rng) & 63); break; /* near overflow */
  /* A zero exponent field makes a subnormal, or a zero if the fraction is zero too. */
  case 6: e = 0; break;
  default: return specials[suite_next(&rng) % NSPECIAL];
  }
  return sign | (u64)e << 52 | frac;
}
/* A second operand: often of an exponent close to the first's. */
static u64 rsecond(u64 a) {
  u64 b = rdouble();
  if (suite_next(&rng) & 1) {
    /* The offset runs from -58 to +5, reaching past the 53 bits of a significand, so that
       alignment in an addition is tried from no shift up to one that moves the smaller operand out
       entirely. The sum is done in int because it can go negative: exponent 10 with a draw of 3
       gives -45, which is then raised to 0. */
    int e = (int)((a >> 52) & 0x7FF) + (int)(suite_next(&rng) % 64) - 58;
    if (e < 0)
      e = 0;
    /* The cap keeps b finite even when a is an infinity or a NaN, whose exponent field is 0x7FF. */
    if (e > 0x7FE)
      e = 0x7FE;
    /* The mask clears the exponent field alone, so b keeps its own sign and fraction. */
    b = (b & 0x800FFFFFFFFFFFFFull) | (u64)e << 52;
    if (suite_next(&rng) & 1) /* the same significand: exact cancellation */
      b = (b & 0xFFF0000000000000ull) | (a & 0x000FFFFFFFFFFFFFull);
  }
  return b;
}
static u32 rfloat(void) {
  u32 r = suite_next(&rng), frac = r & 0x7FFFFF, sign = r & 0x80000000u;
  switch (suite_next(&rng) & 3) {
  case 0: return r;
  /* Narrowing a double gives floats that overflowed to infinity, sank to zero or were rounded on
     the way. It uses a helper that is itself under test, so a change in __aeabi_d2f's results also
     changes the operands, and the hashes, of the float operations. */
  case 1: return V(__aeabi_d2f(D(rdouble())));
  case 2: return sign | (127 + (suite_next(&rng) & 63) - 32) << 23 | frac;
  /* The exponent field is either 0 or 120 (2^-7), and the second mask leaves about a quarter of
     the fraction bits set. */
  default: return sign | (suite_next(&rng) & 1 ? 0 : 120u << 23) | (frac & suite_next(&rng)); /* subnormal, sparse */
  }
}
static u64 rint64(void) {
  u64 r = r64();
  switch (suite_next(&rng) & 3) {
  case 0: return r;
  /* The random shift spreads the magnitudes; without it nearly all values would need almost all 64
     bits. */
  case 1: return r >> (suite_next(&rng) & 63);
  /* The shift is done on the signed type to copy the sign bit down, which yields small negative
     numbers as well as small positive ones. */
  case 2: return (u64)((int64_t)r >> (suite_next(&rng) & 63));
  default: return r & (r64() | r64() << 40); /* sparse: ties */
  }
}

/* Fills in the operands of case i. Operations on two floating-point numbers first go through every
   pair of special values, 24 * 24 = 576 cases, and conversions from floating point through the 24
   single ones; the cases after that are random. Integer operations are random throughout. */
static void operands(enum op op, int i, u64 *a, u64 *b) {
  int special = i < (int)(NSPECIAL * NSPECIAL);
  /* x runs fastest: case 26 pairs specials[2] with specials[1], 1.0 with -0. The second remainder
     keeps the index in range once the pairs are used up: case 1199 gives 49, which wraps to 1. */
  u64 x = specials[i % NSPECIAL], y = specials[(i / NSPECIAL) % NSPECIAL];
  switch (op) {
  /* *a has to be set before *b, since rsecond builds on it. */
  case DADD: case DSUB: case DMUL: case DDIV: case DCMP:
    *a = special ? x : rdouble();
    *b = special ? y : rsecond(*a);
    break;
  /* The special values are narrowed to float, so several coincide: the largest double becomes
     infinity and the smallest ones zero. */
  case FADD: case FSUB: case FMUL: case FDIV: case FCMP:
    *a = special ? V(__aeabi_d2f(D(x))) : rfloat();
    *b = special ? V(__aeabi_d2f(D(y))) : rfloat();
    break;
  case D2IZ: case D2UIZ: case D2LZ: case D2ULZ: case D2F:
    *a = i < (int)NSPECIAL ? x : rdouble();
    *b = 0;
    break;
  case F2D: case F2IZ: case F2UIZ:
    *a = i < (int)NSPECIAL ? V(__aeabi_d2f(D(x))) : rfloat();
    *b = 0;
    break;
  case I2D: case UI2D: case I2F: case UI2F: *a = (u32)rint64(); *b = 0; break;
  case UDIV: case IDIV:
    *a = (u32)rint64();
    /* Draws the divisor again while the division would be undefined in C: by zero, or INT_MIN /
       -1, whose quotient 2^31 does not fit in an int. The dividend stays as drawn. The shift
       varies the divisor's size, so quotients of many lengths come up. */
    do
      *b = (u32)rint64() >> (suite_next(&rng) & 31);
    while ((u32)*b == 0 || (op == IDIV && (u32)*b == 0xFFFFFFFFu && (u32)*a == 0x80000000u));
    break;
  case ULDIV: case LDIV:
    *a = rint64();
    /* The same rule in 64 bits, where -2^63 / -1 is the quotient that does not fit. */
    do
      *b = rint64() >> (suite_next(&rng) & 63);
    while (*b == 0 || (op == LDIV && *b == ~0ull && *a == 0x8000000000000000ull));
    break;
  /* Takes the conversions from 64-bit integers, which use the full width. */
  default: *a = rint64(); *b = 0; break;
  }
  (void)special;
}

int main(int argc, char **argv) {
  int verbose = argc > 1 && argv[1][0] == 'v';
  int failed = 0;
  /* These cases draw nothing from the generator, so entries can be added to the table without
     changing the hashes below. */
  for (unsigned i = 0; i < sizeof hands / sizeof hands[0]; i++) {
    const hand *h = &hands[i];
    u64 got = apply(h->op, h->a, h->b).w[0];
    if (got != h->want) {
      iprintf("FAIL %s ", names[h->op]);
      hex64(h->a);
      iprintf(" ");
      hex64(h->b);
      iprintf(": got ");
      hex64(got);
      iprintf(", want ");
      hex64(h->want);
      iprintf(" (%s)\n", h->why);
      failed++;
    }
  }
  iprintf("hand-worked cases: %d, failed %d\n", (int)(sizeof hands / sizeof hands[0]), failed);
  /* Must stay above 576 for the two-operand operations to reach random operands; 1200 leaves them
     624. */
  const int count = 1200;
  for (int op = 0; op < NOPS; op++) {
    /* The hash starts afresh for each operation, so a wrong result shows up under that operation's
       name. */
    uint32_t h = SUITE_FNV_BASIS;
    for (int i = 0; i < count; i++) {
      u64 a, b;
      operands((enum op)op, i, &a, &b);
      result r = apply((enum op)op, a, b);
      /* Mixes each word in as its low half and then its high half; a division therefore adds four
         values a case. The operands are not hashed. */
      for (int k = 0; k < r.n; k++)
        h = suite_mix(suite_mix(h, (u32)r.w[k]), (u32)(r.w[k] >> 32));
      if (verbose) {
        iprintf("%s ", names[op]);
        hex64(a);
        iprintf(" ");
        hex64(b);
        for (int k = 0; k < r.n; k++) {
          iprintf(" ");
          hex64(r.w[k]);
        }
        iprintf("\n");
      }
    }
    if (!verbose)
      iprintf("%s: %d cases, hash %08lx\n", names[op], count, (unsigned long)h);
  }
  /* The hashes have no effect on the status; they are only printed, to be compared outside the
     program. */
  return failed != 0;
}
