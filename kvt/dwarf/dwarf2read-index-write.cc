// "save kvt-index DIRECTORY": writes, for every object file whose DWARF was
// read into partial symbol tables, a file holding exactly what the index
// section reader accepts.  Embedded as ".kvt_index", it lets loading skip
// the partial pass.
#include "kvt/dwarf/dwarf2read-internal.h"
#include "kvt/dwarf/dwarf2read-index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "libmerrow/filenames.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/ui-file.h"

// ---------------------------------------------------------------- the name table

index_name_table::index_name_table() : slots(1024) {}

// Double hashing over a power-of-two table, giving the slot that holds the name or the empty one
// where it would go. The loader probes with the same hash and step, so a change here must be made
// there too.
size_t index_name_table::find_slot(const char *name) const {
  uint32_t hash = mapped_index_string_hash(name);
  size_t mask = slots.size() - 1;
  size_t index = hash & mask;
  // The step is made odd so that a probe can reach every slot of a power-of-two table. With 1024
  // slots "a" hashes to 0xfffffff0, which starts at slot 1008 with step 753, and the next probe is
  // slot 737.
  size_t step = ((hash * 17) & mask) | 1;
  // The table is kept under three quarters full: an empty slot ends this.
  while (slots[index].name != nullptr && strcmp(slots[index].name, name) != 0)
    index = (index + step) & mask;
  return index;
}

// Keeps the pointer, not a copy, so the name must outlive the table.
void index_name_table::add(const char *name, uint32_t unit) {
  ++elements;
  // The count goes up on every call, repeated names included, so the table can grow early but not
  // late. 1024 slots double on the 768th call, since 4 * 768 / 3 is 1024.
  if (4 * elements / 3 >= slots.size()) {
    std::vector<entry> old(slots.size() * 2);
    // After the swap the larger empty table is in place, and it has to be, because find_slot takes
    // its mask from the current size.
    old.swap(slots);
    for (entry &e : old)
      if (e.name != nullptr)
        slots[find_slot(e.name)] = std::move(e);
  }
  entry &e = slots[find_slot(name)];
  if (e.name == nullptr)
    e.name = name;
  // Looking at the last unit is enough to avoid duplicates because callers add units in ascending
  // number order.
  if (e.units.empty() || e.units.back() != unit)
    e.units.push_back(unit);
}

namespace {

// Least significant byte first whatever the host, as get_u32 reads it: 0x01020304 becomes 04 03 02
// 01.
void put_u32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; i++)
    out.push_back(char((v >> (8 * i)) & 0xff));
}

void put_u64(std::string &out, uint64_t v) {
  put_u32(out, uint32_t(v));
  put_u32(out, uint32_t(v >> 32));
}

// Pool offsets are 32-bit words of the format.
uint32_t pool_offset(const std::string &pool) {
  // The current size is where the next item will start, so this has to be called before that item
  // is appended.
  if (pool.size() > 0xffffffffu)
    error(_("The index is too large to write"));
  return uint32_t(pool.size());
}

} // namespace

// Writing the vectors first keeps name offsets away from 0: a used entry has at least one unit, so
// the first vector takes 8 bytes or more. That leaves the pair (0, 0) free to mean an empty slot.
void index_name_table::write(std::string &table, std::string &pool) const {
  // Unit vectors first, an equal one shared; then the names, each once.
  std::map<std::vector<uint32_t>, uint32_t> vectors;
  std::vector<uint32_t> vec_offset(slots.size());
  for (size_t i = 0; i < slots.size(); i++) {
    const entry &e = slots[i];
    if (e.name == nullptr)
      continue;
    auto [it, inserted] = vectors.insert({e.units, 0});
    if (inserted) {
      it->second = pool_offset(pool);
      // A vector is its count and then its unit numbers, so units 0 and 2 take three words: 2, 0,
      // 2.
      put_u32(pool, uint32_t(e.units.size()));
      for (uint32_t u : e.units)
        put_u32(pool, u);
    }
    vec_offset[i] = it->second;
  }
  std::unordered_map<std::string_view, uint32_t> names;
  for (size_t i = 0; i < slots.size(); i++) {
    const entry &e = slots[i];
    if (e.name == nullptr) {
      // Empty slots are written as well, because a name's slot position is part of what the loader
      // computes from its hash.
      put_u32(table, 0);
      put_u32(table, 0);
      continue;
    }
    auto [it, inserted] = names.insert({std::string_view(e.name), 0});
    if (inserted) {
      it->second = pool_offset(pool);
      pool.append(e.name, strlen(e.name) + 1);
    }
    put_u32(table, it->second);
    put_u32(table, vec_offset[i]);
  }
}

