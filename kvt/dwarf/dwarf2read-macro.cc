// Macro information of DWARF 2 to 4 units (".debug_macinfo"): the tree of
// included files and every #define and #undef, into the builder's pending
// macro table.
#include <string>
#include <vector>

#include "kvt/complaints.h"
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/macro/macrotab.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"

namespace {

// Type byte that opens an entry. The byte 0 has no name here: it ends the unit's list.
enum : unsigned char {
  DW_MACINFO_define = 1,
  DW_MACINFO_undef = 2,
  DW_MACINFO_start_file = 3,
  DW_MACINFO_end_file = 4,
  DW_MACINFO_vendor_ext = 255,
};

// Compilers nest includes at most 200 deep; a list that goes deeper, or
// names more files than any unit includes, is damage, and stopping there
// keeps the table's walks short.
constexpr int max_include_depth = 256;
// Both limits count within one unit's list. The main file is file 1 at depth 0, so the 16384th
// file is still read and the next start entry ends the second pass.
constexpr int max_source_files = 16384;

// Adds one file to the table, creating the table on first use. A null CURRENT_FILE makes the file
// the root, and LINE is then unused; otherwise the file hangs below CURRENT_FILE as included at
// LINE. The string from file_full_name belongs to this function, which frees it before returning.
macro_source_file *macro_start_file(int file, int line, macro_source_file *current_file, const char *comp_dir,
                                    line_header *lh, objfile *objfile) {
  char *full_name = file_full_name(file, lh, comp_dir);
  if (pending_macros == nullptr)
    pending_macros = new_macro_table(objfile->objfile_obstack, objfile->macro_cache);
  macro_source_file *result = current_file == nullptr ? macro_set_main(pending_macros, full_name)
                                                      : macro_include(current_file, line, full_name);
  xfree(full_name);
  return result;
}

void malformed(const char *body) {
  complaint(&symfile_complaints, _("macro debug info contains a malformed macro definition:\n`%s'"), body);
}

// Returns P moved past a run of spaces, with one complaint for the whole run. BODY serves the
// message alone.
const char *consume_improper_spaces(const char *p, const char *body) {
  if (*p == ' ') {
    complaint(&symfile_complaints, _("macro definition contains spaces in formal argument list:\n`%s'"), body);
    while (*p == ' ')
      p++;
  }
  return p;
}

// Splits a body into name, parameters and replacement. "N 10" defines object macro N as "10";
// "MAX(a,b) a+b" defines function macro MAX with parameters a and b and replacement "a+b". Only
// the one space before the replacement is dropped, and a parenthesis counts as a parameter list
// only when it touches the name.
void parse_macro_definition(macro_source_file *file, int line, const char *body) {
  const char *p = body;
  while (*p != '\0' && *p != ' ' && *p != '(')
    p++;
  std::string name(body, size_t(p - body));
  if (*p != '(') {
    // For a body such as "DEBUG", with no space after the name, P is at the terminator: the macro
    // is reported but still defined, with an empty replacement.
    const char *replacement = p;
    if (*p == ' ')
      replacement = p + 1;
    else
      malformed(body);
    macro_define_object(file, line, name.c_str(), replacement);
    return;
  }
  p = consume_improper_spaces(p + 1, body);
  std::vector<std::string> args;
  // A round stops at a comma, a space, the closing parenthesis or the end of the string, and steps
  // over spaces and one comma. In "(,a)" the first round finds an empty name, complains, skips the
  // comma and goes on to a.
  while (*p != '\0' && *p != ')') {
    const char *arg_start = p;
    while (*p != '\0' && *p != ',' && *p != ')' && *p != ' ')
      p++;
    if (p == arg_start || *p == '\0')
      malformed(body);
    else
      args.emplace_back(arg_start, size_t(p - arg_start));
    p = consume_improper_spaces(p, body);
    if (*p == ',')
      p = consume_improper_spaces(p + 1, body);
  }
  // The string ended inside the parameter list, so no macro is defined.
  if (*p != ')') {
    malformed(body);
    return;
  }
  p++;
  // These pointers borrow the strings in ARGS, which must stay unchanged until the define call is
  // over.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  if (*p == ' ')
    macro_define_function(file, line, name.c_str(), int(argv.size()), argv.data(), p + 1);
  else if (*p == '\0') {
    // "F(x)" with nothing behind it is reported yet defined with an empty replacement. "F(x)y"
    // below is reported and dropped, since no space marks where the replacement starts.
    malformed(body);
    macro_define_function(file, line, name.c_str(), int(argv.size()), argv.data(), p);
  } else
    malformed(body);
}

void runs_off_end(void) {
  complaint(&symfile_complaints, _("macro info runs off end of `.debug_macinfo' section"));
}

const char *entry_kind(unsigned char type) {
  return type == DW_MACINFO_define ? _("definition") : type == DW_MACINFO_undef ? _("undefinition")
                                                                                : _("something-or-other");
}

// Whether the entry at C is a definition or undefinition at line 0: the
// first of the command-line macros that clang lists after the main file.
bool trailing_commandline(oxl_cursor c) {
  // C is a copy, so looking ahead leaves the caller's position alone and the main loop reads the
  // entry again. The closing ok() keeps a line number cut off by the end of the data from passing
  // as 0.
  unsigned char type = c.u8();
  return (type == DW_MACINFO_define || type == DW_MACINFO_undef) && c.uleb() == 0 && c.ok();
}

// Number of includers above FILE: 0 for the main file or null, 1 for a file the main file
// includes.
int depth_of(const macro_source_file *file) {
  int depth = 0;
  for (; file != nullptr && file->included_by != nullptr; file = file->included_by)
    depth++;
  return depth;
}

} // namespace

