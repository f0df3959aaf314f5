// A table of addresses asked of a lookup_file with what each should answer,
// for the line readers' tests.
#ifndef TESTS_UNIT_DWARF_LOOKUP_ROWS_H
#define TESTS_UNIT_DWARF_LOOKUP_ROWS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "crafted_dwarf.h"

struct lookup_row {
  uint32_t addr;
  bool found;
  const char *file, *function;
  unsigned int line;
};

// Asks F each row's address; a mismatch names the address.
template <size_t N> void expect_lookups(lookup_file &f, const lookup_row (&rows)[N]) {
  for (const lookup_row &r : rows) {
    answer a = f.ask(r.addr);
    EXPECT_EQ(a.found, r.found) << std::hex << r.addr;
    EXPECT_EQ(a.file, r.file) << std::hex << r.addr;
    EXPECT_EQ(a.function, r.function) << std::hex << r.addr;
    EXPECT_EQ(a.line, r.line) << std::hex << r.addr;
  }
}

#endif
