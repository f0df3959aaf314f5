// Overlay mapping state, its predicates and conversions, the "overlay"
// commands and the reader of the simple table a program may keep.
#include "kvt/load/overlay.h"

#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"

enum overlay_debugging_state overlay_debugging = ovly_off;
int overlay_cache_invalid = 0;

namespace {

cmd_list_element *overlaylist;

CORE_ADDR section_offset(const obj_section *s) {
  return s->objfile->section_offsets[s->the_oxl_section->index];
}

// The file's own load address and address of a section, and its size.
CORE_ADDR lma_of(const obj_section *s) { return s->the_oxl_section->lma; }
CORE_ADDR vma_of(const obj_section *s) { return s->the_oxl_section->vma; }
CORE_ADDR size_of(const obj_section *s) { return s->the_oxl_section->size; }

// Run ranges [a, a+size) and [b, b+size) share an address.
bool sections_overlap(obj_section *a, obj_section *b) {
  CORE_ADDR a_start = obj_section_addr(a), a_end = obj_section_endaddr(a);
  CORE_ADDR b_start = obj_section_addr(b), b_end = obj_section_endaddr(b);
  return a_start < b_end && b_start < a_end;
}

void require_overlay_debugging(const char *args) {
  if (!overlay_debugging)
    error(_("Overlay debugging not enabled.  Use either the 'overlay auto' or\n"
            "the 'overlay manual' command."));
  if (args == nullptr || *args == '\0')
    error(_("Argument required: name of an overlay section"));
}

void map_overlay_command(char *args, int from_tty) {
  (void)from_tty;
  require_overlay_debugging(args);
  objfile *objfile, *objfile2;
  obj_section *sec, *sec2;
  ALL_OBJFILES(objfile) {
    ALL_OBJFILE_OSECTIONS(objfile, sec) {
      if (strcmp(sec->the_oxl_section->name, args) != 0 || !section_is_overlay(sec))
        continue;
      sec->ovly_mapped = 1;
      // Only one overlay can occupy a run address at a time.
      ALL_OBJFILES(objfile2) {
        ALL_OBJFILE_OSECTIONS(objfile2, sec2) {
          if (sec2->ovly_mapped && sec != sec2 && sections_overlap(sec, sec2)) {
            if (info_verbose)
              printf_unfiltered(_("Note: section %s unmapped by overlap\n"),
                                sec2->the_oxl_section->name);
            sec2->ovly_mapped = 0;
          }
        }
      }
      return;
    }
  }
  error(_("No overlay section called %s"), args);
}

void unmap_overlay_command(char *args, int from_tty) {
  (void)from_tty;
  require_overlay_debugging(args);
  objfile *objfile;
  obj_section *sec;
  ALL_OBJFILES(objfile) {
    ALL_OBJFILE_OSECTIONS(objfile, sec) {
      if (strcmp(sec->the_oxl_section->name, args) != 0)
        continue;
      if (!sec->ovly_mapped)
        error(_("Section %s is not mapped"), args);
      sec->ovly_mapped = 0;
      return;
    }
  }
  error(_("No overlay section called %s"), args);
}

void list_overlays_command(char *args, int from_tty) {
  (void)args;
  (void)from_tty;
  int nmapped = 0;
  if (overlay_debugging) {
    objfile *objfile;
    obj_section *osect;
    ALL_OBJFILES(objfile) {
      ALL_OBJFILE_OSECTIONS(objfile, osect) {
        if (!section_is_mapped(osect))
          continue;
        int addr_bit = kvtarch_addr_bit(objfile->arch);
        CORE_ADDR lma = lma_of(osect), vma = vma_of(osect), size = size_of(osect);
        printf_filtered("Section %s, loaded at ", osect->the_oxl_section->name);
        fputs_filtered(paddress(addr_bit, lma), kvt_stdout);
        puts_filtered(" - ");
        fputs_filtered(paddress(addr_bit, lma + size), kvt_stdout);
        printf_filtered(", mapped at ");
        fputs_filtered(paddress(addr_bit, vma), kvt_stdout);
        puts_filtered(" - ");
        fputs_filtered(paddress(addr_bit, vma + size), kvt_stdout);
        puts_filtered("\n");
        nmapped++;
      }
    }
  }
  if (nmapped == 0)
    printf_filtered(_("No sections are mapped.\n"));
}

void overlay_auto_command(char *args, int from_tty) {
  (void)args;
  (void)from_tty;
  overlay_debugging = ovly_auto;
  enable_overlay_breakpoints();
  if (info_verbose)
    printf_unfiltered(_("Automatic overlay debugging enabled."));
}

void overlay_manual_command(char *args, int from_tty) {
  (void)args;
  (void)from_tty;
  overlay_debugging = ovly_on;
  disable_overlay_breakpoints();
  if (info_verbose)
    printf_unfiltered(_("Overlay debugging enabled."));
}

void overlay_off_command(char *args, int from_tty) {
  (void)args;
  (void)from_tty;
  overlay_debugging = ovly_off;
  disable_overlay_breakpoints();
  if (info_verbose)
    printf_unfiltered(_("Overlay debugging disabled."));
}

void overlay_load_command(char *args, int from_tty) {
  (void)args;
  (void)from_tty;
  kvtarch *arch = get_current_arch();
  if (!kvtarch_overlay_update_p(arch))
    error(_("This target does not know how to read its overlay state."));
  kvtarch_overlay_update(arch, nullptr);
}

void overlay_command(char *args, int from_tty) {
  (void)args;
  (void)from_tty;
  printf_unfiltered("\"overlay\" must be followed by the name of an overlay command.\n");
  help_list(overlaylist, "overlay ", all_commands, kvt_stdout);
}

// The program's table as last read: four words per entry.
enum ovly_index { VMA, SIZE, LMA, MAPPED };
std::vector<ULONGEST> cache_ovly_table;
unsigned cache_novlys;
CORE_ADDR cache_ovly_table_base;
bool cache_valid;

struct table_layout {
  int word_size;
  int byte_order;
};

table_layout layout_of(objfile *objf) {
  kvtarch *arch = objf != nullptr ? objf->arch : get_current_arch();
  return {kvtarch_long_bit(arch) / TARGET_CHAR_BIT, kvtarch_byte_order(arch)};
}

objfile *table_objfile;

void read_target_long_array(CORE_ADDR memaddr, ULONGEST *myaddr, int len, int size,
                            int byte_order) {
  std::vector<kvt_byte> buf(static_cast<size_t>(len) * size);
  read_memory(memaddr, buf.data(), static_cast<ssize_t>(buf.size()));
  for (int i = 0; i < len; i++)
    myaddr[i] = extract_unsigned_integer(buf.data() + static_cast<size_t>(size) * i, size,
                                         byte_order);
}

void simple_read_overlay_table(void) {
  simple_free_overlay_table();
  minimal_symbol *novlys_msym = lookup_minimal_symbol("_novlys", nullptr, nullptr);
  if (novlys_msym == nullptr)
    error(_("Error reading inferior's overlay table: couldn't find `_novlys' variable\n"
            "in inferior.  Use `overlay manual' mode."));
  objfile *objf = nullptr;
  minimal_symbol *ovly_table_msym = nullptr;
  {
    objfile *o;
    ALL_OBJFILES(o) {
      ovly_table_msym = lookup_minimal_symbol("_ovly_table", nullptr, o);
      if (ovly_table_msym != nullptr) {
        objf = o;
        break;
      }
    }
  }
  if (ovly_table_msym == nullptr)
    error(_("Error reading inferior's overlay table: couldn't find `_ovly_table' array\n"
            "in inferior.  Use `overlay manual' mode."));
  table_objfile = objf;
  table_layout l = layout_of(objf);
  unsigned novlys = static_cast<unsigned>(
      read_memory_integer(SYMBOL_VALUE_ADDRESS(novlys_msym), 4, l.byte_order));
  CORE_ADDR base = SYMBOL_VALUE_ADDRESS(ovly_table_msym);
  std::vector<ULONGEST> table(static_cast<size_t>(novlys) * 4);
  if (novlys != 0)
    read_target_long_array(base, table.data(), static_cast<int>(novlys * 4), l.word_size,
                           l.byte_order);
  cache_novlys = novlys;
  cache_ovly_table = std::move(table);
  cache_ovly_table_base = base;
  cache_valid = true;
}

// Re-reads one entry of the cached table; true when it still describes
// OSECT, whose state it then sets.
bool simple_overlay_update_1(obj_section *osect) {
  table_layout l = layout_of(table_objfile);
  for (unsigned i = 0; i < cache_novlys; i++) {
    ULONGEST *e = &cache_ovly_table[static_cast<size_t>(i) * 4];
    if (e[VMA] != vma_of(osect) || e[LMA] != lma_of(osect))
      continue;
    read_target_long_array(cache_ovly_table_base + static_cast<CORE_ADDR>(i) * 4 * l.word_size,
                           e, 4, l.word_size, l.byte_order);
    if (e[VMA] == vma_of(osect) && e[LMA] == lma_of(osect)) {
      osect->ovly_mapped = static_cast<int>(e[MAPPED]);
      return true;
    }
    return false;
  }
  return false;
}

} // namespace

