// The ELF back end's address-to-line operations: the DWARF lookup first,
// then the nearest preceding function symbol of the section.
#include <cstdio>
#include <cstring>
#include <vector>

#include "oxl/dwarf2.h"
#include "oxl/elf.h"
#include "oxl/internal.h"
#include "oxl/reloc.h"

// Called when an ELF file is closed (the ELF core owns the pointer).
extern void (*_oxl_dwarf2_cleanup_hook)(oxl *);

namespace {

constexpr unsigned int stt_notype = 0, stt_file = 4;
constexpr unsigned int stb_local = 0;

// Core files are left alone, because format_data is read as ELF object data only when the format
// says object. Each pointer is cleared right after its state is freed, so a second call on the
// same file finds nothing to free.
void cleanup(oxl *abfd) {
  if (abfd->format != oxl_object || !abfd->format_data) return;
  elf_file_data *t = elf_tdata(abfd);
  if (t->dwarf2_line_info) {
    _oxl_dwarf2_free_state(t->dwarf2_line_info);
    t->dwarf2_line_info = nullptr;
  }
  if (t->stab_line_info) {
    _oxl_stab_free_state(t->stab_line_info);
    t->stab_line_info = nullptr;
  }
  if (t->dwarf1_line_info) {
    _oxl_dwarf1_free_state(t->dwarf1_line_info);
    t->dwarf1_line_info = nullptr;
  }
}

// Constructing the one static instance stores cleanup in the hook during static initialization, so
// no caller has to register it. The hook is a single pointer and whatever was in it is
// overwritten.
struct cleanup_installer {
  cleanup_installer() { _oxl_dwarf2_cleanup_hook = cleanup; }
} installer;

// The symbol that names the code at OFFSET of SECTION: the last function or
// untyped symbol of the section at or below it, and the FILE symbol before
// it when that one still applies.
bool elf_find_function(oxl *abfd, oxl_section *section, oxl_symbol **symbols, oxl_vma offset, const char **file,
                       const char **function) {
  const oxl_symbol *filesym = nullptr, *best = nullptr;
  const char *best_file = nullptr;
  oxl_vma best_value = 0;
  // Tells whether the latest FILE symbol can be trusted for a global. With FILE a.c, local f, FILE
  // b.c, local g, global main, the second FILE moves the state to file_after_symbol: g still gets
  // b.c, but main gets no file, since it may come from either. With a single leading FILE the
  // state stays at symbol_seen and globals get that name too.
  enum { nothing_seen, symbol_seen, file_after_symbol } state = nothing_seen;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  for (oxl_symbol **p = symbols; *p; p++) {
    // The cast relies on every entry of the table being the symbol embedded in an elf_symbol, so
    // only symbols made by the ELF reader may be passed in.
    const elf_symbol *q = reinterpret_cast<const elf_symbol *>(*p);
    unsigned int type = q->internal_elf_sym.st_info & 0xf;
    if (type == stt_file) {
      filesym = &q->symbol;
      if (state == symbol_seen) state = file_after_symbol;
      continue;
    }
    // Values and OFFSET are both relative to the section. With symbols at 0x10, 0x40 and 0x80,
    // offset 0x50 picks 0x40. The >= lets the later of two symbols at one value win, and also
    // admits a symbol at 0. Without an is_function_type hook just the untyped symbols qualify.
    if ((type == stt_notype || (bed->is_function_type && bed->is_function_type(type))) &&
        q->symbol.section == section && q->symbol.value >= best_value && q->symbol.value <= offset) {
      best = &q->symbol;
      best_value = q->symbol.value;
      bool local = (q->internal_elf_sym.st_info >> 4) == stb_local;
      best_file = filesym && (local || state != file_after_symbol) ? filesym->name : nullptr;
    }
    if (state == nothing_seen) state = symbol_seen;
  }
  // On a miss neither output is written, so the caller's values stay as they were.
  if (!best) return false;
  if (file) *file = best_file;
  if (function) *function = best->name;
  return true;
}

// Gives out the address of the pointer, not its value, so that the DWARF 2 reader can keep its
// state there from one call to the next. The lookups below share this slot and cleanup empties it.
void **dwarf2_slot(oxl *abfd) { return &elf_tdata(abfd)->dwarf2_line_info; }

} // namespace

// Tries DWARF 1, DWARF 2, stabs and last the symbol table, stopping at the first that answers. The
// symbol table comes last because it can name a function but knows no line.
bool _oxl_elf_find_nearest_line(oxl *abfd, oxl_section *section, oxl_symbol **symbols, oxl_vma offset,
                                const char **file, const char **function, unsigned int *line) {
  if (_oxl_dwarf1_find_nearest_line(abfd, section, symbols, offset, file, function, line,
                                    &elf_tdata(abfd)->dwarf1_line_info) ||
      _oxl_dwarf2_find_nearest_line(abfd, section, symbols, offset, file, function, line, 0, dwarf2_slot(abfd))) {
    // The line tables may give a line without a function name. The symbols then fill it in, and a
    // file that is already known is kept by passing null for it. The result is ignored because the
    // line alone is a valid answer.
    if (!*function && symbols)
      elf_find_function(abfd, section, symbols, offset, *file ? nullptr : file, function);
    return true;
  }
  bool found = false;
  // A false return ends the whole search, whereas a lookup that merely matched nothing returns
  // true with found still false and goes on to the symbols.
  if (!_oxl_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, file, function, line,
                                           &elf_tdata(abfd)->stab_line_info))
    return false;
  // A stabs match that gave neither a function nor a line is treated as no match.
  if (found && (*function || *line)) return true;
  if (!symbols) return false;
  if (!elf_find_function(abfd, section, symbols, offset, file, function)) return false;
  *line = 0;
  return true;
}

