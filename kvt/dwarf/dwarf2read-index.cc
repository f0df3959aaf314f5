// The index section: a prebuilt list of a file's units, the code ranges of
// each and a hash table from every global and static name to the units that
// define it.  With a usable index no partial symbols are built; the quick
// lookups below expand units straight from it.  The same lookups serve files
// read at once (read-now), whose units are all expanded at load.
#include "kvt/dwarf/dwarf2read-internal.h"

#include <cstring>

#include "libmerrow/filenames.h"
#include "libmerrow/objalloc.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/format.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"

namespace {

// What the index path keeps of one unit (on the object file's pool).
struct dwarf2_per_cu_quick_data {
  // The unit's own name (DW_AT_name) and the full names of the files of its
  // line program; null until the line header was looked for.
  const char *unit_name;
  // Both arrays have num_file_names elements and share their indexes.
  const char **file_names;
  unsigned int num_file_names;
  // Resolved paths of the file names, made on first need.
  const char **full_names;
  // Null until the unit is expanded, and still null afterwards if it gave no symtab, so readin is
  // the flag to test.
  struct symtab *symtab;
  // Scratch for dw2_expand_symtabs_matching, which sets it afresh for every unit at the start of
  // each call.
  unsigned int mark : 1;
  // Set before the line header is read, so it means "tried", not "succeeded".
  unsigned int read_lines : 1;
  // Expanded (a unit may give no symtab at all).
  unsigned int readin : 1;
};

// The header and the areas of a loaded index, checked at load.
struct mapped_index {
  // The pointers lead into the section's own buffer, which must therefore stay loaded as long as
  // this record is used.
  uint64_t total_size;
  const uint8_t *address_table;
  size_t address_table_size;
  const uint8_t *symbol_table;
  // Zero or a power of two, which check_index makes sure of and the probe mask relies on.
  uint32_t symbol_table_slots;
  const uint8_t *constant_pool;
  size_t constant_pool_size;
};

// Reads byte by byte, so the pointer needs no alignment and the host's byte order does not matter.
uint32_t get_u32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t get_u64(const uint8_t *p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }

dwarf2_per_cu_quick_data *quick_of(dwarf2_per_cu_data *per_cu) {
  return static_cast<dwarf2_per_cu_quick_data *>(per_cu->v.quick);
}

// Zeroed, which is the state of a unit not yet expanded and with no file names looked for.
dwarf2_per_cu_quick_data *new_quick(objfile *objfile) {
  void *p = objfile_pool_alloc(objfile, sizeof(dwarf2_per_cu_quick_data));
  memset(p, 0, sizeof(dwarf2_per_cu_quick_data));
  return static_cast<dwarf2_per_cu_quick_data *>(p);
}

int total_units(void) { return dwarf2_per_objfile->n_comp_units + dwarf2_per_objfile->n_type_comp_units; }

// Maps a unit number of the index to its record: compilation units first, then type units. With 3
// compilation units, number 4 is type unit 1. The number is not checked here; check_index has
// already bounded those that come from the index.
dwarf2_per_cu_data *dw2_get_cu(int index) {
  if (index >= dwarf2_per_objfile->n_comp_units)
    return dwarf2_per_objfile->type_comp_units[index - dwarf2_per_objfile->n_comp_units];
  return dwarf2_per_objfile->all_comp_units[index];
}

// Null for a read-now file, which has quick records but no name table, so callers test for it.
mapped_index *index_of(void) { return static_cast<mapped_index *>(dwarf2_per_objfile->index_table); }

// Makes dwarf2_per_objfile that of the given object file. The unit and index helpers read this
// global, so a quick function has to call this before using them.
void dw2_setup(objfile *objfile) {
  dwarf2_has_info(objfile);
  if (dwarf2_per_objfile == nullptr)
    internal_error(__FILE__, __LINE__, _("%s"), "dwarf2_per_objfile");
}

} // namespace

// ---------------------------------------------------------------- the hash

uint32_t mapped_index_string_hash(const char *str) {
  // Unsigned arithmetic that wraps at 32 bits: "a" (97) gives 97 - 113 = -16, which is 0xfffffff0.
  // Saved index files were laid out with this hash, so changing it would make their names
  // unfindable.
  uint32_t r = 0;
  // Read as unsigned char so that bytes above 0x7f hash alike whether or not plain char is signed.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p != 0; ++p)
    r = r * 67 + *p - 113;
  return r;
}

