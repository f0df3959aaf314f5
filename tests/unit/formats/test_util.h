// Helpers of the format tests: temporary files and whole-file reads.
#ifndef FORMATS_TEST_UTIL_H
#define FORMATS_TEST_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace formats_test {

// A file in the temporary directory, removed when the object goes.
class temp_file {
public:
  explicit temp_file(const std::string &contents = "", const std::string &prefix = "formats-test-") {
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    int fd = mkstemp(tmpl.data());
    path_ = tmpl;
    if (fd >= 0) {
      if (!contents.empty() && write(fd, contents.data(), contents.size()) != ssize_t(contents.size())) path_.clear();
      close(fd);
    }
  }
  ~temp_file() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  temp_file(const temp_file &) = delete;
  temp_file &operator=(const temp_file &) = delete;
  const char *path() const { return path_.c_str(); }

private:
  std::string path_;
};

inline std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace formats_test

#endif
