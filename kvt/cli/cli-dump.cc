// The "dump", "append" and "restore" commands: target memory or an
// expression's value to a raw, S-record, Intel hex or Tektronix hex file,
// and a file's contents back into target memory.
#define KVT_MODULE "kvt/cli-dump"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <readline/tilde.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/lang/expression.h"
#include "kvt/target/target.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "oxl/oxl.h"

namespace {

const char *skip_spaces(const char *chp) {
  if (chp == nullptr)
    return nullptr;
  while (*chp != '\0' && isspace(static_cast<unsigned char>(*chp)))
    chp++;
  return chp;
}

// The next word, up to a blank; *CMD moves past it and the blanks after.
std::string scan_word(const char **cmd) {
  const char *p = skip_spaces(*cmd);
  const char *end = p;
  while (*end != '\0' && *end != ' ' && *end != '\t')
    end++;
  std::string word(p, end);
  *cmd = skip_spaces(end);
  return word;
}

std::string scan_filename(const char **cmd, const char *defname) {
  std::string name;
  if (*cmd == nullptr) {
    if (defname == nullptr)
      error(_("Missing filename."));
    name = defname;
  } else {
    name = scan_word(cmd);
  }
  // Quotes are not interpreted: a name cannot hold blanks.
  char *expanded = tilde_expand(name.c_str());
  std::string result = expanded;
  xfree(expanded);
  return result;
}

// Closes a file this module opened, with the name it owns.
bool close_owned(oxl *abfd) {
  char *name = const_cast<char *>(abfd->filename);
  bool ok = oxl_close(abfd);
  xfree(name);
  return ok;
}

struct oxl_closer {
  void operator()(oxl *abfd) const { close_owned(abfd); }
};

// Writes one section ".newsec" at VADDR through the object-file library;
// the file is written out when it is closed, so the close is checked.
void dump_oxl_file(const std::string &filename, const char *mode, const char *target,
                   CORE_ADDR vaddr, const kvt_byte *buf, oxl_size_type len) {
  if (mode[0] == 'a')
    error(_("oxl_openw does not work with append."));
  if (mode[0] != 'w')
    error(_("oxl_openw_with_cleanup: unknown mode %s."), mode);

  // The library keeps the name for the handle's life.
  char *name = xstrdup(filename.c_str());
  std::unique_ptr<oxl, oxl_closer> obfd(oxl_openw(name, target));
  if (obfd == nullptr) {
    std::string msg = oxl_errmsg(oxl_get_error());
    xfree(name);
    error(_("Failed to open %s: %s."), filename.c_str(), msg.c_str());
  }
  if (!oxl_set_format(obfd.get(), oxl_object))
    error(_("oxl_openw_with_cleanup: %s."), oxl_errmsg(oxl_get_error()));

  uint32_t flags = SEC_HAS_CONTENTS | SEC_ALLOC | SEC_LOAD;
  oxl_section *osection = oxl_make_section_anyway(obfd.get(), ".newsec");
  if (osection == nullptr || !oxl_set_section_size(obfd.get(), osection, len) ||
      !oxl_set_section_flags(obfd.get(), osection, flags))
    error(_("Failed to write %s: %s."), filename.c_str(), oxl_errmsg(oxl_get_error()));
  osection->vma = static_cast<oxl_vma>(vaddr);
  osection->lma = static_cast<oxl_vma>(vaddr);
  // The address was given by the user.
  osection->bits |= 0x1;
  osection->alignment_power = 0;
  osection->entry_size = 0;
  if (!oxl_set_section_contents(obfd.get(), osection, buf, 0, len))
    error(_("Failed to write %s: %s."), filename.c_str(), oxl_errmsg(oxl_get_error()));
  // A write that fails at the close is not a success.
  if (!close_owned(obfd.release()))
    error(_("Failed to write %s: %s."), filename.c_str(), oxl_errmsg(oxl_get_error()));
}

// Flushes and closes FILE, whose close BACK_TO would otherwise run:
// buffered bytes go out there, and their failure (a full disk) is the
// dump's.
void finish_binary_file(const std::string &filename, FILE *file, cleanup *back_to) {
  if (fflush(file) != 0) {
    int saved = errno;
    error(_("Failed to write %s: %s."), filename.c_str(), safe_strerror(saved));
  }
  discard_cleanups(back_to);
  if (fclose(file) != 0) {
    int saved = errno;
    error(_("Failed to write %s: %s."), filename.c_str(), safe_strerror(saved));
  }
}

void dump_binary_file(const std::string &filename, const char *mode, const kvt_byte *buf,
                      size_t len) {
  FILE *file = fopen(filename.c_str(), mode);
  if (file == nullptr)
    perror_with_name(filename.c_str());
  cleanup *back_to = make_cleanup_fclose(file);
  if (len > 0 && fwrite(buf, len, 1, file) != 1)
    perror_with_name(filename.c_str());
  finish_binary_file(filename, file, back_to);
}

// Memory goes to a raw file in pieces of this size: a range of gigabytes
// needs no buffer of its size.
constexpr ULONGEST dump_piece_size = 1 << 20;

// COUNT bytes of memory at LO to a raw file, a piece at a time.  The
// first piece is read before the file is opened, so a range that fits in
// it behaves as one read; a read that fails later leaves the file as it
// was at the opening (empty, or its old length when appending) and is the
// error of reading the whole range.
void dump_memory_to_binary_file(const std::string &filename, const char *mode, CORE_ADDR lo,
                                ULONGEST count) {
  std::vector<kvt_byte> piece(std::min(count, dump_piece_size));
  read_memory(lo, piece.data(), piece.size());
  if (piece.size() == count) {
    dump_binary_file(filename, mode, piece.data(), piece.size());
    return;
  }
  FILE *file = fopen(filename.c_str(), mode);
  if (file == nullptr)
    perror_with_name(filename.c_str());
  cleanup *back_to = make_cleanup_fclose(file);
  struct stat st;
  off_t opened_length = fstat(fileno(file), &st) == 0 ? st.st_size : 0;
  ULONGEST done = 0;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    for (;;) {
      if (fwrite(piece.data(), piece.size(), 1, file) != 1)
        perror_with_name(filename.c_str());
      done += piece.size();
      if (done == count)
        break;
      QUIT;
      piece.resize(std::min(count - done, dump_piece_size));
      read_memory(lo + done, piece.data(), piece.size());
    }
  });
  if (e.reason < 0) {
    fflush(file);
    if (ftruncate(fileno(file), opened_length) != 0) {
      // The error below says what went wrong; the file keeps what it got.
    }
    if (e.code == err_memory && e.reason == reason_error)
      memory_error(EIO, lo);
    throw_exception(e);
  }
  finish_binary_file(filename, file, back_to);
}

