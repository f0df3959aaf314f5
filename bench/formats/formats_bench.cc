// Reading images and archives: a 1 MiB image written as S-records, Intel
// hex and Tektronix hex, recognised and read back whole (the cost must stay
// linear in the file); and the member walk of an archive of 1,000 members.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "oxl/oxl.h"

namespace {

constexpr size_t IMAGE = 1 << 20;

std::string temp_name(const char *what) {
  return "/tmp/formats-bench-" + std::to_string(getpid()) + "-" + what;
}

// Two loadable sections with a gap, so the readers make two sections.
std::string write_image(const char *target) {
  std::string path = temp_name(target);
  oxl *o = oxl_openw(path.c_str(), target);
  oxl_set_format(o, oxl_object);
  static const char *const names[] = {".a", ".b"};
  oxl_section *secs[2];
  for (int i = 0; i < 2; i++) {
    secs[i] = oxl_make_section_with_flags(o, names[i], SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS);
    secs[i]->vma = secs[i]->lma = oxl_vma(0x10000 + i * (IMAGE + 0x1000));
    oxl_set_section_size(o, secs[i], IMAGE / 2);
  }
  std::string data(IMAGE / 2, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 7 + 1);
  for (oxl_section *s : secs) oxl_set_section_contents(o, s, data.data(), 0, oxl_size_type(data.size()));
  oxl_close(o);
  return path;
}

void read_image(benchmark::State &state, const char *target) {
  std::string path = write_image(target);
  std::string buf(IMAGE / 2, '\0');
  for (auto _ : state) {
    oxl *abfd = oxl_openr(path.c_str(), nullptr);
    if (!oxl_check_format(abfd, oxl_object)) state.SkipWithError("not recognised");
    for (oxl_section *s = abfd->sections; s; s = s->next)
      if (s->size <= buf.size()) oxl_get_section_contents(abfd, s, buf.data(), 0, s->size);
    oxl_close(abfd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(IMAGE));
  unlink(path.c_str());
}

void BM_ReadSrec(benchmark::State &state) { read_image(state, "srec"); }
void BM_ReadIhex(benchmark::State &state) { read_image(state, "ihex"); }
void BM_ReadTekhex(benchmark::State &state) { read_image(state, "tekhex"); }
BENCHMARK(BM_ReadSrec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIhex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTekhex)->Unit(benchmark::kMillisecond);

// An archive of 1,000 small text members with long names, walked and
// every member closed behind the walk.
void BM_WalkArchive(benchmark::State &state) {
  std::string path = temp_name("walk.a");
  std::string text = "!<arch>\n";
  std::string table;
  for (int i = 0; i < 1000; i++) table += "a_long_member_name_" + std::to_string(i) + ".txt/\n";
  char hdr[61];
  snprintf(hdr, sizeof hdr, "%-16s%-12d%-6d%-6d%-8s%-10zu`\n", "//", 0, 0, 0, "", table.size());
  text += std::string(hdr, 60) + table + (table.size() % 2 ? "\n" : "");
  size_t off = 0;
  for (int i = 0; i < 1000; i++) {
    snprintf(hdr, sizeof hdr, "/%-15zu%-12d%-6d%-6d%-8s%-10d`\n", off, 0, 0, 0, "644", 64);
    text += std::string(hdr, 60) + std::string(64, 'x');
    off += ("a_long_member_name_" + std::to_string(i) + ".txt/\n").size();
  }
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  for (auto _ : state) {
    oxl *arch = oxl_openr(path.c_str(), nullptr);
    if (!oxl_check_format(arch, oxl_archive)) state.SkipWithError("not an archive");
    oxl *last = nullptr;
    int n = 0;
    while (oxl *m = oxl_openr_next_archived_file(arch, last)) {
      if (last) oxl_close(last);
      last = m;
      n++;
    }
    if (last) oxl_close(last);
    if (n != 1000) state.SkipWithError("wrong member count");
    oxl_close(arch);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
  unlink(path.c_str());
}
BENCHMARK(BM_WalkArchive)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