int section_is_overlay(obj_section *section) {
  if (overlay_debugging && section != nullptr) {
    CORE_ADDR lma = lma_of(section);
    if (lma != 0 && lma != vma_of(section))
      return 1;
  }
  return 0;
}

int section_is_mapped(obj_section *osect) {
  if (osect == nullptr || !section_is_overlay(osect))
    return 0;
  switch (overlay_debugging) {
  case ovly_off:
    return 0;
  case ovly_on:
    return osect->ovly_mapped == 1;
  case ovly_auto: {
    kvtarch *arch = osect->objfile->arch;
    if (arch != nullptr && kvtarch_overlay_update_p(arch)) {
      if (overlay_cache_invalid) {
        objfile *objfile;
        obj_section *s;
        ALL_OBJFILES(objfile) {
          ALL_OBJFILE_OSECTIONS(objfile, s) {
            if (section_is_overlay(s))
              s->ovly_mapped = -1;
          }
        }
        overlay_cache_invalid = 0;
      }
      if (osect->ovly_mapped == -1)
        kvtarch_overlay_update(arch, osect);
    }
    return osect->ovly_mapped == 1;
  }
  }
  return 0;
}

int pc_in_unmapped_range(CORE_ADDR pc, obj_section *section) {
  if (!section_is_overlay(section))
    return 0;
  CORE_ADDR start = lma_of(section) + section_offset(section);
  return start <= pc && pc < start + size_of(section);
}