namespace {

// The unit vector of NAME, or null.  Probing is bounded by the slot count,
// so a table without an empty slot still ends a failed search.
const uint8_t *find_slot_in_mapped_hash(const mapped_index *index, const char *name) {
  uint32_t slots = index->symbol_table_slots;
  // Without slots the mask below would be all ones and the first probe would read outside the
  // table.
  if (slots == 0)
    return nullptr;
  uint32_t hash = mapped_index_string_hash(name);
  uint32_t mask = slots - 1;
  uint32_t slot = hash & mask;
  // The odd step and the power-of-two slot count make these probes visit each slot once. The
  // sequence must be the one index_name_table::find_slot used to place the names.
  uint32_t step = ((hash * 17) & mask) | 1;
  for (uint32_t n = 0; n < slots; n++) {
    const uint8_t *entry = index->symbol_table + size_t(slot) * 8;
    uint32_t name_offset = get_u32(entry), vec_offset = get_u32(entry + 4);
    // Both words have to be zero for an empty slot, as a vector offset of 0 on its own is valid:
    // the writer puts its first vector there.
    if (name_offset == 0 && vec_offset == 0)
      return nullptr;
    // strcmp needs no length here because check_index found a terminating null inside the pool for
    // each name.
    if (strcmp(name, reinterpret_cast<const char *>(index->constant_pool + name_offset)) == 0)
      return index->constant_pool + vec_offset;
    slot = (slot + step) & mask;
  }
  return nullptr;
}

// Calls FN with the name and the unit vector of every named slot, in slot
// order.
template <typename F> void for_each_named_slot(const mapped_index *index, F fn) {
  for (uint32_t slot = 0; slot < index->symbol_table_slots; slot++) {
    const uint8_t *entry = index->symbol_table + size_t(slot) * 8;
    uint32_t name_offset = get_u32(entry), vec_offset = get_u32(entry + 4);
    if (name_offset == 0 && vec_offset == 0)
      continue;
    // Lets the user interrupt a walk over a large table.
    QUIT;
    fn(reinterpret_cast<const char *>(index->constant_pool + name_offset), index->constant_pool + vec_offset);
  }
}

// ---------------------------------------------------------------- loading

// Why an index is not used, or null when it is sound.  Checks everything
// that later lookups take on trust: areas, entry sizes, unit extents and
// numbers, pool offsets and the strings there.
const char *check_index(const uint8_t *buf, size_t size, const dwarf2_section_info &info,
                        const dwarf2_section_info &types) {
  // The six header words must be present before they are read. The caller has already judged the
  // version in the first one.
  if (size < 24)
    return "too short";
  uint32_t w[6];
  for (int i = 0; i < 6; i++)
    w[i] = get_u32(buf + 4 * i);
  if (w[1] < 24)
    return "bad header";
  // Ascending starts keep the subtractions below from wrapping, and together with the next test
  // they put every area inside the section.
  for (int i = 1; i < 5; i++)
    if (w[i] > w[i + 1])
      return "areas out of order";
  if (w[5] > size)
    return "area past the end";
  if ((w[2] - w[1]) % 16 != 0 || (w[3] - w[2]) % 24 != 0 || (w[4] - w[3]) % 20 != 0 ||
      (w[5] - w[4]) % 8 != 0)
    return "bad entry size";
  uint64_t n_units = (w[2] - w[1]) / 16, n_types = (w[3] - w[2]) / 24;
  uint64_t slots = (w[5] - w[4]) / 8;
  // A power of two shares no bits with the number below it: 8 & 7 is 0, but 12 & 11 is 8. Zero
  // slots pass too, and lookups deal with that case themselves.
  if ((slots & (slots - 1)) != 0)
    return "slot count not a power of 2";
  uint64_t total = n_units + n_types;
  // Units: in section order, inside ".debug_info", not overlapping.
  uint64_t next_free = 0;
  for (uint64_t i = 0; i < n_units; i++) {
    const uint8_t *e = buf + w[1] + 16 * i;
    uint64_t offset = get_u64(e), length = get_u64(e + 8);
    // The offset is compared with the section size first, so that the subtraction in the last test
    // cannot wrap.
    if (offset < next_free || length < 11 || offset > info.size || length > info.size - offset)
      return "bad unit entry";
    next_free = offset + length;
  }
  for (uint64_t i = 0; i < n_types; i++) {
    const uint8_t *e = buf + w[2] + 24 * i;
    uint64_t offset = get_u64(e), type_offset = get_u64(e + 8);
    // The type offset is later narrowed to 32 bits, so a larger one is refused here.
    if (types.asection == nullptr || offset >= types.size || type_offset > 0xffffffffu)
      return "bad type unit entry";
  }
  for (uint64_t i = 0; i < (w[4] - w[3]) / 20; i++) {
    const uint8_t *e = buf + w[3] + 20 * i;
    uint64_t low = get_u64(e), high = get_u64(e + 8);
    // The high end is exclusive and may be exactly 0x100000000. Requiring low < high also lets the
    // address map use high - 1 as an inclusive end.
    if (low >= high || high > 0x100000000ull || get_u32(e + 16) >= total)
      return "bad address entry";
  }
  const uint8_t *pool = buf + w[5];
  size_t pool_size = size - w[5];
  for (uint64_t i = 0; i < slots; i++) {
    const uint8_t *e = buf + w[4] + 8 * i;
    uint32_t name = get_u32(e), vec = get_u32(e + 4);
    if (name == 0 && vec == 0)
      continue;
    // A name must start inside the pool and end there as well, or strcmp would run past the
    // section.
    if (name >= pool_size || memchr(pool + name, 0, pool_size - name) == nullptr)
      return "bad name offset";
    if (vec > pool_size || pool_size - vec < 4)
      return "bad unit vector";
    uint32_t count = get_u32(pool + vec);
    // Dividing the space left avoids the overflow that multiplying the count could cause. In a
    // 20-byte pool a vector at offset 8 has 8 bytes after its count, so it can list 2 units at
    // most. An empty vector is refused because dw2_find_symbol_file reads the first unit without
    // looking at the count.
    if (count == 0 || count > (pool_size - vec - 4) / 4)
      return "bad unit vector";
    // dw2_get_cu indexes its arrays with these numbers unchecked, so each one must name a unit in
    // the lists.
    for (uint32_t j = 0; j < count; j++)
      if (get_u32(pool + vec + 4 + 4 * j) >= total)
        return "bad unit number";
  }
  return nullptr;
}

// Makes the unit list, the type units and the address map from a checked
// index.
void create_units_from_index(objfile *objfile, const uint8_t *buf, size_t size) {
  // Runs only after check_index has accepted the buffer; sizes, offsets and unit numbers are used
  // here without further tests.
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  uint32_t w[6];
  for (int i = 0; i < 6; i++)
    w[i] = get_u32(buf + 4 * i);
  auto *index = static_cast<mapped_index *>(objfile_pool_alloc(objfile, sizeof(mapped_index)));
  index->total_size = size;
  index->address_table = buf + w[3];
  index->address_table_size = w[4] - w[3];
  index->symbol_table = buf + w[4];
  index->symbol_table_slots = (w[5] - w[4]) / 8;
  index->constant_pool = buf + w[5];
  index->constant_pool_size = size - w[5];

  int n_units = int((w[2] - w[1]) / 16);
  d->n_comp_units = n_units;
  // Room for at least one pointer, so that a list without units does not ask for zero bytes.
  d->all_comp_units = static_cast<dwarf2_per_cu_data **>(
      objfile_pool_alloc(objfile, sizeof(dwarf2_per_cu_data *) * size_t(n_units > 0 ? n_units : 1)));
  for (int i = 0; i < n_units; i++) {
    const uint8_t *e = buf + w[1] + 16 * size_t(i);
    auto *per_cu = static_cast<dwarf2_per_cu_data *>(objfile_pool_alloc(objfile, sizeof(dwarf2_per_cu_data)));
    // The pool memory is cleared by hand, so every field not set below starts as zero.
    memset(per_cu, 0, sizeof *per_cu);
    per_cu->offset = unsigned(get_u64(e));
    per_cu->length = unsigned(get_u64(e + 8));
    per_cu->objfile = objfile;
    per_cu->v.quick = new_quick(objfile);
    dwarf2_register_unit(per_cu);
    d->all_comp_units[i] = per_cu;
  }

  int n_types = int((w[3] - w[2]) / 24);
  d->n_type_comp_units = n_types;
  d->type_comp_units = static_cast<dwarf2_per_cu_data **>(
      objfile_pool_alloc(objfile, sizeof(dwarf2_per_cu_data *) * size_t(n_types > 0 ? n_types : 1)));
  if (n_types > 0) {
    auto *table = new std::unordered_map<uint64_t, signatured_type *>;
    auto *order = new std::vector<signatured_type *>;
    for (int i = 0; i < n_types; i++) {
      const uint8_t *e = buf + w[2] + 24 * size_t(i);
      auto *sig = static_cast<signatured_type *>(objfile_pool_alloc(objfile, sizeof(signatured_type)));
      memset(sig, 0, sizeof *sig);
      sig->offset = unsigned(get_u64(e));
      sig->type_offset = unsigned(get_u64(e + 8));
      sig->signature = get_u64(e + 16);
      sig->per_cu.offset = sig->offset;
      sig->per_cu.objfile = objfile;
      sig->per_cu.from_debug_types = 1;
      sig->per_cu.v.quick = new_quick(objfile);
      dwarf2_register_unit(&sig->per_cu);
      // A signature listed twice keeps its first unit.
      if (table->insert({sig->signature, sig}).second)
        order->push_back(sig);
      // A repeated signature still gets its place here, since unit numbers count positions in the
      // index's list.
      d->type_comp_units[i] = &sig->per_cu;
    }
    d->signatured_types = table;
    d->signatured_order = order;
  }

  // The map is built in a pool of its own and then copied in fixed form to the object file's
  // obstack. The cleanup frees the pool, on an error too.
  objalloc *pool = objalloc_create();
  if (pool == nullptr)
    xmalloc_failed(sizeof(objalloc *));
  cleanup *back_to = make_cleanup([](void *p) { objalloc_free(static_cast<objalloc *>(p)); }, pool);
  addrmap *map = addrmap_create_mutable(pool);
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  for (size_t off = 0; off < index->address_table_size; off += 20) {
    const uint8_t *e = index->address_table + off;
    CORE_ADDR low = CORE_ADDR(get_u64(e)), high = CORE_ADDR(get_u64(e + 8));
    // Relocates the range and makes its end inclusive: 0x10 to 0x20 with a base of 0x400000
    // becomes 0x400010 to 0x40001f.
    addrmap_set_empty(map, low + baseaddr, high + baseaddr - 1, dw2_get_cu(int(get_u32(e + 16))));
  }
  objfile->psymtabs_addrmap = addrmap_create_fixed(map, objfile->objfile_obstack);
  do_cleanups(back_to);

  d->index_table = index;
  // Set last, when the units, the address map and the name table are all in place.
  d->using_index = true;
}

// False means there is no usable index, and dwarf2_initialize_objfile then builds partial symbols
// instead.
bool dwarf2_read_index(objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  dwarf2_section_info *sec = &d->kvt_index;
  if (sec->asection == nullptr || sec->size == 0 || !(sec->asection->flags & SEC_HAS_CONTENTS))
    return false;
  dwarf2_read_section(objfile, sec);
  // Four bytes are enough to read the version; check_index asks for the full header later.
  if (sec->buffer == nullptr || sec->size < 4)
    return false;
  // Older versions are not used.
  if (get_u32(sec->buffer) <= 2)
    return false;
  // check_index measures the unit entries against these two sections, so they are read before it
  // runs.
  dwarf2_read_section(objfile, &d->info);
  dwarf2_read_section(objfile, &d->types);
  const char *why = check_index(sec->buffer, sec->size, d->info, d->types);
  if (why != nullptr) {
    // A bad index is only a complaint, because the debug information itself can still be read the
    // slower way.
    complaint(&symfile_complaints, _("ignoring the index section of %s: %s"), dwarf2_objfile_name(), why);
    return false;
  }
  create_units_from_index(objfile, sec->buffer, sec->size);
  return true;
}

// Units of versions the reader does not read count as expanded, with no
// symbols and no files: nothing looks into them again.
void refuse_quick_units(void) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  auto refuse = [&](dwarf2_per_cu_data *per_cu, const dwarf2_section_info *section, size_t offset) {
    if (dwarf2_refuse_unit(per_cu, section, offset)) {
      // With both flags set, dw2_instantiate_symtab returns a null symtab at once and
      // dw2_require_line_header returns with no files.
      quick_of(per_cu)->readin = 1;
      quick_of(per_cu)->read_lines = 1;
    }
  };
  for (int i = 0; i < d->n_comp_units; i++)
    refuse(d->all_comp_units[i], &d->info, d->all_comp_units[i]->offset);
  if (d->signatured_order != nullptr)
    for (signatured_type *sig : *d->signatured_order)
      refuse(&sig->per_cu, &d->types, sig->offset);
}

} // namespace

