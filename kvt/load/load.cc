// Program download.  The command prepares the file name and hands it to
// the current target; generic_load copies every loadable section of an
// object file into target memory through the memory layer (which also
// knows about flash), sets the PC to the entry point and reports the rate.
#include "kvt/load/load.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <readline/tilde.h>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/completer.h"
#include "kvt/defs.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/exec.h"
#include "kvt/target/target.h"
#include "kvt/ui-out.h"
#include "oxl/oxl.h"

void (*deprecated_show_load_progress)(const char *section, unsigned long section_sent,
                                      unsigned long section_size, unsigned long total_sent,
                                      unsigned long total_size);

namespace {

struct load_totals {
  unsigned long write_count = 0;
  unsigned long data_count = 0;
  ULONGEST total_size = 0;
};

struct load_section_data {
  load_totals *totals;
  std::string section_name;
  ULONGEST section_sent;
  ULONGEST section_size;
  CORE_ADDR lma;
  kvt_byte *buffer;
};

// Owns the requests' buffers and progress records, also on error.
struct load_requests {
  std::vector<memory_write_request> requests;
  std::vector<std::unique_ptr<kvt_byte[]>> buffers;
  std::vector<std::unique_ptr<load_section_data>> batons;
};

struct oxl_closer {
  void operator()(oxl *abfd) const { oxl_close(abfd); }
};

int load_addr_bit(void) { return kvtarch_addr_bit(target_kvtarch); }

void load_progress(ULONGEST bytes, void *untyped_arg) {
  load_section_data *args = static_cast<load_section_data *>(untyped_arg);
  // Padding written to fill flash blocks has no section.
  if (args == nullptr)
    return;
  load_totals *totals = args->totals;

  if (bytes == 0 && args->section_sent == 0) {
    ui_out_message(uiout, 0, "Loading section %s, size %s lma %s\n",
                   args->section_name.c_str(), hex_string(args->section_size),
                   paddress(load_addr_bit(), args->lma));
    return;
  }

  totals->data_count += bytes;
  args->lma += bytes;
  args->buffer += bytes;
  totals->write_count += 1;
  args->section_sent += bytes;
  if (quit_flag) {
    quit_flag = 0;
    error(_("Canceled the download"));
  }

  if (deprecated_show_load_progress != nullptr)
    deprecated_show_load_progress(args->section_name.c_str(), args->section_sent,
                                  args->section_size, totals->data_count, totals->total_size);
}

// Words of a command argument, split as the shell's other file commands
// split them (quotes and backslashes respected).
std::vector<std::string> split_words(const char *args) {
  std::vector<std::string> words;
  char **argv = kvt_buildargv(args);
  if (argv == nullptr)
    nomem(0);
  for (char **p = argv; *p != nullptr; ++p)
    words.emplace_back(*p);
  for (char **p = argv; *p != nullptr; ++p)
    free(*p);
  free(argv);
  return words;
}

} // namespace

bool parse_load_offset(const char *word, CORE_ADDR *offset) {
  const char *p = word;
  while (isspace(static_cast<unsigned char>(*p)))
    ++p;
  if (*p == '+' || *p == '-')
    ++p;
  if (!isdigit(static_cast<unsigned char>(*p)))
    return false;
  *offset = strtoull(word, nullptr, 0);
  return true;
}