namespace {

// A partial symbol, entered once as a global and once as a static.
struct seen_symbol {
  const partial_symbol *sym;
  bool is_static;
  bool operator==(const seen_symbol &o) const { return sym == o.sym && is_static == o.is_static; }
};
struct seen_symbol_hash {
  size_t operator()(const seen_symbol &s) const {
    return std::hash<const void *>()(s.sym) * 2 + (s.is_static ? 1 : 0);
  }
};
using seen_set = std::unordered_set<seen_symbol, seen_symbol_hash>;

void write_psymbols(index_name_table &table, seen_set &seen, partial_symbol **psyms, int count, uint32_t unit,
                    bool is_static) {
  for (int i = 0; i < count; i++) {
    partial_symbol *psym = psyms[i];
    if (psym->language == language_ada)
      error(_("Ada is not currently supported by the index"));
    // Partial symbols are shared between units: one of a later unit is not
    // entered again.
    if (!seen.insert({psym, is_static}).second)
      continue;
    table.add(symbol_natural_name(psym), unit);
  }
}

// A partial symtab holds only an offset and a count into the object file's two shared symbol
// arrays, one for globals and one for statics.
void write_pst_symbols(index_name_table &table, seen_set &seen, objfile *objfile, partial_symtab *pst,
                       uint32_t unit) {
  write_psymbols(table, seen, objfile->global_psymbols.list + pst->globals_offset, pst->n_global_syms, unit, false);
  write_psymbols(table, seen, objfile->static_psymbols.list + pst->statics_offset, pst->n_static_syms, unit, true);
}

} // namespace

// Builds the whole index in memory. Units are numbered by their place in the lists, compilation
// units from 0 and type units straight after, which is the numbering dw2_get_cu undoes on loading.
std::string dwarf2_index_bytes(objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  index_name_table table;
  seen_set seen;
  std::string cu_list, types_list, addr_area;
  if (objfile->sect_index_text == -1)
    internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  for (int i = 0; i < d->n_comp_units; i++) {
    dwarf2_per_cu_data *per_cu = d->all_comp_units[i];
    partial_symtab *pst = per_cu->v.psymtab;
    if (pst != nullptr) {
      write_pst_symbols(table, seen, objfile, pst, uint32_t(i));
      // An empty range is left out, since the loader rejects an index with an entry whose low end
      // is not below its high end.
      if (pst->textlow != pst->texthigh) {
        // Addresses are stored relative to the text offset, which the loader adds back. The high
        // end is exclusive.
        put_u64(addr_area, uint32_t(pst->textlow - baseaddr));
        put_u64(addr_area, uint32_t(pst->texthigh - baseaddr));
        put_u32(addr_area, uint32_t(i));
      }
    }
    // Written even for a unit without a partial symtab, because skipping one would shift the
    // numbers of all later units.
    put_u64(cu_list, per_cu->offset);
    put_u64(cu_list, per_cu->length);
  }
  if (d->signatured_order != nullptr) {
    uint32_t unit = uint32_t(d->n_comp_units);
    for (signatured_type *sig : *d->signatured_order) {
      if (sig->per_cu.v.psymtab != nullptr)
        write_pst_symbols(table, seen, objfile, sig->per_cu.v.psymtab, unit);
      put_u64(types_list, sig->offset);
      put_u64(types_list, sig->type_offset);
      put_u64(types_list, sig->signature);
      unit++;
    }
  }
  std::string symtab_area, pool;
  table.write(symtab_area, pool);
  std::string out;
  // The header is six words: the version and the starts of five areas. With two units, no type
  // units, one address range and 1024 slots the starts are 24, 56, 56, 76 and 8268.
  uint64_t at = 24;
  put_u32(out, 3);
  for (const std::string *area : {&cu_list, &types_list, &addr_area, &symtab_area}) {
    if (at > 0xffffffffu)
      error(_("The index is too large to write"));
    put_u32(out, uint32_t(at));
    at += area->size();
  }
  if (at > 0xffffffffu)
    error(_("The index is too large to write"));
  // The pool comes last and its length is not stored; the loader takes it as the rest of the
  // section.
  put_u32(out, uint32_t(at));
  kvt_assert(out.size() == 24);
  for (const std::string *area : {&cu_list, &types_list, &addr_area, &symtab_area, &pool})
    out += *area;
  return out;
}

