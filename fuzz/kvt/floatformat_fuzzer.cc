// Stored floating-point images of every format the debugger knows, taken
// apart and put back: conversion to DOUBLEST, classification, sign and
// mantissa text, and the round trip of what converts exactly.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kvt/value/doublest.h"
#include "libmerrow/floatformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const floatformat *const formats[] = {
#define FLOATFORMAT(record, ...) &floatformat_##record,
#include "libmerrow/floatformat.def"
#undef FLOATFORMAT
  };
  if (size < 1)
    return 0;
  const floatformat *fmt = formats[data[0] % (sizeof formats / sizeof formats[0])];
  if (fmt->totalsize > 128)
    return 0;
  unsigned char image[16] = {};
  memcpy(image, data + 1, size - 1 < sizeof image ? size - 1 : sizeof image);
  DOUBLEST d;
  floatformat_to_doublest(fmt, image, &d);
  floatformat_classify(fmt, image);
  floatformat_is_negative(fmt, image);
  const char *m = floatformat_mantissa(fmt, image);
  if (m != nullptr && strlen(m) >= 50)
    __builtin_trap();
  unsigned char back[16] = {};
  floatformat_from_doublest(fmt, &d, back);
  // A finite value of a format no wider than DOUBLEST's mantissa comes back.
  DOUBLEST again;
  floatformat_to_doublest(fmt, back, &again);
  if (std::isfinite(d) && fmt->man_len <= 52 && fmt->split_half == nullptr &&
      fmt->byteorder != floatformat_vax && again != d)
    __builtin_trap();
  return 0;
}
