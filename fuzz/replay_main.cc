// Stand-in for libFuzzer's driver in builds without -fsanitize=fuzzer: feeds
// every file named on the command line (or found in a named directory) to the
// target, then a fixed set of deterministic mutations of each, so sanitizer
// builds exercise every fuzz target without clang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void run(const std::vector<uint8_t> &bytes) {
  // A private copy, sized exactly, so reads past the end are caught.
  std::vector<uint8_t> copy(bytes);
  LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

void mutate_and_run(const std::vector<uint8_t> &seed, uint32_t rounds) {
  uint32_t state = 0x9e3779b9u ^ static_cast<uint32_t>(seed.size());
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 16)
    run(std::vector<uint8_t>(seed.begin(), seed.begin() + cut));
  for (uint32_t i = 0; i < rounds; ++i) {
    std::vector<uint8_t> m(seed);
    uint32_t edits = 1 + next() % 8;
    for (uint32_t e = 0; e < edits; ++e) {
      uint32_t r = next();
      switch (r % 4) {
      case 0:
        if (!m.empty()) m[next() % m.size()] ^= static_cast<uint8_t>(1u << (r >> 8) % 8);
        break;
      case 1:
        if (!m.empty()) m[next() % m.size()] = static_cast<uint8_t>(r >> 16);
        break;
      case 2:
        if (!m.empty()) m.erase(m.begin() + next() % m.size());
        break;
      default:
        m.insert(m.begin() + (m.empty() ? 0 : next() % m.size()), static_cast<uint8_t>(r >> 24));
        break;
      }
    }
    run(m);
  }
}

std::vector<uint8_t> slurp(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::filesystem::path> files;
  // Mutations run per input; a target whose inputs may each run to a
  // work limit asks for fewer, to keep its smoke short.
  uint32_t rounds = 200;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.starts_with("-rounds=")) {
      rounds = static_cast<uint32_t>(std::strtoul(argv[i] + 8, nullptr, 10));
      continue;
    }
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (auto &e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::exists(p)) {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  run({});
  for (auto &f : files) {
    auto bytes = slurp(f);
    run(bytes);
    mutate_and_run(bytes, rounds);
  }
  std::printf("replayed %zu inputs with mutations\n", files.size());
  return 0;
}