// Returns 1 when the quick functions below will serve this object file and 0 when it got partial
// symbols.
int dwarf2_initialize_objfile(objfile *objfile) {
  dwarf2_has_info(objfile);
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  // Read-now is tested before the index, so such a file does not use one even if it has it. The
  // unit lists come first, then a quick record for each unit, which refuse_quick_units needs.
  if (objfile->flags & OBJF_READNOW) {
    d->using_index = true;
    create_all_comp_units(objfile);
    create_debug_types_hash_table(objfile);
    for (int i = 0; i < total_units(); i++)
      dw2_get_cu(i)->v.quick = new_quick(objfile);
    refuse_quick_units();
    return 1;
  }
  if (dwarf2_read_index(objfile)) {
    refuse_quick_units();
    return 1;
  }
  dwarf2_build_psymtabs(objfile);
  return 0;
}

// ---------------------------------------------------------------- quick records

symtab *dw2_quick_symtab(dwarf2_per_cu_data *per_cu) {
  return per_cu->v.quick != nullptr ? quick_of(per_cu)->symtab : nullptr;
}

// Units of a file read through partial symbols may have no quick record; they count as not read
// here.
bool dw2_quick_readin(dwarf2_per_cu_data *per_cu) {
  return per_cu->v.quick != nullptr && quick_of(per_cu)->readin;
}