void dump_memory_to_file(const char *cmd, const char *mode, const char *file_format) {
  std::string filename = scan_filename(&cmd, nullptr);

  if (cmd == nullptr || *cmd == '\0')
    error(_("Missing start address."));
  std::string lo_exp = scan_word(&cmd);
  if (cmd == nullptr || *cmd == '\0')
    error(_("Missing stop address."));
  std::string hi_exp = cmd;

  CORE_ADDR lo = parse_and_eval_address(lo_exp.c_str());
  CORE_ADDR hi = parse_and_eval_address(hi_exp.c_str());
  if (hi <= lo)
    error(_("Invalid memory address range (start >= end)."));
  ULONGEST count = hi - lo;

  if (strncmp(file_format, "binary", 7) == 0) {
    dump_memory_to_binary_file(filename, mode, lo, count);
    return;
  }
  // The object-file library holds a section's contents whole, of at most
  // 32 bits of size.
  if (count > std::numeric_limits<oxl_size_type>::max())
    throw_allocation_refused(count);
  // The range is the user's: a buffer the host cannot give is an error,
  // and the read goes in pieces that a quit stops.
  std::unique_ptr<kvt_byte, void (*)(void *)> buf(
      static_cast<kvt_byte *>(xmalloc_requested(count)), xfree);
  read_memory(lo, buf.get(), count);
  dump_oxl_file(filename, mode, file_format, lo, buf.get(), count);
}

