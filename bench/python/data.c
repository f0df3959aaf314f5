/* data: the arrays the Python benchmarks print and read: 10,000 two-field
   structures and an int[65536]. */
#include "rt.h"

struct pair {
  int first;
  int second;
};

struct pair pairs[10000];
int big[65536];

int main(void) {
  for (int i = 0; i < 10000; ++i) {
    pairs[i].first = i;
    pairs[i].second = -i;
  }
  for (int i = 0; i < 65536; ++i)
    big[i] = i;
  rt_putkv("done", pairs[9999].first + big[65535]); /* LINE:data_done */
  return 0;
}