// Sets the symtab and the flag together, so that a later dw2_instantiate_symtab returns this
// symtab without reading the unit again.
void dw2_quick_set_symtab(dwarf2_per_cu_data *per_cu, symtab *symtab) {
  if (per_cu->v.quick == nullptr)
    return;
  quick_of(per_cu)->symtab = symtab;
  quick_of(per_cu)->readin = 1;
}

namespace {

// Expands a unit at most once and returns its symtab, which can be null. Nothing here stores the
// symtab: it reaches the quick record through dw2_quick_set_symtab.
symtab *dw2_instantiate_symtab(objfile *objfile, dwarf2_per_cu_data *per_cu) {
  dwarf2_per_cu_quick_data *q = quick_of(per_cu);
  if (!q->readin) {
    cleanup *back_to = increment_reading_symtab();
    dw2_do_instantiate_symtab(objfile, per_cu);
    // Expanded even when the unit gave no symtab: it is not read again.
    q->readin = 1;
    do_cleanups(back_to);
  }
  return q->symtab;
}

// The unit's name and the full names of its line program's files.
void dw2_require_line_header(objfile *objfile, dwarf2_per_cu_data *per_cu) {
  dwarf2_per_cu_quick_data *q = quick_of(per_cu);
  if (q->read_lines)
    return;
  // Set before any reading, so a unit whose header fails with an error is not tried again and
  // simply shows no files.
  q->read_lines = 1;
  dwarf2_section_info *section = per_cu->from_debug_types ? &dwarf2_per_objfile->types : &dwarf2_per_objfile->info;
  dwarf2_read_section(objfile, section);
  // This record is temporary and the cleanup frees it, so whatever must last is copied to the
  // object file's obstack below.
  dwarf2_cu *cu = alloc_comp_unit(objfile);
  cleanup *back_to = make_cleanup([](void *p) { free_one_comp_unit(static_cast<dwarf2_cu *>(p)); }, cu);
  oxl_cursor hc(section->buffer, section->buffer != nullptr ? section->size : 0, abfd_big_endian(objfile->obfd));
  hc.seek(per_cu->offset);
  partial_read_comp_unit_head(&cu->header, hc, section, objfile->obfd);
  cu->header.offset = per_cu->offset;
  if (per_cu->from_debug_types) {
    // A type unit's header goes on with an 8-byte signature and a type offset of the unit's offset
    // size; both are skipped to reach the first DIE.
    hc.skip(8);
    read_offset_1(hc, cu->header.offset_size);
    if (!hc.ok())
      dwarf2_error(_("bad type unit header at 0x%x"), per_cu->offset);
  }
  cu->header.first_die_offset = unsigned(hc.pos() - per_cu->offset);
  // A record of its own: the unit's cached record (if any) is left alone.
  dwarf2_read_abbrevs(objfile->obfd, cu);
  die_reader_specs reader;
  reader.abfd = objfile->obfd;
  reader.cu = cu;
  reader.buffer = section->buffer;
  reader.size = section->size;
  // Only the unit's top DIE is read, which has the name and the line table offset. That keeps this
  // far cheaper than expanding the unit.
  oxl_cursor c = unit_cursor(&reader, hc.pos());
  int has_children;
  die_info *die = read_full_die(&reader, c, &has_children);
  if (die == nullptr) {
    do_cleanups(back_to);
    return;
  }
  prepare_one_comp_unit(cu, die);
  attribute *attr = dwarf2_attr(die, DW_AT_name, cu);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp) && attr->u.str != nullptr)
    q->unit_name = obsavestring(attr->u.str, int(strlen(attr->u.str)), objfile->objfile_obstack);
  attr = dwarf2_attr(die, DW_AT_stmt_list, cu);
  // The offset is narrowed to 32 bits in the next call, so a larger one is passed over.
  if (attr != nullptr && (attr_form_is_constant(attr) || attr_form_is_section_offset(attr)) && attr->u.unsnd <= 0xffffffffu) {
    line_header *lh = dwarf_decode_line_header(unsigned(attr->u.unsnd), objfile->obfd, cu);
    if (lh != nullptr) {
      // Joins the chain begun at back_to, so the one do_cleanups call at the end frees the line
      // header and then the unit record.
      make_cleanup([](void *p) { free_line_header(static_cast<line_header *>(p)); }, lh);
      const char *name, *comp_dir;
      std::string dir_copy;
      find_file_and_directory(die, cu, &name, &comp_dir, &dir_copy);
      unsigned n = unsigned(lh->file_names.size());
      q->file_names = static_cast<const char **>(objfile_pool_alloc(objfile, sizeof(char *) * (n ? n : 1)));
      for (unsigned i = 0; i < n; i++) {
        // File numbers in the line program start at 1, while the arrays here start at 0.
        char *full = file_full_name(int(i + 1), lh, comp_dir);
        q->file_names[i] = obsavestring(full, int(strlen(full)), objfile->objfile_obstack);
        xfree(full);
      }
      // Set after the array is filled, so an error part way leaves a count of 0 and not a
      // half-filled list.
      q->num_file_names = n;
    }
  }
  do_cleanups(back_to);
}

