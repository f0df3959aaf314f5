// Full units: reading a unit's whole DIE tree, type units by signature, and
// following references from one DIE to another across units.
#include "kvt/dwarf/dwarf2read-internal.h"

#include <cstddef>
#include <cstring>

#include "kvt/complaints.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/symfile.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/ui-file.h"

namespace {

// Frees a unit record made here if reading it fails.  It touches only
// the record: an error's cleanups may have freed the object file first.
struct new_unit_guard {
  // Non-null while the record still belongs to the function that made it. Setting it to null hands
  // the record over, and the destructor then does nothing.
  dwarf2_cu *cu;
  ~new_unit_guard() {
    if (cu != nullptr) {
      // The link is cut before the free, so nothing can reach the per-unit data through this
      // record.
      cu->per_cu = nullptr;
      free_one_comp_unit(cu);
    }
  }
};

// Reads the tree that starts at section offset first_die into cu->dies. Both full-unit readers
// call it once cu->header is filled and the reader is set up. The unit must not have a DIE table
// yet.
void read_unit_dies(dwarf2_cu *cu, die_reader_specs *reader, size_t first_die) {
  // An abbreviation table loaded for the length of one read.  A cleanup:
  // an error's cleanups may free a cached unit before the stack unwinds.
  cleanup *back_to = make_cleanup([](void *) {}, nullptr);
  // A table that is already loaded stays with its owner. One loaded here is freed by back_to, on
  // success and on error alike.
  if (cu->dwarf2_abbrevs == nullptr) {
    dwarf2_read_abbrevs(reader->abfd, cu);
    make_cleanup(dwarf2_free_abbrev_table, cu);
  }
  kvt_assert(cu->die_hash == nullptr);
  // The length only suggests a starting bucket count: a length of 1200 asks for 101. The added 1
  // keeps the request above zero for very short units.
  cu->die_hash = new std::unordered_map<unsigned, die_info *>(cu->header.length / 12 + 1);
  // A read that fails leaves no half-filled table behind: the unit stays
  // cached (a partial-symbol unit, say) and may be read again.
  cleanup *half_read = make_cleanup(
      [](void *p) {
        dwarf2_cu *c = static_cast<dwarf2_cu *>(p);
        delete c->die_hash;
        c->die_hash = nullptr;
        c->dies = nullptr;
      },
      cu);
  oxl_cursor c = unit_cursor(reader, first_die);
  cu->dies = read_die_and_children(reader, c, nullptr);
  // This must come before do_cleanups(back_to). half_read was registered after back_to, so running
  // back_to first would also run it and delete the table of a good read.
  discard_cleanups(half_read);
  do_cleanups(back_to);
}

} // namespace

// Fills the cached record if per_cu has one, trusting the header already in it. Otherwise it makes
// a record, parses the header from the section and publishes the record once the tree is read.
void load_full_comp_unit(dwarf2_per_cu_data *per_cu, objfile *objfile) {
  kvt_assert(!per_cu->from_debug_types);
  dwarf2_read_section(objfile, &dwarf2_per_objfile->info);
  new_unit_guard guard{nullptr};
  dwarf2_cu *cu = per_cu->cu;
  if (cu == nullptr) {
    cu = alloc_comp_unit(objfile);
    guard.cu = cu;
    oxl_cursor c(dwarf2_per_objfile->info.buffer, dwarf2_per_objfile->info.size,
                 abfd_big_endian(objfile->obfd));
    c.seek(per_cu->offset);
    partial_read_comp_unit_head(&cu->header, c, &dwarf2_per_objfile->info, objfile->obfd);
    cu->header.offset = per_cu->offset;
    // The cursor now stands just past the header, so the difference is the header's size. A header
    // of 11 bytes at 0x100 gives 11, and the first DIE is read at 0x10b.
    cu->header.first_die_offset = unsigned(c.pos() - per_cu->offset);
  }
  die_reader_specs reader;
  cu->per_cu = per_cu;
  init_cu_die_reader(&reader, cu);
  read_unit_dies(cu, &reader, size_t(cu->header.offset) + cu->header.first_die_offset);
  // A non-null guard also tells that the record was made here. It is published only after the read
  // succeeded, so a failure leaves per_cu->cu null instead of pointing at a freed record. A cached
  // record must skip this, or it would be linked into the chain again.
  if (guard.cu != nullptr) {
    per_cu->cu = cu;
    cu->read_in_chain = dwarf2_per_objfile->read_in_chain;
    dwarf2_per_objfile->read_in_chain = per_cu;
    guard.cu = nullptr;
  }
  if (cu->dies != nullptr) {
    prepare_one_comp_unit(cu, cu->dies);
    // A producer given in a non-string form is ignored: its value is no
    // pointer.
    attribute *attr = dwarf2_attr(cu->dies, DW_AT_producer, cu);
    if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp))
      cu->producer = attr->u.str;
  }
}

