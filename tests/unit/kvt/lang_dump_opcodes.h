// The opcodes of a prefix expression dump, in order, for tests that
// compare parses without the dump's host addresses.
#ifndef TESTS_UNIT_KVT_LANG_DUMP_OPCODES_H
#define TESTS_UNIT_KVT_LANG_DUMP_OPCODES_H

#include <cctype>
#include <string>

// Operator lines are blanks, the position, blanks and the opcode name;
// the names are joined by single spaces and every other line is dropped.
inline std::string dump_opcodes(const std::string &dump) {
  std::string ops;
  size_t start = 0;
  while (start < dump.size()) {
    size_t end = dump.find('\n', start);
    if (end == std::string::npos)
      end = dump.size();
    size_t i = start;
    while (i < end && (dump[i] == '\t' || dump[i] == ' '))
      i++;
    size_t digits = i;
    while (i < end && isdigit(static_cast<unsigned char>(dump[i])))
      i++;
    if (i > digits) {
      while (i < end && dump[i] == ' ')
        i++;
      size_t name = i;
      while (i < end && (isupper(static_cast<unsigned char>(dump[i])) || dump[i] == '_'))
        i++;
      if (i > name)
        ops += (ops.empty() ? "" : " ") + dump.substr(name, i - name);
    }
    start = end + 1;
  }
  return ops;
}

#endif