void dump_value_to_file(const char *cmd, const char *mode, const char *file_format) {
  std::string filename = scan_filename(&cmd, nullptr);
  if (cmd == nullptr || *cmd == '\0')
    error(_("No value to %s."), *mode == 'a' ? "append" : "dump");

  value *val = parse_and_eval(cmd);
  if (val == nullptr)
    error(_("Invalid expression."));
  // The type's length, unsigned: a value of over 2 GiB is not cut.
  oxl_size_type len = TYPE_LENGTH(check_typedef(value_type(val)));
  const kvt_byte *contents = value_contents(val);

  if (strncmp(file_format, "binary", 7) == 0) {
    dump_binary_file(filename, mode, contents, len);
  } else {
    CORE_ADDR vaddr;
    if (VALUE_LVAL(val) == lval_memory) {
      vaddr = value_address(val);
    } else {
      vaddr = 0;
      warning(_("value is not an lval: address assumed to be zero"));
    }
    dump_oxl_file(filename, mode, file_format, vaddr, contents, len);
  }
}

void dump_memory_command(char *cmd, const char *mode) { dump_memory_to_file(cmd, mode, "binary"); }
void dump_value_command(char *cmd, const char *mode) { dump_value_to_file(cmd, mode, "binary"); }

#define DUMP_WORKER(NAME, WORKER, MODE, FORMAT)                                \
  void NAME(char *args, int) { WORKER(args, MODE, FORMAT); }
DUMP_WORKER(dump_srec_memory, dump_memory_to_file, "wb", "srec")
DUMP_WORKER(dump_srec_value, dump_value_to_file, "wb", "srec")
DUMP_WORKER(dump_ihex_memory, dump_memory_to_file, "wb", "ihex")
DUMP_WORKER(dump_ihex_value, dump_value_to_file, "wb", "ihex")
DUMP_WORKER(dump_tekhex_memory, dump_memory_to_file, "wb", "tekhex")
DUMP_WORKER(dump_tekhex_value, dump_value_to_file, "wb", "tekhex")
DUMP_WORKER(dump_binary_memory, dump_memory_to_file, "wb", "binary")
DUMP_WORKER(dump_binary_value, dump_value_to_file, "wb", "binary")
DUMP_WORKER(append_binary_memory, dump_memory_to_file, "ab", "binary")
DUMP_WORKER(append_binary_value, dump_value_to_file, "ab", "binary")
#undef DUMP_WORKER

struct dump_context {
  void (*func)(char *cmd, const char *mode);
  const char *mode;
};

void call_dump_func(char *args, int, cmd_list_element *c) {
  dump_context *d = static_cast<dump_context *>(get_cmd_context(c));
  d->func(args, d->mode);
}

cmd_list_element *dump_cmdlist;
cmd_list_element *append_cmdlist;
cmd_list_element *srec_cmdlist;
cmd_list_element *ihex_cmdlist;
cmd_list_element *tekhex_cmdlist;
cmd_list_element *binary_dump_cmdlist;
cmd_list_element *binary_append_cmdlist;

#define PREFIX_COMMAND(NAME, TEXT, LIST, PREFIX)                               \
  void NAME(char *, int) {                                                     \
    printf_unfiltered(TEXT);                                                   \
    help_list(LIST, PREFIX, all_commands, kvt_stdout);                         \
  }
PREFIX_COMMAND(dump_command, "\"dump\" must be followed by a subcommand.\n\n", dump_cmdlist,
               "dump ")
PREFIX_COMMAND(append_command, "\"append\" must be followed by a subcommand.\n\n",
               append_cmdlist, "append ")
PREFIX_COMMAND(srec_dump_command, "\"dump srec\" must be followed by a subcommand.\n",
               srec_cmdlist, "dump srec ")
PREFIX_COMMAND(ihex_dump_command, "\"dump ihex\" must be followed by a subcommand.\n",
               ihex_cmdlist, "dump ihex ")
PREFIX_COMMAND(tekhex_dump_command, "\"dump tekhex\" must be followed by a subcommand.\n",
               tekhex_cmdlist, "dump tekhex ")