int pc_in_mapped_range(CORE_ADDR pc, obj_section *section) {
  if (!section_is_overlay(section))
    return 0;
  CORE_ADDR start = obj_section_addr(section);
  return start <= pc && pc < start + size_of(section);
}

CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, obj_section *section) {
  if (section_is_overlay(section) && pc_in_mapped_range(pc, section))
    return pc + lma_of(section) - vma_of(section);
  return pc;
}

CORE_ADDR overlay_mapped_address(CORE_ADDR pc, obj_section *section) {
  if (section_is_overlay(section) && pc_in_unmapped_range(pc, section))
    return pc + vma_of(section) - lma_of(section);
  return pc;
}

CORE_ADDR symbol_overlayed_address(CORE_ADDR address, obj_section *section) {
  if (overlay_debugging && section != nullptr && section_is_overlay(section) &&
      !section_is_mapped(section))
    return overlay_unmapped_address(address, section);
  return address;
}

obj_section *find_pc_overlay(CORE_ADDR pc) {
  obj_section *best_match = nullptr;
  if (overlay_debugging) {
    objfile *objfile;
    obj_section *osect;
    ALL_OBJFILES(objfile) {
      ALL_OBJFILE_OSECTIONS(objfile, osect) {
        if (!section_is_overlay(osect))
          continue;
        if (pc_in_mapped_range(pc, osect)) {
          if (section_is_mapped(osect))
            return osect;
          best_match = osect;
        } else if (pc_in_unmapped_range(pc, osect)) {
          best_match = osect;
        }
      }
    }
  }
  return best_match;
}

obj_section *find_pc_mapped_section(CORE_ADDR pc) {
  if (overlay_debugging) {
    objfile *objfile;
    obj_section *osect;
    ALL_OBJFILES(objfile) {
      ALL_OBJFILE_OSECTIONS(objfile, osect) {
        if (pc_in_mapped_range(pc, osect) && section_is_mapped(osect))
          return osect;
      }
    }
  }
  return nullptr;
}

void overlay_forget_objfile(objfile *objf) {
  if (objf == table_objfile)
    simple_free_overlay_table();
}

void simple_free_overlay_table(void) {
  cache_ovly_table.clear();
  cache_novlys = 0;
  cache_ovly_table_base = 0;
  cache_valid = false;
  table_objfile = nullptr;
}

void simple_overlay_update(obj_section *osect) {
  if (osect != nullptr && cache_valid) {
    minimal_symbol *msym = lookup_minimal_symbol("_ovly_table", nullptr, nullptr);
    if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == cache_ovly_table_base &&
        simple_overlay_update_1(osect))
      return;
  }
  simple_read_overlay_table();
  objfile *objfile;
  obj_section *s;
  ALL_OBJFILES(objfile) {
    ALL_OBJFILE_OSECTIONS(objfile, s) {
      if (!section_is_overlay(s))
        continue;
      for (unsigned i = 0; i < cache_novlys; i++) {
        const ULONGEST *e = &cache_ovly_table[static_cast<size_t>(i) * 4];
        if (e[VMA] == vma_of(s) && e[LMA] == lma_of(s)) {
          s->ovly_mapped = static_cast<int>(e[MAPPED]);
          break;
        }
      }
    }
  }
}

void _initialize_overlay(void) {
  add_prefix_cmd("overlay", class_support, overlay_command, _("Commands for debugging overlays."),
                 &overlaylist, "overlay ", 0, &cmdlist);
  add_com_alias("ovly", "overlay", class_alias, 1);
  add_com_alias("ov", "overlay", class_alias, 1);
  add_cmd("map-overlay", class_support, map_overlay_command,
          _("Assert that an overlay section is mapped."), &overlaylist);
  add_cmd("unmap-overlay", class_support, unmap_overlay_command,
          _("Assert that an overlay section is unmapped."), &overlaylist);
  add_cmd("list-overlays", class_support, list_overlays_command,
          _("List mappings of overlay sections."), &overlaylist);
  add_cmd("manual", class_support, overlay_manual_command, _("Enable overlay debugging."),
          &overlaylist);
  add_cmd("off", class_support, overlay_off_command, _("Disable overlay debugging."),
          &overlaylist);
  add_cmd("auto", class_support, overlay_auto_command, _("Enable automatic overlay debugging."),
          &overlaylist);
  add_cmd("load-target", class_support, overlay_load_command,
          _("Read the overlay mapping state from the target."), &overlaylist);
}