// The index must be below num_file_names. The result is null when the path cannot be resolved, and
// since that is not remembered, the next call tries again.
const char *dw2_require_full_path(objfile *objfile, dwarf2_per_cu_data *per_cu, unsigned index) {
  dwarf2_per_cu_quick_data *q = quick_of(per_cu);
  if (q->full_names == nullptr) {
    q->full_names = static_cast<const char **>(objfile_pool_alloc(objfile, sizeof(char *) * q->num_file_names));
    memset(q->full_names, 0, sizeof(char *) * q->num_file_names);
  }
  if (q->full_names[index] == nullptr) {
    char *path = kvt_realpath(q->file_names[index]);
    if (path != nullptr) {
      q->full_names[index] = obsavestring(path, int(strlen(path)), objfile->objfile_obstack);
      xfree(path);
    }
  }
  return q->full_names[index];
}

// Calls FN with every unit not yet expanded, in unit-number order, and its
// quick record with the files of its line program read; FN returns true to
// stop.
template <typename F> void for_each_unread_unit(objfile *objfile, F fn) {
  for (int i = 0; i < total_units(); i++) {
    dwarf2_per_cu_data *per_cu = dw2_get_cu(i);
    // Tested as the loop reaches each unit, so one that was expanded by an earlier call of FN is
    // skipped.
    if (quick_of(per_cu)->readin)
      continue;
    dw2_require_line_header(objfile, per_cu);
    if (fn(per_cu, quick_of(per_cu)))
      return;
  }
}