// Builds the record for a type unit that has none, which the assertion demands. Unlike
// load_full_comp_unit it reads the types section and does not reuse a cached record.
void read_signatured_type(objfile *objfile, signatured_type *type_sig) {
  dwarf2_read_section(objfile, &dwarf2_per_objfile->types);
  kvt_assert(type_sig->per_cu.cu == nullptr);
  dwarf2_cu *cu = alloc_comp_unit(objfile);
  new_unit_guard guard{cu};
  const dwarf2_section_info &sec = dwarf2_per_objfile->types;
  // A section without a buffer is given size 0, so the cursor has no bytes to read whatever the
  // section's size says.
  oxl_cursor c(sec.buffer, sec.buffer != nullptr ? sec.size : 0, abfd_big_endian(objfile->obfd));
  c.seek(type_sig->offset);
  partial_read_comp_unit_head(&cu->header, c, &sec, objfile->obfd);
  cu->header.offset = type_sig->offset;
  uint64_t signature = c.u64();
  // The type offset is already known from type_sig. It is read just to move the cursor past it, so
  // that c.pos() below marks the first DIE. With 4-byte offsets the common 11 bytes grow by 8 and
  // 4 to 23.
  read_offset_1(c, cu->header.offset_size);
  if (!c.ok() || signature != type_sig->signature)
    dwarf2_error(_("bad type unit header at 0x%x"), type_sig->offset);
  cu->header.first_die_offset = unsigned(c.pos() - type_sig->offset);
  cu->per_cu = &type_sig->per_cu;
  type_sig->per_cu.offset = type_sig->offset;
  // The header's length does not count the length field itself. A length of 0x50 with a 4-byte
  // field gives a unit of 0x54 bytes.
  type_sig->per_cu.length = unsigned(cu->header.length + cu->header.initial_length_size);
  die_reader_specs reader;
  init_cu_die_reader(&reader, cu);
  read_unit_dies(cu, &reader, size_t(cu->header.offset) + cu->header.first_die_offset);
  type_sig->per_cu.cu = cu;
  if (cu->dies != nullptr)
    prepare_one_comp_unit(cu, cu->dies);
  cu->read_in_chain = dwarf2_per_objfile->read_in_chain;
  dwarf2_per_objfile->read_in_chain = &type_sig->per_cu;
  guard.cu = nullptr;
}

