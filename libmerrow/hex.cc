/*
 * Builds a 256-entry lookup table at compile time by applying digit to each byte value, so
 * classifying a character takes one array read.
 */
#include "libmerrow/libmerrow.h"

namespace {

// The marker 99 cannot clash with a real digit, whose value is at most 15.
constexpr unsigned char digit(int c) {
  return c >= '0' && c <= '9'   ? static_cast<unsigned char>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<unsigned char>(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? static_cast<unsigned char>(c - 'A' + 10)
                                : 99;
}

} // namespace

#define MERROW_HEX4(n) digit(n), digit(n + 1), digit(n + 2), digit(n + 3)
#define MERROW_HEX16(n) MERROW_HEX4(n), MERROW_HEX4(n + 4), MERROW_HEX4(n + 8), MERROW_HEX4(n + 12)
#define MERROW_HEX64(n)                                                                            \
  MERROW_HEX16(n), MERROW_HEX16(n + 16), MERROW_HEX16(n + 32), MERROW_HEX16(n + 48)

extern "C" {

// Constant data on this host, so there is nothing to prepare at run time.
const unsigned char _hex_value[256] = {MERROW_HEX64(0), MERROW_HEX64(64), MERROW_HEX64(128),
                                       MERROW_HEX64(192)};

// Does nothing, so the table can be read before this call.
void hex_init(void) {}

} // extern "C"