void dw2_do_expand_symtabs_matching(objfile *objfile, const char *name) {
  dw2_setup(objfile);
  mapped_index *index = index_of();
  // A read-now file has no name table, and its units are expanded at load anyway.
  if (index == nullptr)
    return;
  const uint8_t *vec = find_slot_in_mapped_hash(index, name);
  if (vec == nullptr)
    return;
  // The first word of the vector is the count and the unit numbers follow. Units already expanded
  // cost nothing more.
  uint32_t count = get_u32(vec);
  for (uint32_t i = 0; i < count; i++)
    dw2_instantiate_symtab(objfile, dw2_get_cu(int(get_u32(vec + 4 + 4 * i))));
}

// ---------------------------------------------------------------- the quick table

int dw2_has_symbols(objfile *) { return 1; }

// Takes the last compilation unit and leaves type units out. The result is null when there is none
// or when that unit gave no symtab.
symtab *dw2_find_last_source_symtab(objfile *objfile) {
  dw2_setup(objfile);
  int n = dwarf2_per_objfile->n_comp_units;
  if (n == 0)
    return nullptr;
  return dw2_instantiate_symtab(objfile, dw2_get_cu(n - 1));
}

void dw2_forget_cached_source_info(objfile *objfile) {
  dw2_setup(objfile);
  for (int i = 0; i < total_units(); i++) {
    dwarf2_per_cu_quick_data *q = quick_of(dw2_get_cu(i));
    if (q->full_names == nullptr)
      continue;
    // The array itself is kept for reuse; only the entries are cleared, so that
    // dw2_require_full_path resolves the names afresh.
    for (unsigned j = 0; j < q->num_file_names; j++)
      q->full_names[j] = nullptr;
  }
}

