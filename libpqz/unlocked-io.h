// Stream helpers of the process-execution family.  Stdio locking cannot be
// switched off on this host, so these are the plain calls.
#ifndef LIBPQZ_UNLOCKED_IO_H
#define LIBPQZ_UNLOCKED_IO_H

#include <cstdio>

FILE *fopen_unlocked(const char *path, const char *mode);
FILE *fdopen_unlocked(int fd, const char *mode);
FILE *freopen_unlocked(const char *path, const char *mode, FILE *stream);
void unlock_stream(FILE *stream);
void unlock_std_streams();

#endif
