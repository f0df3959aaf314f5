// Addresses in symbolic form (<symbol+offset>), the marker of the current
// instruction, and info symbol.  These read the object files' function
// symbols, minimal symbols and line tables.
#include <charconv>
#include <climits>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/printcmd.h"
#include "kvt/lang/valprint.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "oxl/oxl.h"

unsigned int max_symbolic_offset = UINT_MAX;
int print_symbol_filename = 0;

// The symbol that names ADDR and ADDR's offset from it, without copies;
// SECTION and the address used for the source line come back too.
static int address_symbol(kvtarch *arch, CORE_ADDR addr, int do_demangle, const char **name,
                          int *offset, obj_section **section_out, CORE_ADDR *addr_out,
                          int *unmapped) {
  *unmapped = 0;
  // An address in an overlay's load range names what runs there.
  obj_section *section = nullptr;
  if (overlay_debugging != ovly_off) {
    section = find_pc_overlay(addr);
    if (section != nullptr && pc_in_unmapped_range(addr, section)) {
      *unmapped = 1;
      addr = overlay_mapped_address(addr, section);
    }
  }

  minimal_symbol *msymbol = kvtsym::lookup_minimal_symbol_by_pc_section(addr, section);
  // find_pc_sect_function, given the minimal symbol just found so that the
  // symtab search does not look it up again.
  symbol *function = nullptr;
  if (symtab *st = kvtsym::find_pc_sect_symtab_given_msymbol(addr, section, msymbol)) {
    block *b = nullptr;
    if (kvtsym::blockvector_for_pc_sect(addr, section, &b, st) != nullptr && b != nullptr)
      function = block_linkage_function(b);
  }
  // A function symbol without its block (a stand-in store) names nothing.
  if (function != nullptr && SYMBOL_BLOCK_VALUE(function) == nullptr)
    function = nullptr;
  bool use_print_name = do_demangle || asm_demangle;

  CORE_ADDR name_location = 0;
  const char *name_temp = nullptr;
  if (function != nullptr) {
    // A Thumb function's address shows as the function.
    addr = kvtarch_addr_bits_remove(arch, addr);
    name_location = BLOCK_START(SYMBOL_BLOCK_VALUE(function));
    name_temp = use_print_name ? SYMBOL_PRINT_NAME(function) : SYMBOL_LINKAGE_NAME(function);
  }
  if (msymbol != nullptr &&
      (function == nullptr || SYMBOL_VALUE_ADDRESS(msymbol) > name_location)) {
    // The minimal symbol is nearer: code without debug information, or
    // data.  Code addresses lose their Thumb bit here too.
    function = nullptr;
    if (MSYMBOL_TYPE(msymbol) == mst_text || MSYMBOL_TYPE(msymbol) == mst_file_text)
      addr = kvtarch_addr_bits_remove(arch, addr);
    name_location = SYMBOL_VALUE_ADDRESS(msymbol);
    name_temp = use_print_name ? SYMBOL_PRINT_NAME(msymbol) : SYMBOL_LINKAGE_NAME(msymbol);
  }
  if (name_temp == nullptr)
    return 1;
  if (addr < name_location)
    return 1;
  if (name_location + max_symbolic_offset > name_location &&
      name_location + max_symbolic_offset < addr)
    return 1;

  *offset = static_cast<int>(addr - name_location);
  *name = name_temp;
  *section_out = section;
  *addr_out = addr;
  return 0;
}

int build_address_symbolic(kvtarch *arch, CORE_ADDR addr, int do_demangle, char **name,
                           int *offset, char **filename, int *line, int *unmapped) {
  const char *name_temp = nullptr;
  obj_section *section = nullptr;
  if (address_symbol(arch, addr, do_demangle, &name_temp, offset, &section, &addr, unmapped))
    return 1;
  *name = xstrdup(name_temp);
  *filename = nullptr;
  *line = 0;
  if (print_symbol_filename) {
    symtab_and_line sal = find_pc_sect_line(addr, section, 0);
    if (sal.symtab != nullptr) {
      *filename = xstrdup(sal.symtab->filename);
      *line = sal.line;
    }
  }
  return 0;
}

int address_symbol_name(kvtarch *arch, CORE_ADDR addr, int do_demangle, const char **name,
                        int *offset, int *unmapped) {
  obj_section *section = nullptr;
  CORE_ADDR at = addr;
  return address_symbol(arch, addr, do_demangle, name, offset, &section, &at, unmapped);
}