// Expands the unit that names NAME and answers 1 with no symtab: the caller
// then finds the file's own symtab (an include file's, say) among the full
// ones.
int dw2_lookup_symtab(objfile *objfile, const char *name, const char *full_path, const char *real_path,
                      symtab **result) {
  dw2_setup(objfile);
  auto same_real_path = [&](const char *fp) {
    char *rp = kvt_realpath(fp);
    bool same = rp != nullptr && filename_cmp(real_path, rp) == 0;
    xfree(rp);
    return same;
  };
  // A name without a directory may also match on the last path component, but only as a fallback.
  // For "foo.c", a unit listing "/src/foo.c" becomes the candidate, and a later unit listing
  // exactly "foo.c" still wins.
  bool base_only = lbasename(name) == name;
  dwarf2_per_cu_data *found = nullptr, *candidate = nullptr;
  for_each_unread_unit(objfile, [&](dwarf2_per_cu_data *per_cu, dwarf2_per_cu_quick_data *q) {
    for (unsigned j = 0; j < q->num_file_names && found == nullptr; j++) {
      const char *this_name = q->file_names[j];
      if (filename_cmp(name, this_name) == 0) {
        found = per_cu;
        break;
      }
      if (base_only && candidate == nullptr && filename_cmp(lbasename(this_name), name) == 0)
        candidate = per_cu;
      // Resolving a path goes to the file system, so it is skipped when the caller gave no path to
      // compare with.
      if (full_path == nullptr && real_path == nullptr)
        continue;
      const char *fp = dw2_require_full_path(objfile, per_cu, j);
      if (fp != nullptr && ((full_path != nullptr && filename_cmp(full_path, fp) == 0) ||
                            (real_path != nullptr && same_real_path(fp))))
        found = per_cu;
    }
    return found != nullptr;
  });
  if (found == nullptr)
    found = candidate;
  if (found == nullptr)
    return 0;
  dw2_instantiate_symtab(objfile, found);
  *result = nullptr;
  return 1;
}

// Finds nothing itself: dw2_pre_expand_symtabs_matching has the units expanded, and the symbol is
// then looked up in their full symtabs.
symtab *dw2_lookup_symbol(objfile *, int, const char *, domain_enum) { return nullptr; }

// The block kind and the domain are ignored because the index records only names and units, so it
// may expand more units than the lookup needs.
void dw2_pre_expand_symtabs_matching(objfile *objfile, int, const char *name, domain_enum) {
  dw2_do_expand_symtabs_matching(objfile, name);
}

void dw2_print_stats(objfile *objfile) {
  dw2_setup(objfile);
  int count = 0;
  for (int i = 0; i < total_units(); i++)
    if (!quick_of(dw2_get_cu(i))->readin)
      count++;
  printf_filtered(_("  Number of unread CUs: %d\n"), count);
}

void dw2_dump(objfile *) {}

void dw2_relocate(objfile *, CORE_ADDR *, CORE_ADDR *) {}

void dw2_expand_symtabs_for_function(objfile *objfile, const char *func_name) {
  dw2_do_expand_symtabs_matching(objfile, func_name);
}

// Units already expanded return at once, so calling this again is cheap.
void dw2_expand_all_symtabs(objfile *objfile) {
  dw2_setup(objfile);
  for (int i = 0; i < total_units(); i++)
    dw2_instantiate_symtab(objfile, dw2_get_cu(i));
}

void dw2_expand_symtabs_with_filename(objfile *objfile, const char *filename) {
  dw2_setup(objfile);
  for_each_unread_unit(objfile, [&](dwarf2_per_cu_data *per_cu, dwarf2_per_cu_quick_data *q) {
    for (unsigned j = 0; j < q->num_file_names; j++)
      if (strcmp(q->file_names[j], filename) == 0) {
        // One match is enough for this unit, but the walk goes on, since several units can list
        // the same file.
        dw2_instantiate_symtab(objfile, per_cu);
        break;
      }
    return false;
  });
}

// The file of the unit that defines NAME: the unit's own name (the last
// file of its line program can be a header it includes).
const char *dw2_find_symbol_file(objfile *objfile, const char *name) {
  dw2_setup(objfile);
  mapped_index *index = index_of();
  if (index == nullptr)
    return nullptr;
  const uint8_t *vec = find_slot_in_mapped_hash(index, name);
  if (vec == nullptr)
    return nullptr;
  // Of several units that define the name, the first in the vector is taken; check_index made sure
  // there is one.
  dwarf2_per_cu_data *per_cu = dw2_get_cu(int(get_u32(vec + 4)));
  dw2_require_line_header(objfile, per_cu);
  dwarf2_per_cu_quick_data *q = quick_of(per_cu);
  // Covers refused units too, which are marked as having their lines read but have no files.
  if (q->num_file_names == 0)
    return nullptr;
  return q->unit_name != nullptr ? q->unit_name : q->file_names[q->num_file_names - 1];
}