namespace {

// Deletes the file being written unless the write finished.
struct unlink_if_set {
  std::string path;
  FILE *file = nullptr;
  ~unlink_if_set() {
    // Closed before it is deleted; both members are empty once a write has succeeded, and then
    // nothing happens here.
    if (file != nullptr)
      fclose(file);
    if (!path.empty())
      unlink(path.c_str());
  }
};

void write_psymtabs_to_index(objfile *objfile, const char *dir) {
  // With an index in use there are no partial symbols to collect names from.
  if (dwarf2_per_objfile->using_index)
    error(_("Cannot use an index to create the index"));
  if (objfile->psymtabs == nullptr)
    return;
  struct stat st;
  if (stat(objfile->name, &st) < 0)
    perror_with_name(_("Could not stat"));
  // Only the last path component is kept: "/usr/lib/libx.so" saved to "/tmp" gives
  // "/tmp/libx.so.kvt-index".
  std::string filename = std::string(dir) + "/" + lbasename(objfile->name) + ".kvt-index";
  // Everything is made before the file is opened: an error leaves none.
  std::string bytes = dwarf2_index_bytes(objfile);
  unlink_if_set guard;
  guard.file = fopen(filename.c_str(), "wb");
  if (guard.file == nullptr)
    error(_("Can't open `%s' for writing"), filename.c_str());
  // Set only after the open succeeded, so a failed open does not delete a file that was already
  // there.
  guard.path = filename;
  if (fwrite(bytes.data(), 1, bytes.size(), guard.file) != bytes.size())
    error(_("couldn't data write to file"));
  FILE *f = guard.file;
  // Cleared before fclose so that the guard cannot close the stream a second time. The result of
  // fclose matters because buffered data may only reach the disk there.
  guard.file = nullptr;
  if (fclose(f) != 0)
    error(_("couldn't data write to file"));
  // From here the file is complete and the guard must leave it in place.
  guard.path.clear();
}

void save_kvt_index_command(char *arg, int) {
  if (arg == nullptr || *arg == '\0')
    error(_("usage: save kvt-index DIRECTORY"));
  objfile *objfile;
  ALL_OBJFILES(objfile) {
    struct stat st;
    // Only object files that are real files.
    if (objfile->name == nullptr || stat(objfile->name, &st) < 0)
      continue;
    // dwarf2_has_info switches this global to the object file at hand, so the caller's value is
    // put back after each one.
    struct dwarf2_per_objfile *saved = dwarf2_per_objfile;
    bool has_dwarf = dwarf2_has_info(objfile);
    if (has_dwarf) {
      // Errors are caught per object file: one that cannot be indexed is reported and the loop
      // goes on to the next.
      kvt_exception e = kvt_catch(uiout, mask_error, [&] { write_psymtabs_to_index(objfile, arg); });
      if (e.reason < 0)
        exception_fprintf(kvt_stderr, e, _("Error while writing index for `%s': "), objfile->name);
    }
    dwarf2_per_objfile = saved;
  }
}

} // namespace

// Under the breakpoint module's "save" prefix, made before this.
void dwarf2_index_add_commands(void) {
  char *name = const_cast<char *>("save");
  cmd_list_element *save = lookup_cmd_1(&name, cmdlist, nullptr, 1);
  if (save == nullptr || save == CMD_LIST_AMBIGUOUS || save->prefixlist == nullptr)
    internal_error(__FILE__, __LINE__, _("the \"save\" prefix command is missing"));
  cmd_list_element *c = add_cmd("kvt-index", class_files, save_kvt_index_command,
                                _("Save a .kvt-index file.\nUsage: save kvt-index DIRECTORY"), save->prefixlist);
  set_cmd_completer(c, filename_completer);
}