PREFIX_COMMAND(binary_dump_command, "\"dump binary\" must be followed by a subcommand.\n",
               binary_dump_cmdlist, "dump binary ")
PREFIX_COMMAND(binary_append_command, "\"append binary\" must be followed by a subcommand.\n",
               binary_append_cmdlist, "append binary ")
#undef PREFIX_COMMAND

void add_dump_command(const char *name, void (*func)(char *args, const char *mode),
                      const char *descr) {
  cmd_list_element *c = add_cmd(name, no_class, nullptr, descr, &dump_cmdlist);
  set_cmd_completer(c, filename_completer);
  set_cmd_sfunc(c, call_dump_func);
  set_cmd_context(c, new dump_context{func, "wb"});

  // "Write ..." becomes "Append ..." for the append form.
  std::string append_descr = descr;
  if (append_descr.compare(0, 6, "Write ") == 0)
    append_descr = "Append " + append_descr.substr(6);
  c = add_cmd(name, no_class, nullptr, xstrdup(append_descr.c_str()), &append_cmdlist);
  set_cmd_completer(c, filename_completer);
  set_cmd_sfunc(c, call_dump_func);
  set_cmd_context(c, new dump_context{func, "ab"});
}

// ---- restore ----

struct restore_range {
  CORE_ADDR bias = 0;
  CORE_ADDR start = 0;
  CORE_ADDR end = 0; // 0: no upper limit
};

// Bytes are moved between a file and the target in pieces of this many:
// a file or section larger than memory (a sparse file, a size an object
// file claims) is restored without holding it, and no count is cut to the
// int a memory write takes.
constexpr ULONGEST restore_piece = 64 * 1024;

void restore_section_callback(oxl *ibfd, oxl_section *isec, const restore_range &r) {
  if ((isec->flags & SEC_LOAD) == 0)
    return;
  CORE_ADDR sec_start = isec->vma;
  CORE_ADDR sec_end = sec_start + isec->size;
  if (r.start >= sec_end || (r.end != 0 && r.end <= sec_start)) {
    printf_filtered("skipping section %s...\n", isec->name);
    return;
  }
  ULONGEST size = isec->size;
  CORE_ADDR sec_offset = r.start > sec_start ? r.start - sec_start : 0;
  ULONGEST sec_load_count =
      (r.end != 0 && r.end < sec_end ? r.end - sec_start : size) - sec_offset;

  std::vector<kvt_byte> buf(std::min(sec_load_count, restore_piece));
  auto read_piece = [&](ULONGEST done, ULONGEST n) {
    if (!oxl_get_section_contents(ibfd, isec, buf.data(), static_cast<file_ptr>(sec_offset + done),
                                  n))
      error(_("Failed to read oxl file %s: '%s'."), ibfd->filename, oxl_errmsg(oxl_get_error()));
  };
  // The first piece is read before anything is printed, as the whole
  // section would be.
  read_piece(0, buf.size());

  printf_filtered("Restoring section %s (0x%lx to 0x%lx)", isec->name,
                  static_cast<unsigned long>(sec_start), static_cast<unsigned long>(sec_end));
  kvtarch *arch = get_current_arch();
  if (r.bias != 0 || r.start != 0 || r.end != 0) {
    CORE_ADDR to = sec_start + sec_offset + r.bias;
    printf_filtered(" into memory (%s", paddress(kvtarch_addr_bit(arch), to));
    printf_filtered(" to %s)\n", paddress(kvtarch_addr_bit(arch), to + sec_load_count));
  } else {
    printf_filtered("\n");
  }

  for (ULONGEST done = 0; done < sec_load_count;) {
    ULONGEST n = std::min(sec_load_count - done, restore_piece);
    if (done != 0)
      read_piece(done, n);
    int ret = target_write_memory(sec_start + sec_offset + r.bias + done, buf.data(),
                                  static_cast<int>(n));
    if (ret != 0) {
      warning(_("restore: memory write failed (%s)."), safe_strerror(ret));
      return;
    }
    done += n;
    QUIT;
  }
}

