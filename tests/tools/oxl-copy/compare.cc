/*
 * Compares two open object files property by property and collects a line of text for each
 * mismatch. compare_files drives the work: file-wide values and ELF headers first, then
 * attributes, symbols, and finally sections with their contents and relocations. It carries on
 * after a mismatch, so one run can report many. Objects in the two files are never matched by
 * pointer: symbols pair up by position, sections by name and occurrence, and references to either
 * are compared by name.
 */
#include "compare.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "oxl/elf-syms.h"
#include "oxl/elf.h"

namespace {

// Appends to the caller's vector, which it does not own.
struct differences {
  std::vector<std::string> *out;
  void add(const std::string &what) { out->push_back(what); }
  // Both values must have one arithmetic type, which is why some callers cast. A mismatch reads
  // like "file: section count 9 != 10".
  template <typename T> void check(const char *what, const std::string &where, T a, T b) {
    if (a != b) add(where + ": " + what + " " + std::to_string(a) + " != " + std::to_string(b));
  }
};

// Returns an empty list when the file has no symbols or they cannot be read. Section symbols are
// included, and callers filter them where needed.
std::vector<oxl_symbol *> symbols_of(oxl *abfd) {
  std::vector<oxl_symbol *> syms;
  if (!(abfd->flags & HAS_SYMBOLS)) return syms;
  long size = oxl_get_symtab_upper_bound(abfd);
  if (size <= 0) return syms;
  syms.resize(size_t(size) / sizeof(oxl_symbol *) + 1);
  long n = oxl_canonicalize_symtab(abfd, syms.data());
  // Cuts the list from its upper-bound size to the number of symbols really delivered, dropping
  // the unused slots.
  syms.resize(n < 0 ? 0 : size_t(n));
  return syms;
}

// Sections by name, and by occurrence for names used more than once.
std::map<std::string, oxl_section *> sections_of(oxl *abfd) {
  // Two sections named .text get the keys ".text#0" and ".text#1", so repeated names pair up in
  // file order.
  std::map<std::string, oxl_section *> out;
  std::map<std::string, int> seen;
  for (oxl_section *s = abfd->sections; s; s = s->next)
    out[std::string(s->name) + "#" + std::to_string(seen[s->name]++)] = s;
  return out;
}

// Joins the member names in link order, so a different order also counts as a difference. The
// links form a ring: the walk ends on returning to the first member or on a null link, and the
// step limit ends it if a ring never leads back to the first.
std::string group_members(oxl_section *sec) {
  std::string names;
  elf_section_data *d = elf_section_data_of(sec);
  oxl_section *first = d->next_in_group;
  unsigned int steps = 0;
  for (oxl_section *s = first; s && steps < 100000; steps++) {
    names += std::string(s->name) + " ";
    s = elf_section_data_of(s)->next_in_group;
    if (s == first) break;
  }
  return names;
}

std::string contents_of(oxl *abfd, oxl_section *s) {
  if (!(s->flags & SEC_HAS_CONTENTS) || s->size == 0) return {};
  std::string bytes(s->size, '\0');
  if (!oxl_get_section_contents(abfd, s, bytes.data(), 0, s->size)) return "(unreadable)";
  return bytes;
}

// A section symbol is identified by its section's name, so it matches its counterpart whatever its
// own name holds.
std::string symbol_name(const oxl_symbol *sym) {
  if (!sym) return "(none)";
  if (sym->flags & SYM_SECTION_SYM) return std::string("section ") + (sym->section ? sym->section->name : "?");
  return sym->name ? sym->name : "(null)";
}

// Each file's relocations are read against that file's own full symbol table, then compared
// pairwise in order. When the counts differ, that is reported and only the common leading part is
// compared.
void compare_relocs(differences &d, const std::string &where, oxl *a, oxl_section *sa, oxl_symbol **syma, oxl *b,
                    oxl_section *sb, oxl_symbol **symb) {
  // Gives 0 for a section without relocations and a negative count on failure; the comparing loop
  // then has nothing to visit.
  auto read = [](oxl *abfd, oxl_section *s, oxl_symbol **syms, std::vector<oxl_reloc_entry *> &rels) {
    if (!(s->flags & SEC_RELOC)) return 0L;
    long size = oxl_get_reloc_upper_bound(abfd, s);
    if (size < 0) return -1L;
    rels.resize(size_t(size) / sizeof(oxl_reloc_entry *) + 1);
    return oxl_canonicalize_reloc(abfd, s, rels.data(), syms);
  };
  std::vector<oxl_reloc_entry *> ra, rb;
  long na = read(a, sa, syma, ra), nb = read(b, sb, symb, rb);
  d.check("relocation count", where, na, nb);
  for (long i = 0; i < na && i < nb; i++) {
    const oxl_reloc_entry *x = ra[size_t(i)], *y = rb[size_t(i)];
    std::string at = where + " relocation " + std::to_string(i);
    d.check("address", at, uint64_t(x->address), uint64_t(y->address));
    d.check("addend", at, uint64_t(x->addend), uint64_t(y->addend));
    // A relocation without a howto takes the value ~0u, so one missing on a single side shows up
    // as a type mismatch.
    d.check("type", at, x->howto ? x->howto->type : ~0u, y->howto ? y->howto->type : ~0u);
    std::string xs = symbol_name(x->sym_ptr_ptr ? *x->sym_ptr_ptr : nullptr);
    std::string ys = symbol_name(y->sym_ptr_ptr ? *y->sym_ptr_ptr : nullptr);
    if (xs != ys) d.add(at + ": symbol " + xs + " != " + ys);
  }
}

// Reads ELF private data, so both files must be ELF; compare_files calls it only then.
void compare_attributes(differences &d, oxl *a, oxl *b) {
  elf_file_data *ta = elf_tdata(a), *tb = elf_tdata(b);
  for (int v = 0; v < 2; v++) {
    // Starts at 4 because tags 1 to 3 mark file, section and symbol scope in the attribute format
    // and are not attributes themselves.
    for (int tag = 4; tag < NUM_KNOWN_OBJ_ATTRIBUTES; tag++) {
      const obj_attribute &x = ta->known_attributes[v][tag], &y = tb->known_attributes[v][tag];
      std::string at = "attribute " + std::to_string(v) + "/" + std::to_string(tag);
      d.check("type", at, x.type, y.type);
      d.check("value", at, x.i, y.i);
      // A null string and an empty one count as equal, and building std::string from null is
      // avoided.
      if (std::string(x.s ? x.s : "") != std::string(y.s ? y.s : "")) d.add(at + ": string differs");
    }
    obj_attribute_list *x = ta->other_attributes[v], *y = tb->other_attributes[v];
    // Only the tags of these further attributes are compared, not their values. If either pointer
    // is left over after the walk, the lists had different lengths.
    for (; x && y; x = x->next, y = y->next) d.check("other attribute tag", "attributes", x->tag, y->tag);
    if (x || y) d.add("attributes: other attribute lists differ in length");
  }
}

} // namespace

