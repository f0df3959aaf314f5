/* A 96x96 product of int32 matrices, again and again: each round changes
   one element of A and multiplies again, the rows of the result hashed.
   Argument: the number of rounds.  Self-check: C v = A (B v) for a vector
   v (exact in arithmetic modulo 2^32) after the last round. */
#include "suite.h"

enum { N = 96 };

static int32_t A[N][N], B[N][N], C[N][N];

static void multiply(void) {
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      int32_t s = 0;
      for (int k = 0; k < N; k++)
        s += A[i][k] * B[k][j];
      C[i][j] = s;
    }
}

int main(int argc, char **argv) {
  unsigned long rounds = suite_arg(argc, argv, 120);
  suite_rng r = {88172645u};
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      A[i][j] = (int32_t)(suite_next(&r) % 2001) - 1000;
      B[i][j] = (int32_t)(suite_next(&r) % 20001) - 10000; /* no sum overflows */
    }
  uint32_t sum = SUITE_FNV_BASIS;
  for (unsigned long round = 0; round < rounds; round++) {
    int32_t *x = &A[round % N][(round * 7) % N];
    *x = (int32_t)(round & 7) - *x;
    multiply();
    for (int i = 0; i < N; i++)
      sum = suite_mix(sum, (uint32_t)C[i][(i + round) % N]);
  }
  int32_t v[N], bv[N];
  for (int i = 0; i < N; i++)
    v[i] = (int32_t)suite_next(&r);
  int ok = 1;
  for (int i = 0; i < N; i++) {
    uint32_t s = 0;
    for (int k = 0; k < N; k++)
      s += (uint32_t)B[i][k] * (uint32_t)v[k];
    bv[i] = (int32_t)s;
  }
  for (int i = 0; i < N; i++) {
    uint32_t cv = 0, abv = 0;
    for (int k = 0; k < N; k++) {
      cv += (uint32_t)C[i][k] * (uint32_t)v[k];
      abv += (uint32_t)A[i][k] * (uint32_t)bv[k];
    }
    ok = ok && cv == abv;
  }
  iprintf("matmul %dx%d, %lu rounds: C[0][0] %ld, C[%d][%d] %ld\n", N, N, rounds, (long)C[0][0], N - 1, N - 1,
          (long)C[N - 1][N - 1]);
  return suite_done("matmul", sum, ok);
}
