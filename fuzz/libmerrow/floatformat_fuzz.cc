// Target bytes in every known float format: conversion and validity never
// fail, and a value of an IEEE format converts back to the same bytes.
#include "libmerrow/floatformat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const floatformat *const formats[] = {
#define FLOATFORMAT(record, ...) &floatformat_##record,
#include "libmerrow/floatformat.def"
#undef FLOATFORMAT
};

bool exact_ieee(const floatformat *f) {
  return f == &floatformat_ieee_half_big || f == &floatformat_ieee_half_little ||
         f == &floatformat_ieee_single_big || f == &floatformat_ieee_single_little ||
         f == &floatformat_ieee_double_big || f == &floatformat_ieee_double_little ||
         f == &floatformat_ieee_double_littlebyte_bigword;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const floatformat *fmt = formats[data[0] % (sizeof formats / sizeof formats[0])];
  unsigned char in[16] = {};
  std::memcpy(in, data + 1, size - 1 < sizeof in ? size - 1 : sizeof in);
  double d;
  floatformat_to_double(fmt, in, &d);
  floatformat_is_valid(fmt, in);
  unsigned char out[16];
  floatformat_from_double(fmt, &d, out);
  if (exact_ieee(fmt) && !std::isnan(d) && d != 0 &&
      std::memcmp(in, out, fmt->totalsize / 8) != 0)
    __builtin_trap();
  return 0;
}