// The result is simply whether out is empty, so the caller must pass an empty vector; entries left
// from an earlier comparison would make it false.
bool compare_files(oxl *a, oxl *b, std::vector<std::string> *out) {
  differences d{out};
  d.check("format", "file", int(a->format), int(b->format));
  if (std::string(a->target->name) != b->target->name) d.add("file: vector differs");
  // An empty symbol table is not written again.
  uint32_t flags_a = a->flags, flags_b = b->flags;
  // A bound of at most one pointer leaves room for no more than the list's terminator. The flag is
  // then cleared on both sides, so that a copy lacking it does not count as different.
  if (a->symbol_count == 0 && oxl_get_symtab_upper_bound(a) <= long(sizeof(oxl_symbol *))) {
    flags_a &= ~HAS_SYMBOLS;
    flags_b &= ~HAS_SYMBOLS;
  }
  d.check("flags", "file", flags_a, flags_b);
  d.check("start address", "file", a->start_address, b->start_address);
  d.check("architecture", "file", oxl_get_arch(a), oxl_get_arch(b));
  d.check("machine", "file", oxl_get_mach(a), oxl_get_mach(b));
  d.check("section count", "file", a->section_count, b->section_count);
  // The ELF-only checks cast to ELF structures, so both files must have that flavour.
  const bool elf = a->target->flavour == oxl_target_elf_flavour && b->target->flavour == oxl_target_elf_flavour;
  const bool exec = (a->flags & (EXECUTABLE | DYNAMIC)) != 0;
  if (elf) {
    const elf_internal_ehdr *x = elf_elfheader(a), *y = elf_elfheader(b);
    d.check("e_type", "header", x->e_type, y->e_type);
    d.check("e_machine", "header", x->e_machine, y->e_machine);
    d.check("e_flags", "header", x->e_flags, y->e_flags);
    d.check("e_entry", "header", x->e_entry, y->e_entry);
    d.check("OS ABI", "header", x->e_ident[EI_OSABI], y->e_ident[EI_OSABI]);
    d.check("e_phnum", "header", x->e_phnum, y->e_phnum);
    const elf_internal_phdr *pa = elf_tdata(a)->program_headers, *pb = elf_tdata(b)->program_headers;
    // Stops at the shorter table; a difference in length has already been reported through
    // e_phnum.
    for (unsigned int i = 0; pa && pb && i < x->e_phnum && i < y->e_phnum; i++) {
      std::string at = "program header " + std::to_string(i);
      d.check("p_type", at, pa[i].p_type, pb[i].p_type);
      d.check("p_offset", at, pa[i].p_offset, pb[i].p_offset);
      d.check("p_vaddr", at, pa[i].p_vaddr, pb[i].p_vaddr);
      d.check("p_paddr", at, pa[i].p_paddr, pb[i].p_paddr);
      d.check("p_filesz", at, pa[i].p_filesz, pb[i].p_filesz);
      d.check("p_memsz", at, pa[i].p_memsz, pb[i].p_memsz);
      d.check("p_flags", at, pa[i].p_flags, pb[i].p_flags);
      d.check("p_align", at, pa[i].p_align, pb[i].p_align);
    }
    compare_attributes(d, a, b);
  }

  // The full lists, section symbols included, are kept for reading relocations further down, while
  // na and nb hold only the ordinary symbols.
  std::vector<oxl_symbol *> sa = symbols_of(a), sb = symbols_of(b);
  std::vector<oxl_symbol *> na, nb;
  for (oxl_symbol *s : sa)
    if (!(s->flags & SYM_SECTION_SYM)) na.push_back(s);
  for (oxl_symbol *s : sb)
    if (!(s->flags & SYM_SECTION_SYM)) nb.push_back(s);
  d.check("symbol count", "symbols", na.size(), nb.size());
  // Pairs symbols by position, so one symbol lost in the middle shifts the rest and can produce a
  // run of name differences after it.
  for (size_t i = 0; i < na.size() && i < nb.size(); i++) {
    oxl_symbol *x = na[i], *y = nb[i];
    std::string at = "symbol " + symbol_name(x);
    if (symbol_name(x) != symbol_name(y)) d.add(at + ": name " + symbol_name(y));
    d.check("value", at, x->value, y->value);
    d.check("flags", at, x->flags, y->flags);
    std::string xs = x->section ? x->section->name : "", ys = y->section ? y->section->name : "";
    if (xs != ys) d.add(at + ": section " + xs + " != " + ys);
    if (elf) {
      const elf_internal_sym &ex = reinterpret_cast<elf_symbol *>(x)->internal_elf_sym;
      const elf_internal_sym &ey = reinterpret_cast<elf_symbol *>(y)->internal_elf_sym;
      d.check("st_info", at, ex.st_info, ey.st_info);
      d.check("st_other", at, ex.st_other, ey.st_other);
      d.check("st_size", at, ex.st_size, ey.st_size);
    }
  }
  // Every section symbol of the input has one in the output.
  std::map<std::string, int> section_syms;
  for (oxl_symbol *s : sb)
    if (s->flags & SYM_SECTION_SYM) section_syms[symbol_name(s)]++;
  // Checked in one direction only: extra section symbols in b are accepted.
  for (oxl_symbol *s : sa)
    if ((s->flags & SYM_SECTION_SYM) && !section_syms.count(symbol_name(s))) d.add(symbol_name(s) + ": missing");

  std::map<std::string, oxl_section *> xa = sections_of(a), xb = sections_of(b);
  // Walks the sections of a. One that exists only in b has no line of its own, but shows as a
  // differing section count or as another section missing.
  for (auto &[key, s] : xa) {
    auto it = xb.find(key);
    if (it == xb.end()) {
      d.add("section " + key + ": missing");
      continue;
    }
    oxl_section *t = it->second;
    std::string at = "section " + key;
    d.check("flags", at, s->flags, t->flags);
    d.check("vma", at, s->vma, t->vma);
    d.check("lma", at, s->lma, t->lma);
    d.check("size", at, s->size, t->size);
    d.check("alignment", at, s->alignment_power, t->alignment_power);
    d.check("entry size", at, s->entry_size, t->entry_size);
    if (exec && (s->flags & SEC_ALLOC)) d.check("file position", at, s->file_position, t->file_position);
    if (elf) {
      elf_section_data *da = elf_section_data_of(s), *db = elf_section_data_of(t);
      d.check("ELF type", at, da->this_hdr.sh_type, db->this_hdr.sh_type);
      d.check("ELF flags", at, da->this_hdr.sh_flags, db->this_hdr.sh_flags);
      std::string la = da->linked_to ? da->linked_to->name : "", lb = db->linked_to ? db->linked_to->name : "";
      if (la != lb) d.add(at + ": linked to " + la + " != " + lb);
      // The group name is left out for the group section itself and compared only for other
      // sections.
      std::string ga = da->group.name && !(s->flags & SEC_GROUP) ? da->group.name : "";
      std::string gb = db->group.name && !(t->flags & SEC_GROUP) ? db->group.name : "";
      if (ga != gb) d.add(at + ": group " + ga + " != " + gb);
      if (s->flags & SEC_GROUP) {
        if (group_members(s) != group_members(t)) d.add(at + ": group members differ");
        // Group contents are section header indexes, which may change when sections are
        // renumbered, so the member names stand in for the byte comparison. The relocation check
        // is skipped too.
        continue;
      }
    }
    if (contents_of(a, s) != contents_of(b, t)) d.add(at + ": contents differ");
    compare_relocs(d, at, a, s, sa.data(), b, t, sb.data());
  }
  return out->empty();
}