bool _oxl_elf_find_line(oxl *abfd, oxl_symbol **symbols, oxl_symbol *symbol, const char **file,
                        unsigned int *line) {
  return _oxl_dwarf2_find_line(abfd, symbols, symbol, file, line, 0, dwarf2_slot(abfd));
}

// Takes no section or offset, so the position has to come from what an earlier lookup left in the
// shared slot.
bool _oxl_elf_find_inliner_info(oxl *abfd, const char **file, const char **function, unsigned int *line) {
  return _oxl_dwarf2_find_inliner_info(abfd, file, function, line, dwarf2_slot(abfd));
}

// Synthetic "NAME@plt" symbols for the PLT entries of executables and
// shared objects, through the back end's hook that gives an entry's
// address.
long _oxl_elf_get_synthetic_symtab(oxl *abfd, long, oxl_symbol **, long dynsymcount, oxl_symbol **dynsyms,
                                   oxl_symbol **ret) {
  *ret = nullptr;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  // Returns 0 when there is nothing to synthesize and -1 on an error; otherwise the number of
  // symbols stored at *ret.
  if (!(abfd->flags & (EXECUTABLE | DYNAMIC)) || dynsymcount <= 0 || !bed->plt_sym_val) return 0;
  typedef oxl_vma (*plt_sym_val_fn)(unsigned long, const oxl_section *, const oxl_reloc_entry *);
  plt_sym_val_fn plt_sym_val = reinterpret_cast<plt_sym_val_fn>(bed->plt_sym_val);
  const char *relplt_name = bed->relplt_name ? bed->relplt_name : ".rel.plt";
  oxl_section *relplt = oxl_get_section_by_name(abfd, relplt_name);
  if (!relplt || !relplt->format_data) return 0;
  const elf_internal_shdr &hdr = elf_section_data_of(relplt)->this_hdr;
  // The relocations must refer to the dynamic symbol table, since they are resolved against
  // dynsyms below.
  if (hdr.sh_link != elf_tdata(abfd)->dynsymtab_index || (hdr.sh_type != SHT_REL && hdr.sh_type != SHT_RELA))
    return 0;
  oxl_section *plt = oxl_get_section_by_name(abfd, ".plt");
  if (!plt || hdr.sh_entsize == 0) return 0;
  long storage = oxl_get_dynamic_reloc_upper_bound(abfd);
  if (storage < 0) return -1;
  // The upper bound is in bytes, hence the division; the extra element keeps the array from being
  // empty.
  std::vector<oxl_reloc_entry *> relocs(size_t(storage) / sizeof(oxl_reloc_entry *) + 1);
  // The pointers gathered here are not read again. The loop below walks relplt->relocs and depends
  // on this call having run first.
  if (oxl_canonicalize_dynamic_reloc(abfd, relocs.data(), dynsyms) < 0) return -1;
  // The PLT relocations are the ones of that section, in its order.
  std::vector<oxl_reloc_entry *> plt_relocs;
  size_t count = hdr.sh_size / hdr.sh_entsize;
  for (oxl_reloc_entry *r = relplt->relocs; r && plt_relocs.size() < count; r++) plt_relocs.push_back(r);
  // Worst case per entry: the symbol, its name, "+0x" with eight hex digits, and "@plt" with its
  // terminator. For "puts" the text takes 4 + 3 + 8 + 5 = 20 bytes. Eight digits suffice because
  // the addend is printed as a 32-bit unsigned; a wider format would need more room here.
  size_t size = 0;
  for (const oxl_reloc_entry *r : plt_relocs)
    size += sizeof(oxl_symbol) + strlen((*r->sym_ptr_ptr)->name) + sizeof("+0x") - 1 + 8 + sizeof("@plt");
  // Symbols and names share one block, so the names live exactly as long as the array. Asking for
  // at least one byte keeps null meaning failure even with no relocations.
  oxl_symbol *syms = static_cast<oxl_symbol *>(oxl_malloc(size ? size : 1));
  if (!syms) return -1;
  char *names = reinterpret_cast<char *>(syms + plt_relocs.size());
  long n = 0;
  for (size_t i = 0; i < plt_relocs.size(); i++) {
    const oxl_reloc_entry *r = plt_relocs[i];
    oxl_vma addr = plt_sym_val(i, plt, r);
    // The hook answers -1 for an entry without an address. Such an entry still uses up its index
    // i, which counts PLT slots, but not a place in the result.
    if (addr == oxl_vma(-1)) continue;
    oxl_symbol *s = &syms[n++];
    *s = **r->sym_ptr_ptr;
    if (!(s->flags & SYM_LOCAL)) s->flags |= SYM_GLOBAL;
    s->flags |= SYM_SYNTHETIC;
    s->section = plt;
    // Symbol values are relative to their section: an entry at 0x1030 in a .plt at 0x1020 gets
    // 0x10.
    s->value = addr - plt->vma;
    s->udata.p = nullptr;
    s->name = names;
    size_t len = strlen((*r->sym_ptr_ptr)->name);
    memcpy(names, (*r->sym_ptr_ptr)->name, len);
    names += len;
    if (r->addend != 0) names += sprintf(names, "+0x%x", unsigned(r->addend));
    // Overwrites the terminator sprintf left and copies its own, giving for example
    // "foo+0x10@plt".
    memcpy(names, "@plt", sizeof("@plt"));
    names += sizeof("@plt");
  }
  *ret = syms;
  return n;
}
