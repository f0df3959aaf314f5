// oxl-copy: copies an object file (relocatable, executable or shared) through the object-file
// library's copy operations, optionally dropping or moving sections.  A test
// tool; not installed.
//
//   oxl-copy [-R SECTION]... [--move SECTION=ADDRESS]... INPUT OUTPUT
//   oxl-copy --compare FILE1 FILE2     (status 1 and the differences if any)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compare.h"
#include "copy.h"

namespace {

const char *program = "oxl-copy";

int usage() {
  fprintf(stderr, "usage: %s [-R SECTION]... [--move SECTION=ADDRESS]... INPUT OUTPUT\n", program);
  return 2;
}

void report(const char *file, const std::string &what) { fprintf(stderr, "%s: %s: %s\n", program, file, what.c_str()); }

oxl *open_checked(const char *name) {
  oxl *abfd = oxl_openr(name, nullptr);
  if (!abfd) {
    report(name, oxl_errmsg(oxl_get_error()));
    return nullptr;
  }
  if (!oxl_check_format(abfd, oxl_object)) {
    report(name, oxl_errmsg(oxl_get_error()));
    oxl_close(abfd);
    return nullptr;
  }
  return abfd;
}

int compare(const char *first, const char *second) {
  oxl *a = open_checked(first);
  if (!a) return 1;
  oxl *b = open_checked(second);
  if (!b) {
    oxl_close(a);
    return 1;
  }
  std::vector<std::string> out;
  bool same = compare_files(a, b, &out);
  for (const std::string &line : out) printf("%s\n", line.c_str());
  oxl_close(b);
  oxl_close(a);
  return same ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  oxl_set_error_program_name(program);
  if (argc == 4 && strcmp(argv[1], "--compare") == 0) return compare(argv[2], argv[3]);
  copy_options options;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (strcmp(argv[i], "-R") == 0 && i + 1 < argc) {
      options.remove.push_back(argv[++i]);
    } else if (strcmp(argv[i], "--move") == 0 && i + 1 < argc) {
      const char *arg = argv[++i];
      const char *eq = strchr(arg, '=');
      if (!eq || eq == arg) return usage();
      char *end = nullptr;
      unsigned long address = strtoul(eq + 1, &end, 0);
      if (!*(eq + 1) || *end) return usage();
      options.moves.push_back({std::string(arg, eq), oxl_vma(address)});
    } else {
      return usage();
    }
  }
  if (argc - i != 2) return usage();
  const char *in = argv[i], *out = argv[i + 1];
  oxl *ibfd = open_checked(in);
  if (!ibfd) return 1;
  oxl *obfd = oxl_openw(out, ibfd->target->name);
  if (!obfd) {
    report(out, oxl_errmsg(oxl_get_error()));
    oxl_close(ibfd);
    return 1;
  }
  std::string error;
  int status = 0;
  if (!copy_file(ibfd, obfd, options, &error)) {
    report(out, error);
    status = 1;
    discard_output(obfd);
  } else if (!oxl_close(obfd)) {
    // Writing failed: the record is let go without another attempt.
    report(out, oxl_errmsg(oxl_get_error()));
    status = 1;
    discard_output(obfd);
  }
  oxl_close(ibfd);
  if (status) remove(out);
  return status;
}