void restore_binary_file(const std::string &filename, const restore_range &r) {
  FILE *file = fopen(filename.c_str(), "rb");
  if (file == nullptr)
    perror_with_name(filename.c_str());
  cleanup *back_to = make_cleanup_fclose(file);

  if (fseek(file, 0, SEEK_END) != 0)
    perror_with_name(filename.c_str());
  long len = ftell(file);
  if (len < 0)
    perror_with_name(filename.c_str());
  if (r.start >= static_cast<ULONGEST>(len))
    error(_("Start address is greater than length of binary file %s."), filename.c_str());

  ULONGEST end = r.end != 0 && r.end < static_cast<ULONGEST>(len) ? r.end : len;
  ULONGEST count = end - r.start;
  printf_filtered("Restoring binary file %s into memory (0x%lx to 0x%lx)\n", filename.c_str(),
                  static_cast<unsigned long>(r.start + r.bias),
                  static_cast<unsigned long>(r.start + r.bias + count));

  if (fseek(file, static_cast<long>(r.start), SEEK_SET) != 0)
    perror_with_name(filename.c_str());
  std::vector<kvt_byte> buf(std::min(count, restore_piece));
  for (ULONGEST done = 0; done < count;) {
    size_t n = static_cast<size_t>(std::min(count - done, restore_piece));
    if (fread(buf.data(), 1, n, file) != n)
      perror_with_name(filename.c_str());
    int ret = target_write_memory(r.start + r.bias + done, buf.data(), static_cast<int>(n));
    if (ret != 0) {
      warning(_("restore: memory write failed (%s)."), safe_strerror(ret));
      break;
    }
    done += n;
    QUIT;
  }
  do_cleanups(back_to);
}

void restore_command(char *args_in, int) {
  if (!target_has_execution)
    noprocess();

  const char *args = args_in;
  std::string filename = scan_filename(&args, nullptr);
  bool binary_flag = false;
  restore_range r;
  if (args != nullptr && *args != '\0') {
    if (strncmp(args, "binary", 6) == 0) {
      binary_flag = true;
      args = skip_spaces(args + 6);
    }
    if (*args != '\0') {
      std::string word = scan_word(&args);
      r.bias = parse_and_eval_address(word.c_str());
      if (*args != '\0') {
        word = scan_word(&args);
        r.start = static_cast<CORE_ADDR>(parse_and_eval_long(word.c_str()));
        if (*args != '\0') {
          r.end = static_cast<CORE_ADDR>(parse_and_eval_long(args));
          if (r.start >= r.end)
            error(_("Start must be less than end."));
        }
      }
    }
  }

  if (info_verbose)
    printf_filtered("Restore file %s offset 0x%lx start 0x%lx end 0x%lx\n", filename.c_str(),
                    static_cast<unsigned long>(r.bias), static_cast<unsigned long>(r.start),
                    static_cast<unsigned long>(r.end));

  if (binary_flag) {
    restore_binary_file(filename, r);
    return;
  }

  char *name = xstrdup(filename.c_str());
  std::unique_ptr<oxl, oxl_closer> ibfd(oxl_openr(name, nullptr));
  if (ibfd == nullptr) {
    std::string msg = oxl_errmsg(oxl_get_error());
    xfree(name);
    error(_("Failed to open %s: %s."), filename.c_str(), msg.c_str());
  }
  if (!oxl_check_format(ibfd.get(), oxl_object))
    error(_("'%s' is not a recognized file format."), filename.c_str());
  for (oxl_section *s = ibfd->sections; s != nullptr; s = s->next)
    restore_section_callback(ibfd.get(), s, r);
}

} // namespace