// Finds a type's name without loading its unit: it reads the single DIE at type_offset through a
// temporary record that is never stored in sig->per_cu.cu. The answer is kept in sig, and a null
// answer is kept too.
const char *signatured_type_name(signatured_type *sig) {
  if (sig->name_read)
    return sig->name;
  // Set before the attempt, so a unit that fails is neither read nor complained about again.
  sig->name_read = true;
  objfile *objfile = sig->per_cu.objfile;
  // A type unit that cannot be read leaves the declaration unnamed.
  kvt_exception e = kvt_catch(nullptr, mask_error, [&] {
    dwarf2_read_section(objfile, &dwarf2_per_objfile->types);
    const dwarf2_section_info &sec = dwarf2_per_objfile->types;
    dwarf2_cu *cu = alloc_comp_unit(objfile);
    make_cleanup([](void *p) { free_one_comp_unit(static_cast<dwarf2_cu *>(p)); }, cu);
    oxl_cursor c(sec.buffer, sec.buffer != nullptr ? sec.size : 0, abfd_big_endian(objfile->obfd));
    c.seek(sig->offset);
    partial_read_comp_unit_head(&cu->header, c, &sec, objfile->obfd);
    cu->header.offset = sig->offset;
    dwarf2_read_abbrevs(objfile->obfd, cu);
    // The reader is filled by hand because this temporary record has no per_cu. For the same
    // reason the name is fetched without following references: follow_die_offset asserts that
    // per_cu is set.
    die_reader_specs reader{objfile->obfd, cu, sec.buffer, sec.size};
    oxl_cursor dc = unit_cursor(&reader, size_t(sig->offset) + sig->type_offset);
    int has_children;
    die_info *die = read_full_die(&reader, dc, &has_children);
    attribute *attr = die != nullptr ? dwarf2_attr_no_follow(die, DW_AT_name, cu) : nullptr;
    // The string is copied to the object file's obstack, so the name does not depend on the
    // temporary record, which the cleanup frees.
    if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp) && attr->u.str != nullptr)
      sig->name = obsavestring(attr->u.str, int(strlen(attr->u.str)), objfile->objfile_obstack);
    do_cleanups(nullptr);
  });
  if (e.reason < 0)
    complaint(&symfile_complaints, _("type unit at 0x%x gives no name: %s"), sig->offset, e.message);
  return sig->name;
}

// Tests a half-open range in section offsets. A unit at 0x100 with length 0x50 and a 4-byte length
// field holds 0x100 to 0x153, and 0x154 is outside. The sum is done in 64 bits so that a unit near
// the 4 GiB end does not wrap.
static bool offset_in_cu_p(const comp_unit_head *h, unsigned int offset) {
  return offset >= h->offset && uint64_t(offset) < uint64_t(h->offset) + h->length + h->initial_length_size;
}

// Takes a section offset. On entry *ref_cu is the unit that makes the reference; on success it is
// the unit holding the DIE, which callers must use to read its attributes. It is also changed when
// that unit has a table but no DIE at the offset, so a null result does not mean *ref_cu is
// untouched.
die_info *follow_die_offset(unsigned int offset, dwarf2_cu **ref_cu) {
  dwarf2_cu *cu = *ref_cu;
  kvt_assert(cu->per_cu != nullptr);
  dwarf2_cu *target_cu;
  if (cu->per_cu->from_debug_types) {
    // A type unit refers only inside itself.
    if (!offset_in_cu_p(&cu->header, offset))
      return nullptr;
    target_cu = cu;
  } else if (!offset_in_cu_p(&cu->header, offset)) {
    dwarf2_per_cu_data *per_cu = dwarf2_find_containing_comp_unit(offset, cu->objfile);
    // The target is loaded when the queue call asks for it. During an expansion, the loop in
    // dw2_do_instantiate_symtab later turns queued units into symtabs.
    if (maybe_queue_comp_unit(cu, per_cu))
      load_full_comp_unit(per_cu, cu->objfile);
    target_cu = per_cu->cu;
  } else {
    target_cu = cu;
    // While partial symbols are read, a unit may be in use without its tree, so the tree is loaded
    // on demand. At other times a missing tree is an error.
    if (cu->dies == nullptr) {
      if (!dwarf2_per_objfile->reading_partial_symbols)
        dwarf2_error(_("DIE at 0x%x referenced before its unit was read"), offset);
      load_full_comp_unit(cu->per_cu, cu->objfile);
    }
  }
  if (target_cu == nullptr || target_cu->die_hash == nullptr)
    return nullptr;
  *ref_cu = target_cu;
  auto it = target_cu->die_hash->find(offset);
  return it == target_cu->die_hash->end() ? nullptr : it->second;
}

