/*
 * Sums the user and system time getrusage reports, or returns 0 on failure.
 */
#include "libmerrow/libmerrow.h"

#include <sys/resource.h>

extern "C" long get_run_time(void) {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0)
    return 0;
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec +
         ru.ru_stime.tv_usec;
}
