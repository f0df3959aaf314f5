/* Quicksort and binary search over a million ints: the array filled from
   the fixed sequence, sorted (median of three, insertion sort for short
   ranges, recursion on the smaller side), then searched for as many keys,
   half of them taken from the array.  Argument: the number of ints.
   Self-check: the result is in order, holds the same multiset (sum and
   sum of squares), and every key taken from the array is found. */
#include "suite.h"

static void insertion(int *a, long n) {
  for (long i = 1; i < n; i++) {
    int v = a[i];
    long j = i;
    for (; j > 0 && a[j - 1] > v; j--)
      a[j] = a[j - 1];
    a[j] = v;
  }
}

static void swap(int *a, int *b) {
  int t = *a;
  *a = *b;
  *b = t;
}

static void quicksort(int *a, long n) {
  while (n > 16) {
    long mid = n / 2;
    if (a[mid] < a[0])
      swap(&a[mid], &a[0]);
    if (a[n - 1] < a[0])
      swap(&a[n - 1], &a[0]);
    if (a[n - 1] < a[mid])
      swap(&a[n - 1], &a[mid]);
    int pivot = a[mid];
    long i = 0, j = n - 1;
    for (;;) {
      while (a[i] < pivot)
        i++;
      while (a[j] > pivot)
        j--;
      if (i >= j)
        break;
      swap(&a[i], &a[j]);
      i++;
      j--;
    }
    long left = j + 1;
    if (left < n - left) {
      quicksort(a, left);
      a += left;
      n -= left;
    } else {
      quicksort(a + left, n - left);
      n = left;
    }
  }
  insertion(a, n);
}

/* The first index whose value is not below key, or n. */
static long lower_bound(const int *a, long n, int key) {
  long lo = 0, hi = n;
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    if (a[mid] < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int main(int argc, char **argv) {
  long n = (long)suite_arg(argc, argv, 1000000);
  int *a = suite_alloc((size_t)n * sizeof *a);
  suite_rng r = {2463534242u};
  uint32_t sum0 = 0, sq0 = 0;
  for (long i = 0; i < n; i++) {
    /* Values of a range a third of the count's, so that some repeat. */
    a[i] = (int)(suite_next(&r) % (uint32_t)(3 * n)) - (int)n;
    sum0 += (uint32_t)a[i];
    sq0 += (uint32_t)a[i] * (uint32_t)a[i];
  }
  int keep[64];
  for (int i = 0; i < 64; i++)
    keep[i] = a[suite_next(&r) % (uint32_t)n];
  quicksort(a, n);

  int ok = 1;
  uint32_t sum1 = 0, sq1 = 0;
  for (long i = 0; i < n; i++) {
    if (i > 0 && a[i - 1] > a[i])
      ok = 0;
    sum1 += (uint32_t)a[i];
    sq1 += (uint32_t)a[i] * (uint32_t)a[i];
  }
  ok = ok && sum0 == sum1 && sq0 == sq1;

  uint32_t sum = SUITE_FNV_BASIS;
  long found = 0;
  for (long i = 0; i < n; i++) {
    int key = (i & 1) ? keep[i & 63] : (int)(suite_next(&r) % (uint32_t)(3 * n)) - (int)n;
    long at = lower_bound(a, n, key);
    if (at < n && a[at] == key)
      found++;
    else if (i & 1)
      ok = 0;
    sum = suite_mix(sum, (uint32_t)at);
  }
  iprintf("sort of %ld ints: median %d, %ld of %ld keys found\n", n, a[n / 2], found, n);
  return suite_done("sort", sum, ok);
}