die_info *follow_die_ref(die_info *src_die, attribute *attr, dwarf2_cu **ref_cu) {
  unsigned int offset = dwarf2_get_ref_die_offset(attr);
  // Kept because follow_die_offset may change *ref_cu, and the error must name the module the
  // reference came from.
  dwarf2_cu *cu = *ref_cu;
  die_info *die = follow_die_offset(offset, ref_cu);
  if (die == nullptr)
    error(_("Dwarf Error: Cannot find DIE at 0x%x referenced from DIE at 0x%x [in module %s]"), offset,
          src_die->offset, cu->objfile->name);
  return die;
}

// Accepts an ordinary reference or a type signature, and raises an error for other forms. Like
// follow_die_ref it does not return null, and *ref_cu ends as the unit that holds the result.
die_info *follow_die_ref_or_sig(die_info *src_die, attribute *attr, dwarf2_cu **ref_cu) {
  if (is_ref_attr(attr))
    return follow_die_ref(src_die, attr, ref_cu);
  dwarf2_cu *cu = *ref_cu;
  if (attr->form != DW_FORM_sig8) {
    dump_die_for_error(src_die);
    error(_("Dwarf Error: Expected reference attribute [in module %s]"), cu->objfile->name);
  }
  signatured_type *sig_type = attr->u.signatured_type;
  if (sig_type == nullptr)
    error(_("Dwarf Error: Cannot find signatured DIE referenced from DIE at 0x%x [in module %s]"),
          src_die->offset, cu->objfile->name);
  // The second test covers a type unit that needed no queueing but has no record in memory. The
  // code below relies on both the record and its table.
  if (maybe_queue_comp_unit(cu, &sig_type->per_cu) || sig_type->per_cu.cu == nullptr)
    read_signatured_type(cu->objfile, sig_type);
  dwarf2_cu *sig_cu = sig_type->per_cu.cu;
  kvt_assert(sig_cu != nullptr && sig_cu->die_hash != nullptr);
  // type_offset counts from the start of the type unit, while the table is keyed by section
  // offset. A unit at 0x300 with type_offset 0x25 is looked up as 0x325.
  unsigned int offset = sig_type->offset + sig_type->type_offset;
  auto it = sig_cu->die_hash->find(offset);
  if (it == sig_cu->die_hash->end())
    error(_("Dwarf Error: Cannot find signatured DIE at 0x%x referenced from DIE at 0x%x [in module %s]"),
          sig_type->type_offset, src_die->offset, cu->objfile->name);
  *ref_cu = sig_cu;
  return it->second;
}

// A DIE without a location gives a null block of size 0, while a missing DIE or a location that is
// no block is an error. The bytes returned are the attribute's own, not a copy.
dwarf2_locexpr_baton dwarf2_fetch_die_location_block(unsigned int offset, dwarf2_per_cu_data *per_cu) {
  objfile *objfile = per_cu->objfile;
  // Makes this object file's data the current dwarf2_per_objfile, which the loading code below
  // uses.
  dwarf2_has_info(objfile);
  if (per_cu->cu == nullptr || per_cu->cu->dies == nullptr) {
    // load_full_comp_unit asserts that it is not given a type unit, so one that is not loaded ends
    // here.
    if (per_cu->from_debug_types)
      error(_("Dwarf Error: Cannot find DIE at 0x%x referenced in module %s"), offset, objfile->name);
    load_full_comp_unit(per_cu, objfile);
  }
  dwarf2_cu *cu = per_cu->cu;
  die_info *die = follow_die_offset(offset, &cu);
  if (die == nullptr)
    error(_("Dwarf Error: Cannot find DIE at 0x%x referenced in module %s"), offset, objfile->name);
  attribute *attr = dwarf2_attr(die, DW_AT_location, cu);
  if (attr == nullptr)
    return {nullptr, 0, per_cu};
  if (!attr_form_is_block(attr))
    error(_("Dwarf Error: DIE at 0x%x referenced in module %s is neither DW_FORM_block* nor DW_FORM_exprloc"),
          offset, objfile->name);
  // The unit comes from cu, not from the argument, since following the offset may have led to
  // another unit.
  return {attr->u.blk->data, attr->u.blk->size, cu->per_cu};
}

// ---------------------------------------------------------------- expansion

