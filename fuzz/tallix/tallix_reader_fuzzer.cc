// Notes and count files through reading, solving and line accounting.
// Input: one option byte, a 4-byte little-endian notes length, the notes
// file, then the count file.
#include "xqr/tallix.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5)
    return 0;
  uint8_t flags = data[0];
  uint32_t notes_len;
  std::memcpy(&notes_len, data + 1, 4);
  data += 5;
  size -= 5;
  if (notes_len > size)
    notes_len = static_cast<uint32_t>(size);

  static FILE *null_stream = std::fopen("/dev/null", "w");
  tallix::Tallix run;
  run.out = run.err = null_stream;
  run.max_line = 1u << 14;
  run.opt.tallix_file = false;
  run.opt.all_blocks = flags & 1;
  run.opt.branches = flags & 2;
  run.opt.function_summary = flags & 4;
  tallix::Tallix::Image notes{data, notes_len};
  tallix::Tallix::Image counts{(flags & 8) ? nullptr : data + notes_len, size - notes_len};
  run.notes_image = &notes;
  run.data_image = &counts;
  run.process_file("fuzz.c");
  if (flags & 16)
    run.process_file("fuzz.c");
  run.generate_results("fuzz.c");
  return 0;
}