void print_address_symbolic(kvtarch *arch, CORE_ADDR addr, ui_file *stream, int do_demangle,
                            const char *leadin) {
  char *name = nullptr;
  char *filename = nullptr;
  int unmapped = 0;
  int offset = 0;
  int line = 0;

  if (build_address_symbolic(arch, addr, do_demangle, &name, &offset, &filename, &line,
                             &unmapped))
    return;

  fputs_filtered(leadin, stream);
  fputs_filtered(unmapped ? "<*" : "<", stream);
  fputs_filtered(name, stream);
  if (offset != 0) {
    // Without the printf machinery: listings print one for every branch.
    char buf[16] = "+";
    char *end = std::to_chars(buf + 1, buf + sizeof buf - 1, static_cast<unsigned int>(offset)).ptr;
    *end = '\0';
    fputs_filtered(buf, stream);
  }

  // Append source filename and line number if desired.
  if (print_symbol_filename && filename != nullptr) {
    if (line != -1)
      fprintf_filtered(stream, " at %s:%d", filename, line);
    else
      fprintf_filtered(stream, " in %s", filename);
  }
  fputs_filtered(unmapped ? "*>" : ">", stream);
  xfree(filename);
  xfree(name);
}

void print_address(kvtarch *arch, CORE_ADDR addr, ui_file *stream) {
  fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
  print_address_symbolic(arch, addr, stream, asm_demangle, " ");
}

int print_address_demangle(kvtarch *arch, CORE_ADDR addr, ui_file *stream, int do_demangle) {
  value_print_options opts;
  get_user_print_options(&opts);
  if (addr == 0)
    fprintf_filtered(stream, "0");
  else if (opts.addressprint) {
    fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
    print_address_symbolic(arch, addr, stream, do_demangle, " ");
  } else
    print_address_symbolic(arch, addr, stream, do_demangle, "");
  return 1;
}

const char *pc_prefix(CORE_ADDR addr) {
  if (has_stack_frames()) {
    frame_record *frame = get_selected_frame(nullptr);
    if (get_frame_pc(frame) == addr)
      return "=> ";
  }
  return "   ";
}

void sym_info(char *arg, int) {
  objfile *objfile;
  obj_section *osect;
  CORE_ADDR addr, sect_addr;
  int matches = 0;
  unsigned int offset;

  if (!arg)
    error_no_arg(_("address"));

  addr = parse_and_eval_address(arg);
  ALL_OBJFILES(objfile) {
    if (objfile->separate_debug_objfile_backlink != nullptr)
      continue;
    ALL_OBJFILE_OSECTIONS(objfile, osect) {
      // Only process each object file once, even if there's a separate
      // debug file.
      if (osect->the_oxl_section == nullptr || !(osect->the_oxl_section->flags & SEC_ALLOC))
        continue;
      sect_addr = addr;
      minimal_symbol *msymbol;
      if (obj_section_addr(osect) <= sect_addr && sect_addr < obj_section_endaddr(osect) &&
          (msymbol = kvtsym::lookup_minimal_symbol_by_pc_section(sect_addr, osect)) != nullptr) {
        const char *obj_name, *sec_name, *msym_name;
        std::string loc;
        matches = 1;
        offset = static_cast<unsigned>(sect_addr - SYMBOL_VALUE_ADDRESS(msymbol));
        sec_name = osect->the_oxl_section->name;
        msym_name = msymbol->demangled_name != nullptr && demangle ? msymbol->demangled_name
                                                                   : SYMBOL_LINKAGE_NAME(msymbol);
        if (offset)
          loc = std::string(msym_name) + " + " + std::to_string(offset);
        else
          loc = msym_name;

        if (osect->objfile->name == nullptr)
          internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "sym_info",
                         "osect->objfile && osect->objfile->name");
        obj_name = osect->objfile->name;

        if (current_program_space->objfiles != nullptr &&
            current_program_space->objfiles->next != nullptr)
          printf_filtered(_("%s in section %s of %s\n"), loc.c_str(), sec_name, obj_name);
        else
          printf_filtered(_("%s in section %s\n"), loc.c_str(), sec_name);
      }
    }
  }
  if (matches == 0)
    printf_filtered(_("No symbol matches %s.\n"), arg);
}