void generic_load(char *args, int from_tty) {
  (void)from_tty;
  if (args == nullptr)
    error_no_arg(_("file to load"));

  std::vector<std::string> words = split_words(args);
  if (words.empty())
    error_no_arg(_("file to load"));

  std::unique_ptr<char, decltype(&free)> filename(tilde_expand(words[0].c_str()), &free);
  CORE_ADDR load_offset = 0;
  if (words.size() >= 2) {
    if (!parse_load_offset(words[1].c_str(), &load_offset))
      error(_("Invalid download offset:%s."), words[1].c_str());
    if (words.size() >= 3)
      error(_("Too many parameters."));
  }

  std::unique_ptr<oxl, oxl_closer> loadfile(oxl_openr(filename.get(), zuktarget));
  if (loadfile == nullptr)
    perror_with_name(filename.get());
  if (!oxl_check_format(loadfile.get(), oxl_object))
    error(_("\"%s\" is not an object file: %s"), filename.get(),
          oxl_errmsg(oxl_get_error()));

  load_totals totals;
  for (oxl_section *s = loadfile->sections; s != nullptr; s = s->next)
    totals.total_size += s->size;

  load_requests reqs;
  for (oxl_section *s = loadfile->sections; s != nullptr; s = s->next) {
    if ((s->flags & SEC_LOAD) == 0 || s->size == 0)
      continue;
    ULONGEST size = s->size;
    auto buffer = std::make_unique<kvt_byte[]>(size);
    if (!oxl_get_section_contents(loadfile.get(), s, buffer.get(), 0, size))
      error(_("\"%s\": can't read section %s: %s"), filename.get(), s->name,
            oxl_errmsg(oxl_get_error()));
    memory_write_request req{};
    req.begin = s->lma + load_offset;
    req.end = req.begin + size;
    req.data = buffer.get();
    auto baton = std::make_unique<load_section_data>(
        load_section_data{&totals, s->name, 0, size, req.begin, buffer.get()});
    req.baton = baton.get();
    reqs.requests.push_back(req);
    reqs.buffers.push_back(std::move(buffer));
    reqs.batons.push_back(std::move(baton));
  }

  struct timeval start_time, end_time;
  gettimeofday(&start_time, nullptr);
  if (target_write_memory_blocks(reqs.requests, flash_discard, load_progress) != 0)
    error(_("Load failed"));
  gettimeofday(&end_time, nullptr);

  CORE_ADDR entry = loadfile->start_address;
  ui_out_text(uiout, "Start address ");
  ui_out_field_fmt(uiout, "address", "%s", paddress(load_addr_bit(), entry));
  ui_out_text(uiout, ", load size ");
  ui_out_field_fmt(uiout, "load-size", "%lu", totals.data_count);
  ui_out_text(uiout, "\n");

  regcache_write_pc(get_current_regcache(), entry);
  breakpoint_re_set();

  print_transfer_performance(kvt_stdout, totals.data_count, totals.write_count, &start_time,
                             &end_time);
}

void print_transfer_performance(ui_file *stream, unsigned long data_count,
                                unsigned long write_count, const struct timeval *start_time,
                                const struct timeval *end_time) {
  (void)stream;
  ULONGEST time_count =
      static_cast<ULONGEST>((end_time->tv_sec - start_time->tv_sec) * 1000 +
                            (end_time->tv_usec - start_time->tv_usec) / 1000);

  ui_out_text(uiout, "Transfer rate: ");
  if (time_count > 0) {
    unsigned long rate = static_cast<unsigned long>(
        static_cast<ULONGEST>(data_count) * 1000 / time_count);
    if (ui_out_is_mi_like_p(uiout)) {
      ui_out_field_fmt(uiout, "transfer-rate", "%lu", rate * 8);
      ui_out_text(uiout, " bits/sec");
    } else if (rate < 1024) {
      ui_out_field_fmt(uiout, "transfer-rate", "%lu", rate);
      ui_out_text(uiout, " bytes/sec");
    } else {
      ui_out_field_fmt(uiout, "transfer-rate", "%lu", rate / 1024);
      ui_out_text(uiout, " KB/sec");
    }
  } else {
    ui_out_field_fmt(uiout, "transferred-bits", "%lu", data_count * 8);
    ui_out_text(uiout, " bits in <1 sec");
  }
  if (write_count > 0) {
    ui_out_text(uiout, ", ");
    ui_out_field_fmt(uiout, "write-rate", "%lu", data_count / write_count);
    ui_out_text(uiout, " bytes/write");
  }
  ui_out_text(uiout, ".\n");
}

void report_transfer_performance(unsigned long data_count, time_t start_time,
                                 time_t end_time) {
  struct timeval start{}, end{};
  start.tv_sec = start_time;
  end.tv_sec = end_time;
  print_transfer_performance(kvt_stdout, data_count, 0, &start, &end);
}

void load_command(char *arg, int from_tty) {
  // The file may have changed since it was read.
  reopen_exec_file();
  reread_symbols();

  std::string quoted;
  if (arg == nullptr) {
    const char *filename = get_exec_file(1);
    // The target splits its argument into words: keep the name one word.
    for (const char *p = filename; *p != '\0'; ++p) {
      if (strchr("\\\"' \t", *p) != nullptr)
        quoted += '\\';
      quoted += *p;
    }
    arg = quoted.data();
  }

  target_load(arg, from_tty);

  // The program's memory changed under the overlay tables.
  overlay_cache_invalid = 1;
}

void _initialize_load(void) {
  cmd_list_element *c =
      add_com("load", class_files, load_command,
              _("Dynamically load FILE into the running program, and record its symbols\n"
                "for access from KVT.\n"
                "A load OFFSET may also be given."));
  set_cmd_completer(c, filename_completer);
}