void _initialize_cli_dump(void) {
  add_prefix_cmd("dump", class_vars, dump_command, _("Dump target code/data to a local file."),
                 &dump_cmdlist, "dump ", 0, &cmdlist);
  add_prefix_cmd("append", class_vars, append_command,
                 _("Append target code/data to a local file."), &append_cmdlist, "append ", 0,
                 &cmdlist);

  add_dump_command("memory", dump_memory_command,
                   _("Write contents of memory to a raw binary file.\n"
                     "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
                     "range [START .. STOP) to the specified FILE in raw target ordered bytes."));
  add_dump_command("value", dump_value_command,
                   _("Write the value of an expression to a raw binary file.\n"
                     "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION to\n"
                     "the specified FILE in raw target ordered bytes."));

  add_prefix_cmd("srec", no_class, srec_dump_command,
                 _("Write target code/data to an srec file."), &srec_cmdlist, "dump srec ", 0,
                 &dump_cmdlist);
  add_prefix_cmd("ihex", no_class, ihex_dump_command,
                 _("Write target code/data to an intel hex file."), &ihex_cmdlist, "dump ihex ",
                 0, &dump_cmdlist);
  add_prefix_cmd("tekhex", no_class, tekhex_dump_command,
                 _("Write target code/data to a tekhex file."), &tekhex_cmdlist, "dump tekhex ",
                 0, &dump_cmdlist);
  add_prefix_cmd("binary", no_class, binary_dump_command,
                 _("Write target code/data to a raw binary file."), &binary_dump_cmdlist,
                 "dump binary ", 0, &dump_cmdlist);
  add_prefix_cmd("binary", no_class, binary_append_command,
                 _("Append target code/data to a raw binary file."), &binary_append_cmdlist,
                 "append binary ", 0, &append_cmdlist);

  struct subcommand {
    const char *name;
    cmd_cfunc_ftype *func;
    const char *doc;
    cmd_list_element **list;
  };
  const subcommand subcommands[] = {
      {"memory", dump_srec_memory,
       _("Write contents of memory to an srec file.\n"
         "Arguments are FILE START STOP.  Writes the contents of memory\n"
         "within the range [START .. STOP) to the specifed FILE in srec format."),
       &srec_cmdlist},
      {"value", dump_srec_value,
       _("Write the value of an expression to an srec file.\n"
         "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
         "to the specified FILE in srec format."),
       &srec_cmdlist},
      {"memory", dump_ihex_memory,
       _("Write contents of memory to an ihex file.\n"
         "Arguments are FILE START STOP.  Writes the contents of memory within\n"
         "the range [START .. STOP) to the specifed FILE in intel hex format."),
       &ihex_cmdlist},
      {"value", dump_ihex_value,
       _("Write the value of an expression to an ihex file.\n"
         "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
         "to the specified FILE in intel hex format."),
       &ihex_cmdlist},
      {"memory", dump_tekhex_memory,
       _("Write contents of memory to a tekhex file.\n"
         "Arguments are FILE START STOP.  Writes the contents of memory\n"
         "within the range [START .. STOP) to the specifed FILE in tekhex format."),
       &tekhex_cmdlist},
      {"value", dump_tekhex_value,
       _("Write the value of an expression to a tekhex file.\n"
         "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
         "to the specified FILE in tekhex format."),
       &tekhex_cmdlist},
      {"memory", dump_binary_memory,
       _("Write contents of memory to a raw binary file.\n"
         "Arguments are FILE START STOP.  Writes the contents of memory\n"
         "within the range [START .. STOP) to the specifed FILE in binary format."),
       &binary_dump_cmdlist},
      {"value", dump_binary_value,
       _("Write the value of an expression to a raw binary file.\n"
         "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
         "to the specified FILE in raw target ordered bytes."),
       &binary_dump_cmdlist},
      {"memory", append_binary_memory,
       _("Append contents of memory to a raw binary file.\n"
         "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
         "range [START .. STOP) to the specified FILE in raw target ordered bytes."),
       &binary_append_cmdlist},
      {"value", append_binary_value,
       _("Append the value of an expression to a raw binary file.\n"
         "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
         "to the specified FILE in raw target ordered bytes."),
       &binary_append_cmdlist},
  };
  for (const subcommand &s : subcommands)
    add_cmd(s.name, no_class, s.func, s.doc, s.list);

  cmd_list_element *c = add_com(
      "restore", class_vars, restore_command,
      _("Restore the contents of FILE to target memory.\n"
        "Arguments are FILE OFFSET START END where all except FILE are optional.\n"
        "OFFSET will be added to the base address of the file (default zero).\n"
        "If START and END are given, only the file contents within that range\n"
        "(file relative) will be restored to target memory."));
  set_cmd_completer(c, filename_completer);
}