void dw2_map_matching_symbols(const char *, domain_enum, objfile *, int, map_symbol_callback, void *,
                              symbol_compare_ftype, symbol_compare_ftype) {}

// Works in two passes: the first marks the unread units that have an accepted file, the second
// goes through the names and expands the marked units that define an accepted one.
void dw2_expand_symtabs_matching(objfile *objfile, expand_file_matcher file_matcher,
                                 expand_name_matcher name_matcher, domain_enum, void *data) {
  dw2_setup(objfile);
  mapped_index *index = index_of();
  if (index == nullptr)
    return;
  for (int i = 0; i < total_units(); i++) {
    dwarf2_per_cu_data *per_cu = dw2_get_cu(i);
    dwarf2_per_cu_quick_data *q = quick_of(per_cu);
    // Cleared before the readin test, so that a mark from an earlier call does not linger on a
    // unit expanded since.
    q->mark = 0;
    if (q->readin)
      continue;
    // Without a file matcher every unread unit qualifies, and no line headers need to be read.
    if (file_matcher == nullptr) {
      q->mark = 1;
      continue;
    }
    dw2_require_line_header(objfile, per_cu);
    q = quick_of(per_cu);
    for (unsigned j = 0; j < q->num_file_names; j++)
      if (file_matcher(q->file_names[j], data)) {
        q->mark = 1;
        break;
      }
  }
  for_each_named_slot(index, [&](const char *name, const uint8_t *vec) {
    if (!name_matcher(name, data))
      return;
    uint32_t count = get_u32(vec);
    for (uint32_t k = 0; k < count; k++) {
      dwarf2_per_cu_data *per_cu = dw2_get_cu(int(get_u32(vec + 4 + 4 * k)));
      // The mark stays set after the expansion; further names of the same unit then find it
      // already read.
      if (quick_of(per_cu)->mark)
        dw2_instantiate_symtab(objfile, per_cu);
    }
  });
}

symtab *dw2_find_pc_sect_symtab(objfile *objfile, minimal_symbol *, CORE_ADDR pc, obj_section *,
                                int warn_if_readin) {
  dw2_setup(objfile);
  // The address map is made only when an index is loaded, so a file without one gives no answer
  // here.
  if (objfile->psymtabs_addrmap == nullptr)
    return nullptr;
  auto *per_cu = static_cast<dwarf2_per_cu_data *>(addrmap_find(objfile->psymtabs_addrmap, pc));
  if (per_cu == nullptr || per_cu->refused)
    return nullptr;
  // The caller expected no expanded unit to cover this address. The warning does not stop the
  // lookup, which still returns the unit's symtab.
  if (warn_if_readin && quick_of(per_cu)->readin)
    warning(_("(Internal error: pc %s in read in CU, but not in symtab.)"),
            paddress(kvtarch_addr_bit(get_objfile_arch(objfile)), pc));
  return dw2_instantiate_symtab(objfile, per_cu);
}

void dw2_map_symbol_names(objfile *objfile, symbol_name_ftype fun, void *data) {
  dw2_setup(objfile);
  mapped_index *index = index_of();
  if (index == nullptr)
    return;
  // Names arrive in hash slot order, not sorted, and those of units already expanded are included.
  for_each_named_slot(index, [&](const char *name, const uint8_t *) { fun(name, data); });
}

void dw2_map_symbol_filenames(objfile *objfile, symbol_filename_ftype fun, void *data) {
  dw2_setup(objfile);
  // Expanded units are passed over. The full path handed to FUN can be null when it could not be
  // resolved.
  for_each_unread_unit(objfile, [&](dwarf2_per_cu_data *per_cu, dwarf2_per_cu_quick_data *q) {
    for (unsigned j = 0; j < q->num_file_names; j++)
      fun(q->file_names[j], dw2_require_full_path(objfile, per_cu, j), data);
    return false;
  });
}

} // namespace

// The entries are matched to the structure's fields by position, so their order must follow its
// declaration.
const quick_symbol_functions dwarf2_kvt_index_functions = {
    dw2_has_symbols,
    dw2_find_last_source_symtab,
    dw2_forget_cached_source_info,
    dw2_lookup_symtab,
    dw2_lookup_symbol,
    dw2_pre_expand_symtabs_matching,
    dw2_print_stats,
    dw2_dump,
    dw2_relocate,
    dw2_expand_symtabs_for_function,
    dw2_expand_all_symtabs,
    dw2_expand_symtabs_with_filename,
    dw2_find_symbol_file,
    dw2_map_matching_symbols,
    dw2_expand_symtabs_matching,
    dw2_find_pc_sect_symtab,
    dw2_map_symbol_names,
    dw2_map_symbol_filenames,
};