namespace {

// The symtab a unit has already (index path: its quick record's; partial
// path: its partial symtab's once read in).
bool unit_has_symtab(dwarf2_per_cu_data *per_cu) {
  if (dwarf2_per_objfile->using_index)
    return dw2_quick_readin(per_cu);
  // A unit with no partial symtab counts as done, so the expansion loop passes over it.
  return per_cu->v.psymtab == nullptr || per_cu->v.psymtab->readin;
}

// Turns a loaded tree into a symtab and records the result. The caller must have checked that
// cu->dies is not null.
void process_full_comp_unit(dwarf2_per_cu_data *per_cu) {
  dwarf2_cu *cu = per_cu->cu;
  objfile *objfile = per_cu->objfile;
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  buildsym_init();
  cleanup *back_to = make_cleanup(really_free_pendings, nullptr);
  // The unit may outlive this call, so its per-pass method lists are emptied on error as well as
  // on success.
  make_cleanup(
      [](void *p) {
        dwarf2_cu *c = static_cast<dwarf2_cu *>(p);
        if (c->method_list != nullptr)
          c->method_list->clear();
        if (c->method_definitions != nullptr)
          c->method_definitions->clear();
      },
      cu);
  cu->list_in_scope = &file_symbols;
  symtab *st = nullptr;
  if (cu->dies->tag != DW_TAG_compile_unit && cu->dies->tag != DW_TAG_type_unit) {
    // Only a unit DIE starts a symtab: this unit gives none.
    complaint(&symfile_complaints, _("unit at 0x%x does not begin with a unit DIE"), cu->header.offset);
  } else {
    // The order matters: the base address is set before the DIEs are processed, and delayed
    // physical names are computed once the whole tree has been walked.
    dwarf2_find_base_address(cu->dies, cu);
    process_die(cu->dies, cu);
    compute_delayed_physnames(cu);
    CORE_ADDR lowpc, highpc;
    dwarf2_unit_pc_bounds(cu->dies, &lowpc, &highpc, cu);
    // The bounds are unrelocated: a highpc of 0x1500 with a base of 0x400000 ends the symtab at
    // 0x401500.
    st = end_symtab(highpc + baseaddr, objfile, objfile->sect_index_text);
  }
  if (st != nullptr) {
    // A C unit keeps a language its main file's name gave it.
    enum language lang = dwarf2_cu_language(cu);
    if (!(lang == language_c && st->language != language_c))
      st->language = lang;
  }
  if (dwarf2_per_objfile->using_index)
    dw2_quick_set_symtab(per_cu, st);
  else if (per_cu->v.psymtab != nullptr) {
    // st may be null here. The unit is still marked as read in, so it is not expanded again.
    per_cu->v.psymtab->symtab = st;
    per_cu->v.psymtab->readin = 1;
  }
  do_cleanups(back_to);
}

// Steps back from the embedded per_cu member to the structure around it. It is valid only for a
// per_cu that lies inside a signatured_type.
signatured_type *type_unit_of(dwarf2_per_cu_data *per_cu) {
  return reinterpret_cast<signatured_type *>(reinterpret_cast<char *>(per_cu) - offsetof(signatured_type, per_cu));
}

void load_for_expansion(dwarf2_per_cu_data *per_cu, objfile *objfile) {
  if (!per_cu->from_debug_types) {
    if (per_cu->cu == nullptr || per_cu->cu->dies == nullptr)
      load_full_comp_unit(per_cu, objfile);
    return;
  }
  // A type unit is found again by the signature in its header.
  dwarf2_read_section(objfile, &dwarf2_per_objfile->types);
  const dwarf2_section_info &sec = dwarf2_per_objfile->types;
  oxl_cursor c(sec.buffer, sec.buffer != nullptr ? sec.size : 0, abfd_big_endian(objfile->obfd));
  c.seek(per_cu->offset);
  unsigned int initial_length_size;
  read_initial_length(c, &initial_length_size);
  unsigned int offset_size = initial_length_size == 4 ? 4 : 8;
  // Skips the version, the abbreviation offset and the address size to reach the signature. That
  // is 4+2+4+1 = 11 bytes into the unit with 4-byte offsets, and 12+2+8+1 = 23 with 8-byte ones.
  c.skip(2 + offset_size + 1);
  uint64_t signature = c.u64();
  signatured_type *sig = c.ok() ? lookup_signatured_type(signature) : nullptr;
  // Comparing addresses ensures that the signature leads back to this very unit and not to another
  // record.
  if (sig == nullptr || &sig->per_cu != per_cu)
    dwarf2_error(_("bad type unit header at 0x%x"), per_cu->offset);
  if (per_cu->cu == nullptr)
    read_signatured_type(objfile, type_unit_of(per_cu));
}

} // namespace