// Reads the list at OFFSET twice. The first pass creates just the main file; the second records
// macros and includes, moving current_file down at start entries and up at end entries.
void dwarf_decode_macros(line_header *lh, unsigned int offset, const char *comp_dir, oxl *abfd, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  dwarf2_section_info *section = &dwarf2_per_objfile->macinfo;
  dwarf2_read_section(objfile, section);
  if (section->buffer == nullptr) {
    complaint(&symfile_complaints, _("missing .debug_macinfo section"));
    return;
  }
  const bool big_endian = abfd_big_endian(abfd);

  // First pass: find the main file, which the command-line definitions
  // before it belong to.
  macro_source_file *current_file = nullptr;
  oxl_cursor c(section->buffer, section->size, big_endian);
  c.seek(offset);
  // This pass makes no complaints about the list. If the data ends early the loop just stops, and
  // the second pass meets the same end and reports it.
  while (c.has(1)) {
    unsigned char type = c.u8();
    if (type == 0)
      break;
    // These three kinds share one layout, a number and then a string, so they are skipped alike.
    if (type == DW_MACINFO_define || type == DW_MACINFO_undef || type == DW_MACINFO_vendor_ext) {
      c.uleb();
      c.cstr();
    } else if (type == DW_MACINFO_start_file) {
      uint64_t line = c.uleb();
      uint64_t file = c.uleb();
      if (c.ok())
        current_file = macro_start_file(int(file), int(line), nullptr, comp_dir, lh, objfile);
      break;
    }
  }

  // Second pass: everything, in order.
  c = oxl_cursor(section->buffer, section->size, big_endian);
  c.seek(offset);
  bool at_commandline = true;
  // Past the end of the main file, in clang's trailing command-line list.
  bool after_main = false;
  int depth = 0, files = current_file != nullptr ? 1 : 0;
  for (;;) {
    if (!c.has(1)) {
      runs_off_end();
      return;
    }
    unsigned char type = c.u8();
    switch (type) {
    case 0:
      return;

    case DW_MACINFO_define:
    case DW_MACINFO_undef: {
      int line = int(c.uleb());
      const char *body = c.c_str();
      // One check covers both reads above, and it must come before BODY is used.
      if (!c.ok()) {
        runs_off_end();
        return;
      }
      if (after_main && line != 0) {
        complaint(&symfile_complaints, _("no terminating 0-type entry for macros in `.debug_macinfo' section"));
        return;
      }
      if (current_file == nullptr) {
        complaint(&symfile_complaints, _("debug info with no main source gives macro %s on line %d: %s"),
                  entry_kind(type), line, body);
        break;
      }
      if ((line == 0 && !at_commandline) || (line != 0 && at_commandline))
        complaint(&symfile_complaints, _("debug info gives %s macro %s with %s line %d: %s"),
                  at_commandline ? _("command-line") : _("in-file"), entry_kind(type),
                  line == 0 ? _("zero") : _("non-zero"), line, body);
      if (type == DW_MACINFO_define)
        parse_macro_definition(current_file, line, body);
      else
        macro_undef(current_file, line, body);
      break;
    }

    case DW_MACINFO_start_file: {
      int line = int(c.uleb());
      int file = int(c.uleb());
      if (!c.ok()) {
        runs_off_end();
        return;
      }
      if (after_main) {
        complaint(&symfile_complaints, _("no terminating 0-type entry for macros in `.debug_macinfo' section"));
        return;
      }
      if ((line == 0 && !at_commandline) || (line != 0 && at_commandline))
        complaint(&symfile_complaints, _("debug info gives source %d included from %s at %s line %d"), file,
                  at_commandline ? _("command-line") : _("file"), line == 0 ? _("zero") : _("non-zero"), line);
      // The first start entry just ends the command-line phase. Passing it to macro_start_file
      // would enter the main file again, as included by itself.
      if (at_commandline) {
        // The main file, started by the first pass.
        at_commandline = false;
        break;
      }
      // Tested before the file is added, so what has been read up to here stays in the table.
      if (depth + 1 > max_include_depth || files + 1 > max_source_files) {
        complaint(&symfile_complaints, _("macro info includes too many files in `.debug_macinfo' section"));
        return;
      }
      current_file = macro_start_file(file, line, current_file, comp_dir, lh, objfile);
      depth = depth_of(current_file);
      files++;
      break;
    }

    case DW_MACINFO_end_file:
      if (after_main) {
        complaint(&symfile_complaints, _("no terminating 0-type entry for macros in `.debug_macinfo' section"));
        return;
      }
      if (current_file == nullptr) {
        complaint(&symfile_complaints, _("macro debug info has an unmatched `close_file' directive"));
        break;
      }
      if (current_file->included_by == nullptr) {
        // The main file ended: the list should end here too, except that
        // clang puts the command-line definitions (line 0) after the main
        // file; those still belong to it.
        if (!c.has(1)) {
          runs_off_end();
          return;
        }
        if (!trailing_commandline(c)) {
          if (c.data()[c.pos()] != 0)
            complaint(&symfile_complaints,
                      _("no terminating 0-type entry for macros in `.debug_macinfo' section"));
          return;
        }
        at_commandline = true;
        after_main = true;
        break;
      }
      current_file = current_file->included_by;
      depth = depth_of(current_file);
      break;

    case DW_MACINFO_vendor_ext:
      c.uleb();
      c.cstr();
      if (!c.ok()) {
        runs_off_end();
        return;
      }
      break;

    default:
      break;
    }
  }
}
