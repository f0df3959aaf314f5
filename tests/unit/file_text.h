// The whole of a file as a string, for tests that check what a program
// wrote; empty when the file cannot be read.
#ifndef TESTS_UNIT_FILE_TEXT_H
#define TESTS_UNIT_FILE_TEXT_H

#include <fstream>
#include <sstream>
#include <string>

inline std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

#endif