// Expands one unit and those its references pull in. The cleanup releases the queue if an error
// ends the loop early.
void dw2_do_instantiate_symtab(objfile *objfile, dwarf2_per_cu_data *per_cu) {
  cleanup *back_to = make_cleanup(dwarf2_release_queue, nullptr);
  queue_comp_unit(per_cu);
  load_for_expansion(per_cu, objfile);
  // Units loaded by references meanwhile join the queue and are expanded
  // in the same pass.
  while (dwarf2_per_cu_data *item = dwarf2_queue_head()) {
    if (item->cu != nullptr && item->cu->dies != nullptr && !unit_has_symtab(item))
      process_full_comp_unit(item);
    // The item stays at the head while it is processed and is removed afterwards, also when it was
    // skipped, so the loop moves on.
    dwarf2_queue_pop();
  }
  // Ageing waits until the queue is empty, because the loop still uses the cached records of
  // queued units.
  age_cached_comp_units();
  do_cleanups(back_to);
}

// A partial symtab is marked read in only after its dependencies are handled, so that flag alone
// would not stop a cycle. The depth limit does: at depth 32 dependencies are no longer followed,
// and the symtab itself is still handled.
static void psymtab_to_symtab_1(partial_symtab *pst, int depth) {
  if (pst->readin)
    return;
  // Dependencies are include files and their unit: never deep.
  if (depth < 32)
    for (int i = 0; i < pst->number_of_dependencies; i++)
      if (!pst->dependencies[i]->readin) {
        announce_psymtab_dependency(pst->dependencies[i]);
        psymtab_to_symtab_1(pst->dependencies[i], depth + 1);
      }
  dwarf2_per_cu_data *per_cu = static_cast<dwarf2_per_cu_data *>(pst->read_symtab_private);
  if (per_cu == nullptr) {
    // An include file: its unit holds its symbols.
    pst->readin = 1;
    return;
  }
  // Tested again because expanding a dependency may have read this one in as well.
  if (!pst->readin)
    dw2_do_instantiate_symtab(pst->objfile, per_cu);
}

void dwarf2_psymtab_to_symtab(partial_symtab *pst) {
  if (pst == nullptr)
    return;
  if (pst->readin) {
    warning(_("bug: psymtab for %s is already read in."), pst->filename);
    return;
  }
  if (info_verbose) {
    printf_filtered(_("Reading in symbols for %s..."), pst->filename);
    kvt_flush(kvt_stdout);
  }
  objfile *objfile = pst->objfile;
  // For a separate debug file the flag is taken from the main file. Each dwarf2_has_info call
  // switches dwarf2_per_objfile, so the value is carried across in a local.
  if (objfile->separate_debug_objfile_backlink != nullptr) {
    dwarf2_has_info(objfile->separate_debug_objfile_backlink);
    int at_zero = dwarf2_per_objfile->has_section_at_zero;
    dwarf2_has_info(objfile);
    dwarf2_per_objfile->has_section_at_zero = at_zero;
  } else
    dwarf2_has_info(objfile);
  // From here on follow_die_offset reports a unit without its tree as an error instead of loading
  // it.
  dwarf2_per_objfile->reading_partial_symbols = 0;
  psymtab_to_symtab_1(pst, 0);
  if (info_verbose)
    printf_filtered(_("done.\n"));
}
