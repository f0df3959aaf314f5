// The format scan of printf: the format cut after each conversion, each
// piece with the kind of host argument its conversion needs.
#ifndef KVT_LANG_PRINTF_FORMAT_H
#define KVT_LANG_PRINTF_FORMAT_H

#include <string>
#include <vector>

enum printf_arg_class {
  int_arg,
  long_arg,
  long_long_arg,
  ptr_arg,
  string_arg,
  wide_string_arg,
  wide_char_arg,
  double_arg,
  long_double_arg,
  decfloat_arg
};

struct printf_piece {
  std::string format; // literal text and one conversion
  enum printf_arg_class argclass;
};

struct printf_format {
  std::vector<printf_piece> pieces;
  std::string tail; // printed as a format with no arguments
};

// Errors for a malformed or unsupported specification.
printf_format parse_printf_format(const std::string &format);

#endif
