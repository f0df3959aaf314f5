/*
 * Hands the stream-opening calls straight to stdio, so a failed open comes back as null; unlocking
 * does nothing.
 */
#include "libpqz/unlocked-io.h"

FILE *fopen_unlocked(const char *path, const char *mode) { return std::fopen(path, mode); }
FILE *fdopen_unlocked(int fd, const char *mode) { return fdopen(fd, mode); }
FILE *freopen_unlocked(const char *path, const char *mode, FILE *stream) {
  return std::freopen(path, mode, stream);
}
void unlock_stream(FILE *) {}
void unlock_std_streams() {}
