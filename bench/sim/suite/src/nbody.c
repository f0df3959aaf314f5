/* An n-body simulation in doubles, which on this processor are the
   soft-float helpers' work: a heavy central body and eight others on
   roughly circular orbits, advanced by a symplectic Euler step; the
   inverse square root is Newton's iteration from an estimate made of the
   exponent bits.  Argument: the number of steps.  Self-check: the energy
   is kept to a part in ten thousand and the momentum stays near zero. */
#include "suite.h"

#include <string.h>

enum { N = 9 };

typedef struct {
  double x, y, z, vx, vy, vz, m;
} body;

static uint64_t bits_of(double d) {
  uint64_t u;
  memcpy(&u, &d, 8);
  return u;
}
static double of_bits(uint64_t u) {
  double d;
  memcpy(&d, &u, 8);
  return d;
}

/* 1/sqrt(x) for x > 0: half the exponent from the bits, then Newton's
   step y(3 - x y^2)/2 four times (each squares the relative error). */
static double rsqrt(double x) {
  double y = of_bits(0x5FE6EB50C7B537A9ull - (bits_of(x) >> 1));
  for (int i = 0; i < 4; i++)
    y = y * (1.5 - 0.5 * x * y * y);
  return y;
}

static double energy(const body *b) {
  double e = 0;
  for (int i = 0; i < N; i++) {
    e += 0.5 * b[i].m * (b[i].vx * b[i].vx + b[i].vy * b[i].vy + b[i].vz * b[i].vz);
    for (int j = i + 1; j < N; j++) {
      double dx = b[i].x - b[j].x, dy = b[i].y - b[j].y, dz = b[i].z - b[j].z;
      e -= b[i].m * b[j].m * rsqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return e;
}

static void advance(body *b, double dt) {
  for (int i = 0; i < N; i++) {
    for (int j = i + 1; j < N; j++) {
      double dx = b[i].x - b[j].x, dy = b[i].y - b[j].y, dz = b[i].z - b[j].z;
      double r = rsqrt(dx * dx + dy * dy + dz * dz);
      double mag = dt * r * r * r;
      double mi = b[i].m * mag, mj = b[j].m * mag;
      b[i].vx -= dx * mj;
      b[i].vy -= dy * mj;
      b[i].vz -= dz * mj;
      b[j].vx += dx * mi;
      b[j].vy += dy * mi;
      b[j].vz += dz * mi;
    }
  }
  for (int i = 0; i < N; i++) {
    b[i].x += dt * b[i].vx;
    b[i].y += dt * b[i].vy;
    b[i].z += dt * b[i].vz;
  }
}

/* A number in [lo, hi) from the fixed sequence. */
static double between(suite_rng *r, double lo, double hi) {
  return lo + (hi - lo) * (double)(suite_next(r) >> 8) / 16777216.0;
}

static void start(body *b) {
  suite_rng r = {12345};
  memset(b, 0, N * sizeof *b);
  b[0].m = 1000.0;
  for (int i = 1; i < N; i++) {
    double radius = 2.0 + 1.5 * i + between(&r, 0.0, 0.5);
    double speed = 1.0 / rsqrt(b[0].m / radius);
    double t = between(&r, -0.05, 0.05);
    /* Spread round the centre a quarter turn each, slightly tilted. */
    double cx = (i & 3) == 0 ? 1 : (i & 3) == 2 ? -1 : 0, cy = (i & 3) == 1 ? 1 : (i & 3) == 3 ? -1 : 0;
    b[i].x = radius * cx;
    b[i].y = radius * cy;
    b[i].z = radius * t;
    b[i].vx = -speed * cy;
    b[i].vy = speed * cx;
    b[i].vz = speed * between(&r, -0.02, 0.02);
    b[i].m = between(&r, 0.01, 1.0);
  }
  /* The centre moves so that the whole has no momentum. */
  for (int i = 1; i < N; i++) {
    b[0].vx -= b[i].vx * b[i].m / b[0].m;
    b[0].vy -= b[i].vy * b[i].m / b[0].m;
    b[0].vz -= b[i].vz * b[i].m / b[0].m;
  }
}

int main(int argc, char **argv) {
  unsigned long steps = suite_arg(argc, argv, 2000);
  body b[N];
  start(b);
  double e0 = energy(b);
  for (unsigned long s = 0; s < steps; s++)
    advance(b, 0.001);
  double e1 = energy(b);
  double px = 0, py = 0, pz = 0;
  for (int i = 0; i < N; i++) {
    px += b[i].m * b[i].vx;
    py += b[i].m * b[i].vy;
    pz += b[i].m * b[i].vz;
  }
  double drift = (e1 - e0) / e0;
  if (drift < 0)
    drift = -drift;
  double p = px * px + py * py + pz * pz;
  int ok = drift < 1e-4 && p < 1e-18;
  printf("nbody of %lu steps: energy %.9f to %.9f, x0 %.12f\n", steps, e0, e1, b[1].x);
  uint32_t sum = SUITE_FNV_BASIS;
  for (int i = 0; i < N; i++) {
    uint64_t u[3] = {bits_of(b[i].x), bits_of(b[i].vy), bits_of(b[i].z)};
    for (int k = 0; k < 3; k++)
      sum = suite_mix(suite_mix(sum, (uint32_t)u[k]), (uint32_t)(u[k] >> 32));
  }
  return suite_done("nbody", sum, ok);
}
