// Partial symbols of DWARF units: what a file offers before any unit is
// read in full.  Each unit (and each type unit) gets a partial symtab with
// the names it defines at file scope, read from as few DIEs as possible,
// and its code ranges in the object file's address map.
#include "kvt/dwarf/dwarf2read-internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "libmerrow/filenames.h"
#include "libmerrow/objalloc.h"
#include "kvt/complaints.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"

// Specification chains of partial DIEs are followed this far.
static constexpr int max_spec_chain = 16;
// Partial DIEs nested deeper than this are damage.
static constexpr int max_partial_nesting = 512;

static partial_die_info *find_partial_die(unsigned int offset, dwarf2_cu *cu);
static void fixup_partial_die(partial_die_info *pdi, dwarf2_cu *cu, int depth = 0);

// ---------------------------------------------------------------- reading

// Whether a partial DIE keeps anything of an attribute NAME.
static bool partial_die_reads(unsigned name) {
  switch (name) {
  case DW_AT_name: case DW_AT_linkage_name: case DW_AT_MIPS_linkage_name: case DW_AT_low_pc:
  case DW_AT_high_pc: case DW_AT_location: case DW_AT_external: case DW_AT_declaration:
  case DW_AT_type: case DW_AT_byte_size: case DW_AT_abstract_origin: case DW_AT_specification:
  case DW_AT_extension: case DW_AT_signature: case DW_AT_sibling: case DW_AT_calling_convention:
  case DW_AT_enum_class:
    return true;
  default:
    return false;
  }
}

// Steps over an attribute of FORM that nothing keeps, when reading it could
// neither complain nor fail but by running off the unit; the cursor moves
// (and fails) as reading would.  False leaves the attribute to be read.
static bool skip_quiet_form(oxl_cursor &c, unsigned form, const dwarf2_cu *cu) {
  auto block = [&c](uint64_t n) { c.bytes(n > c.remaining() ? c.remaining() + 1 : size_t(n)); };
  switch (form) {
  case DW_FORM_data1: case DW_FORM_flag: c.u8(); return true;
  case DW_FORM_data2: c.u16(); return true;
  case DW_FORM_data4: c.u32(); return true;
  case DW_FORM_data8: c.u64(); return true;
  case DW_FORM_flag_present: return true;
  case DW_FORM_sec_offset:
    if (cu->header.offset_size == 4)
      c.u32();
    else
      c.u64();
    return true;
  case DW_FORM_sdata: c.sleb(); return true;
  case DW_FORM_udata: c.uleb(); return true;
  case DW_FORM_string: c.c_str(); return true;
  case DW_FORM_block1: block(c.u8()); return true;
  case DW_FORM_block2: block(c.u16()); return true;
  case DW_FORM_block4: block(c.u32()); return true;
  case DW_FORM_exprloc: case DW_FORM_block: block(c.uleb()); return true;
  default:
    return false;
  }
}

// What reading a partial DIE's attributes has found besides the record.
struct partial_pc_seen {
  bool low = false, high = false, high_is_offset = false;
};

// Gives PDI the name NAME of its DW_AT_name.
static void set_partial_name(partial_die_info *pdi, const char *name, dwarf2_cu *cu) {
  switch (pdi->tag) {
  case DW_TAG_compile_unit:
  case DW_TAG_type_unit:
  case DW_TAG_enumeration_type:
  case DW_TAG_enumerator:
    pdi->name = name;
    break;
  default:
    pdi->name = dwarf2_canonicalize_name(name, cu, cu->objfile);
    break;
  }
}

// Keeps what PDI (which starts at START) needs of ATTR.
static void take_partial_attribute(partial_die_info *pdi, const attribute &attr, size_t start,
                                   partial_pc_seen &pc, dwarf2_cu *cu) {
  bool is_string = attr.form == DW_FORM_string || attr.form == DW_FORM_strp;
  switch (attr.name) {
  case DW_AT_name:
    if (is_string && attr.u.str != nullptr)
      set_partial_name(pdi, attr.u.str, cu);
    break;
  case DW_AT_linkage_name:
  case DW_AT_MIPS_linkage_name:
    if (!is_string)
      break;
    pdi->linkage_name = attr.u.str;
    if (cu->lang == unit_lang_ada)
      pdi->name = attr.u.str;
    break;
  case DW_AT_low_pc:
    if (attr.form == DW_FORM_addr) {
      pc.low = true;
      pdi->lowpc = attr.u.addr;
    }
    break;
  case DW_AT_high_pc:
    if (attr.form == DW_FORM_addr) {
      pc.high = true;
      pdi->highpc = attr.u.addr;
    } else if (attr_form_is_constant(&attr)) {
      pc.high = true;
      pc.high_is_offset = true;
      pdi->highpc = CORE_ADDR(attr.u.unsnd);
    }
    break;
  case DW_AT_location:
    if (attr_form_is_block(&attr))
      pdi->locdesc = attr.u.blk;
    else if (attr_form_is_section_offset(&attr))
      complaint(&symfile_complaints, _("location expression too complex"));
    else
      dwarf2_invalid_attrib_class_complaint("DW_AT_location", "partial symbol information");
    break;
  case DW_AT_external:
    pdi->is_external = attr.u.unsnd & 1;
    break;
  case DW_AT_declaration:
    pdi->is_declaration = attr.u.unsnd & 1;
    break;
  case DW_AT_enum_class:
    pdi->is_enum_class = attr.u.unsnd & 1;
    break;
  case DW_AT_type:
    pdi->has_type = 1;
    break;
  case DW_AT_byte_size:
    pdi->has_byte_size = 1;
    break;
  case DW_AT_abstract_origin:
  case DW_AT_specification:
  case DW_AT_extension:
    if (is_ref_attr(&attr)) {
      pdi->has_specification = 1;
      pdi->spec_offset = dwarf2_get_ref_die_offset(&attr);
    }
    break;
  case DW_AT_signature:
    if (attr.form == DW_FORM_sig8)
      pdi->sig = attr.u.signatured_type;
    break;
  case DW_AT_sibling:
    if (attr.form == DW_FORM_ref_addr)
      complaint(&symfile_complaints, _("ignoring absolute DW_AT_sibling"));
    else if (is_ref_attr(&attr) && attr.u.unsnd > start)
      // A sibling that does not move forward is ignored.
      pdi->sibling = size_t(attr.u.unsnd);
    break;
  case DW_AT_calling_convention:
    // DW_CC_program: the main program of a Fortran unit.
    if (attr_form_is_constant(&attr) && attr.u.unsnd == 2 && cu->lang == unit_lang_fortran &&
        pdi->name != nullptr) {
      set_main_name(pdi->name);
      language_of_main = language_fortran;
    }
    break;
  default:
    break;
  }
}

// Whether an attribute of FORM that nothing keeps is stepped over without
// being read (as skip_quiet_form does).
static bool quiet_form(unsigned form) {
  switch (form) {
  case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8:
  case DW_FORM_flag_present: case DW_FORM_sec_offset: case DW_FORM_sdata: case DW_FORM_udata:
  case DW_FORM_string: case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_exprloc:
  case DW_FORM_block:
    return true;
  default:
    return false;
  }
}

// The partial reader's own cases of an attribute it reads.
enum partial_action : unsigned char {
  pa_skip, pa_general, pa_name_strp, pa_low_addr, pa_high_addr, pa_high_data, pa_external, pa_declaration,
  pa_type_ref4, pa_location_exprloc,
};

// How an attribute NAME of FORM that the partial reader reads is read.
static partial_action partial_action_for(unsigned name, unsigned form) {
  switch (name) {
  case DW_AT_name:
    return form == DW_FORM_strp ? pa_name_strp : pa_general;
  case DW_AT_low_pc:
    return form == DW_FORM_addr ? pa_low_addr : pa_general;
  case DW_AT_high_pc:
    if (form == DW_FORM_addr)
      return pa_high_addr;
    return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 || form == DW_FORM_data8
               ? pa_high_data
               : pa_general;
  case DW_AT_external:
    return form == DW_FORM_flag_present || form == DW_FORM_flag ? pa_external : pa_general;
  case DW_AT_declaration:
    return form == DW_FORM_flag_present || form == DW_FORM_flag ? pa_declaration : pa_general;
  case DW_AT_type:
    return form == DW_FORM_ref4 ? pa_type_ref4 : pa_general;
  case DW_AT_location:
    return form == DW_FORM_exprloc ? pa_location_exprloc : pa_general;
  default:
    return pa_general;
  }
}

// Works out the steps of ABBREV's partial reads.  They apply only to a DIE
// known to lie in its unit, where no read can run off it: the attributes
// nothing keeps are stepped over in runs, the others read one by one.
static void plan_partial_read(abbrev_info *abbrev, dwarf2_cu *cu) {
  abbrev->partial_state = abbrev_info::partial_general;
  const comp_unit_head &h = cu->header;
  if ((h.addr_size != 2 && h.addr_size != 4 && h.addr_size != 8) || (h.offset_size != 4 && h.offset_size != 8))
    return;
  unsigned nsteps = 0;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    unsigned form = abbrev->attrs[i].form;
    nsteps += partial_die_reads(abbrev->attrs[i].name) || !quiet_form(form) || fixed_form_size(form, cu) < 0;
  }
  auto *steps = static_cast<partial_read_step *>(
      objalloc_alloc(cu->abbrev_obstack, sizeof(partial_read_step) * (nsteps ? nsteps : 1)));
  if (steps == nullptr)
    xmalloc_failed(sizeof(partial_read_step) * (nsteps ? nsteps : 1));
  auto skipped = [abbrev](unsigned i) {
    return !partial_die_reads(abbrev->attrs[i].name) && quiet_form(abbrev->attrs[i].form);
  };
  unsigned n = 0;
  unsigned tail = plan_attribute_runs(
      abbrev, [&](unsigned i) { return skipped(i) ? fixed_form_size(abbrev->attrs[i].form, cu) : -1; },
      [&](unsigned fixed, unsigned i) {
        partial_read_step &step = steps[n++];
        step.fixed = fixed;
        step.index = uint16_t(i);
        step.action = skipped(i) ? pa_skip : partial_action_for(abbrev->attrs[i].name, abbrev->attrs[i].form);
      });
  abbrev->partial_steps = steps;
  abbrev->partial_nsteps = uint16_t(nsteps);
  abbrev->partial_tail = tail;
  abbrev->partial_state = abbrev_info::partial_planned;
}

// Reads of a DIE known to lie in its unit: straight from the bytes, in the
// unit's byte order, each from a pointer the caller moves past it.
struct planned_bytes {
  bool big;
  uint16_t u16(const uint8_t *p) const { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
  uint32_t u32(const uint8_t *p) const {
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
  }
  uint64_t u64(const uint8_t *p) const {
    uint64_t a = u32(p), b = u32(p + 4);
    return big ? (a << 32 | b) : (b << 32 | a);
  }
  // An address of the unit (its size is 2, 4 or 8 when a read is planned).
  CORE_ADDR address(const uint8_t *p, const comp_unit_head &h) const {
    switch (h.addr_size) {
    case 2: return h.signed_addr_p ? CORE_ADDR(int16_t(u16(p))) : u16(p);
    case 4: return h.signed_addr_p ? CORE_ADDR(int32_t(u32(p))) : u32(p);
    default: return CORE_ADDR(u64(p));
    }
  }
  // The LEB128 number at P into *V; the position past it.
  static const uint8_t *uleb(const uint8_t *p, uint64_t *v) {
    uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      uint8_t b = *p++;
      if (shift < 64)
        value |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80))
        break;
    }
    *v = value;
    return p;
  }
  // Past an attribute of FORM whose size is in the DIE.
  const uint8_t *skip_sized(const uint8_t *p, unsigned form) const {
    uint64_t n = 0;
    switch (form) {
    case DW_FORM_block2: return p + 2 + u16(p);
    case DW_FORM_block4: return p + 4 + u32(p);
    case DW_FORM_string: return p + strlen(reinterpret_cast<const char *>(p)) + 1;
    case DW_FORM_exprloc:
    case DW_FORM_block: p = uleb(p, &n); return p + size_t(n);
    case DW_FORM_block1: return p + 1 + *p;
    default: return uleb(p, &n);
    }
  }
};

// Reads the DIE whose abbreviation ABBREV was just read (the cursor is
// past its number; START is where the DIE began).
static void read_partial_die(partial_die_info *pdi, abbrev_info *abbrev, size_t start, oxl_cursor &c,
                             dwarf2_cu *cu) {
  // Copied from a cleared record: the compiler's own clearing of a record
  // this size is a string instruction slow to start.
  static constexpr partial_die_info cleared{};
  memcpy(static_cast<void *>(pdi), &cleared, sizeof cleared);
  pdi->offset = unsigned(start);
  pdi->tag = abbrev->tag;
  pdi->has_children = abbrev->has_children;
  partial_pc_seen pc;
  if (abbrev->partial_state == abbrev_info::partial_unplanned)
    plan_partial_read(abbrev, cu);
  if (abbrev->partial_state == abbrev_info::partial_planned && planned_die_end(c, abbrev, cu) != 0) {
    // No read below can run off the DIE: the common cases read their
    // values straight from the bytes, as read_attribute would.
    const uint8_t *data = c.data();
    const uint8_t *p = data + c.pos();
    planned_bytes in{c.big_endian()};
    for (unsigned i = 0; i < abbrev->partial_nsteps; i++) {
      const partial_read_step &step = abbrev->partial_steps[i];
      p += step.fixed;
      const attr_abbrev &a = abbrev->attrs[step.index];
      switch (step.action) {
      case pa_skip:
        p = in.skip_sized(p, a.form);
        break;
      case pa_name_strp: {
        uint64_t off = cu->header.offset_size == 4 ? in.u32(p) : in.u64(p);
        p += cu->header.offset_size;
        if (const char *name = strp_string_at(off, cu))
          set_partial_name(pdi, name, cu);
        break;
      }
      case pa_low_addr:
        pc.low = true;
        pdi->lowpc = in.address(p, cu->header);
        p += cu->header.addr_size;
        break;
      case pa_high_addr:
        pc.high = true;
        pdi->highpc = in.address(p, cu->header);
        p += cu->header.addr_size;
        break;
      case pa_high_data:
        pc.high = true;
        pc.high_is_offset = true;
        switch (a.form) {
        case DW_FORM_data4: pdi->highpc = in.u32(p); p += 4; break;
        case DW_FORM_data1: pdi->highpc = *p; p += 1; break;
        case DW_FORM_data2: pdi->highpc = in.u16(p); p += 2; break;
        default: pdi->highpc = in.u64(p); p += 8; break;
        }
        break;
      case pa_external:
        pdi->is_external = a.form == DW_FORM_flag_present ? 1 : *p++ & 1;
        break;
      case pa_declaration:
        pdi->is_declaration = a.form == DW_FORM_flag_present ? 1 : *p++ & 1;
        break;
      case pa_type_ref4:
        ref_offset(in.u32(p), cu);
        p += 4;
        pdi->has_type = 1;
        break;
      case pa_location_exprloc: {
        dwarf_block *blk = dwarf_alloc_block(cu);
        uint64_t n = 0;
        p = in.uleb(p, &n);
        blk->size = size_t(n);
        blk->data = p;
        p += size_t(n);
        pdi->locdesc = blk;
        break;
      }
      default: {
        c.seek(size_t(p - data));
        attribute attr;
        read_attribute(&attr, &a, c, cu);
        take_partial_attribute(pdi, attr, start, pc, cu);
        p = data + c.pos();
        break;
      }
      }
    }
    c.seek(size_t(p - data) + abbrev->partial_tail);
  } else {
    for (unsigned i = 0; i < abbrev->num_attrs; i++) {
      if (!partial_die_reads(abbrev->attrs[i].name) && skip_quiet_form(c, abbrev->attrs[i].form, cu))
        continue;
      attribute attr;
      read_attribute(&attr, &abbrev->attrs[i], c, cu);
      take_partial_attribute(pdi, attr, start, pc, cu);
    }
  }
  if (pc.high_is_offset)
    pdi->highpc += pdi->lowpc;
  if (pc.low && pc.high && pdi->lowpc < pdi->highpc &&
      (pdi->lowpc != 0 || dwarf2_per_objfile->has_section_at_zero))
    pdi->has_pc_info = 1;
}

// Moves C (just past PDI) to PDI's next sibling.
static void locate_pdi_sibling(partial_die_info *pdi, oxl_cursor &c, dwarf2_cu *cu) {
  if (pdi->sibling != 0 && pdi->sibling <= c.size()) {
    c.seek(pdi->sibling);
    return;
  }
  if (pdi->has_children)
    skip_children(c, cu);
}

static bool is_type_tag_for_partial(unsigned tag) {
  switch (tag) {
  case DW_TAG_base_type:
  case DW_TAG_class_type:
  case DW_TAG_enumeration_type:
  case DW_TAG_interface_type:
  case DW_TAG_structure_type:
  case DW_TAG_subrange_type:
  case DW_TAG_typedef:
  case DW_TAG_union_type:
    return true;
  default:
    return false;
  }
}

// Whether the enumerators of the enumeration PDI are named inside it (a
// scoped enumeration), not in the scope around it.
static bool enumerators_in_enumeration(const partial_die_info *pdi) {
  return pdi->is_enum_class && pdi->name != nullptr;
}

static psymbol_allocation_list *static_or_global_for_lang(dwarf2_cu *cu) {
  objfile *o = cu->objfile;
  return cu->lang == unit_lang_cplus || cu->lang == unit_lang_java ? &o->global_psymbols : &o->static_psymbols;
}

// The partial DIEs of the unit from C's position (the first child of the
// unit DIE); BUILDING adds the partial symbols of the shortcuts.
static partial_die_info *load_partial_dies(oxl_cursor &c, int building, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  int load_all = cu->per_cu != nullptr && cu->per_cu->load_all_dies;
  if (cu->partial_dies == nullptr)
    cu->partial_dies = new partial_die_table;
  int nesting_level = 1;
  partial_die_info *parent_die = nullptr, *last_die = nullptr, *first_die = nullptr;
  enum language lang = dwarf2_cu_language(cu);
  for (;;) {
    size_t start = c.pos();
    abbrev_info *abbrev = peek_die_abbrev(c, cu);
    if (abbrev == nullptr) {
      if (--nesting_level == 0)
        return first_die;
      last_die = parent_die;
      parent_die = parent_die->die_parent;
      continue;
    }
    if (parent_die != nullptr && cu->lang == unit_lang_cplus &&
        (abbrev->tag == DW_TAG_template_type_param || abbrev->tag == DW_TAG_template_value_param)) {
      parent_die->has_template_arguments = 1;
      if (!load_all) {
        skip_one_die(c, abbrev, cu);
        continue;
      }
    }
    if (!load_all) {
      bool skip = (cu->lang == unit_lang_cplus && parent_die != nullptr && parent_die->tag == DW_TAG_subprogram) ||
                  !(is_type_tag_for_partial(abbrev->tag) || abbrev->tag == DW_TAG_enumerator ||
                    abbrev->tag == DW_TAG_constant || abbrev->tag == DW_TAG_subprogram ||
                    abbrev->tag == DW_TAG_lexical_block || abbrev->tag == DW_TAG_variable ||
                    abbrev->tag == DW_TAG_namespace || abbrev->tag == DW_TAG_module ||
                    abbrev->tag == DW_TAG_member);
      if (skip) {
        skip_one_die(c, abbrev, cu);
        continue;
      }
    }
    // Not cleared here: reading the DIE sets every member.
    auto *pdi = static_cast<partial_die_info *>(objalloc_alloc(cu->comp_unit_obstack, sizeof(partial_die_info)));
    if (pdi == nullptr)
      xmalloc_failed(sizeof(partial_die_info));
    read_partial_die(pdi, abbrev, start, c, cu);
    // Simple top-level types need no record.
    if (parent_die == nullptr && !pdi->has_specification && !pdi->is_declaration &&
        (pdi->tag == DW_TAG_typedef || pdi->tag == DW_TAG_base_type || pdi->tag == DW_TAG_subrange_type)) {
      if (building && pdi->name != nullptr)
        add_psymbol_to_list(pdi->name, int(strlen(pdi->name)), 0, VAR_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols,
                            0, 0, lang, objfile);
      locate_pdi_sibling(pdi, c, cu);
      continue;
    }
    // Nor do the enumerators of top-level enumerations.
    if (pdi->tag == DW_TAG_enumerator && parent_die != nullptr && parent_die->die_parent == nullptr &&
        parent_die->tag == DW_TAG_enumeration_type && !parent_die->has_specification) {
      if (pdi->name == nullptr)
        complaint(&symfile_complaints, _("malformed enumerator DIE ignored"));
      else if (building) {
        const char *name = enumerators_in_enumeration(parent_die) ? typename_concat(parent_die->name, pdi->name, 0, cu)
                                                                  : pdi->name;
        add_psymbol_to_list(name, int(strlen(name)), 0, VAR_DOMAIN, LOC_CONST, static_or_global_for_lang(cu), 0,
                            0, lang, objfile);
      }
      locate_pdi_sibling(pdi, c, cu);
      continue;
    }
    if (last_die != nullptr && last_die == parent_die)
      parent_die->die_child = pdi;
    else if (last_die != nullptr)
      last_die->die_sibling = pdi;
    pdi->die_parent = parent_die;
    last_die = pdi;
    if (first_die == nullptr)
      first_die = pdi;
    if (load_all || pdi->tag == DW_TAG_constant || pdi->tag == DW_TAG_subprogram || pdi->tag == DW_TAG_variable ||
        pdi->tag == DW_TAG_namespace || pdi->is_declaration)
      cu->partial_dies->add(pdi->offset, pdi);
    bool descend =
        pdi->has_children &&
        (load_all || pdi->tag == DW_TAG_namespace || pdi->tag == DW_TAG_module ||
         pdi->tag == DW_TAG_enumeration_type ||
         (cu->lang == unit_lang_cplus && pdi->tag == DW_TAG_subprogram &&
          (pdi->name == nullptr || strchr(pdi->name, '<') == nullptr)) ||
         (cu->lang != unit_lang_c &&
          (pdi->tag == DW_TAG_class_type || pdi->tag == DW_TAG_interface_type ||
           pdi->tag == DW_TAG_structure_type || pdi->tag == DW_TAG_union_type)) ||
         (cu->lang == unit_lang_ada && (pdi->tag == DW_TAG_subprogram || pdi->tag == DW_TAG_lexical_block)));
    if (descend) {
      if (++nesting_level > max_partial_nesting)
        dwarf2_error(_("DIEs nested too deeply at 0x%x"), pdi->offset);
      parent_die = pdi;
      continue;
    }
    locate_pdi_sibling(pdi, c, cu);
  }
}

// ---------------------------------------------------------------- lookup by offset

namespace {
// Loads the partial DIEs of the unit PER_CU (whose record CU exists).
void load_unit_partial_dies(dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  cleanup *back_to = make_cleanup([](void *) {}, nullptr);
  if (cu->dwarf2_abbrevs == nullptr) {
    dwarf2_read_abbrevs(objfile->obfd, cu);
    make_cleanup(dwarf2_free_abbrev_table, cu);
  }
  die_reader_specs reader;
  init_cu_die_reader(&reader, cu);
  oxl_cursor c = unit_cursor(&reader, size_t(cu->header.offset) + cu->header.first_die_offset);
  int has_children;
  die_info *comp_unit_die = read_full_die(&reader, c, &has_children);
  if (comp_unit_die != nullptr) {
    prepare_one_comp_unit(cu, comp_unit_die);
    if (has_children) {
      // A second load of every DIE replaces the table of the first.
      delete cu->partial_dies;
      cu->partial_dies = nullptr;
      load_partial_dies(c, 0, cu);
    }
  }
  do_cleanups(back_to);
}

partial_die_info *find_in_table(dwarf2_cu *cu, unsigned offset) {
  if (cu->partial_dies == nullptr)
    return nullptr;
  return cu->partial_dies->find(offset);
}

bool offset_in_unit(const dwarf2_cu *cu, unsigned offset) {
  const comp_unit_head &h = cu->header;
  return offset >= h.offset && uint64_t(offset) < uint64_t(h.offset) + h.length + h.initial_length_size;
}
} // namespace

static partial_die_info *find_partial_die(unsigned int offset, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  partial_die_info *pd = nullptr;
  dwarf2_cu *target = cu;
  if (cu->per_cu != nullptr && cu->per_cu->from_debug_types) {
    pd = find_in_table(cu, offset);
  } else {
    if (offset_in_unit(cu, offset)) {
      pd = find_in_table(cu, offset);
      if (pd != nullptr)
        return pd;
    }
    dwarf2_per_cu_data *per_cu = dwarf2_find_containing_comp_unit(offset, objfile);
    if (per_cu->from_debug_types || !dwarf2_per_objfile->info.readin)
      dwarf2_error(_("could not find partial DIE 0x%x in cache"), offset);
    if (per_cu->cu == nullptr || per_cu->cu->partial_dies == nullptr) {
      // Touches only the record itself: the object file may be gone when
      // an error unwinds this.
      struct new_record {
        dwarf2_cu *cu = nullptr;
        ~new_record() {
          if (cu != nullptr) {
            cu->per_cu = nullptr;
            free_one_comp_unit(cu);
          }
        }
      } fresh;
      dwarf2_cu *ucu = per_cu->cu;
      if (ucu == nullptr) {
        ucu = alloc_comp_unit(objfile);
        fresh.cu = ucu;
        oxl_cursor c(dwarf2_per_objfile->info.buffer, dwarf2_per_objfile->info.size, abfd_big_endian(objfile->obfd));
        c.seek(per_cu->offset);
        partial_read_comp_unit_head(&ucu->header, c, &dwarf2_per_objfile->info, objfile->obfd);
        ucu->header.offset = per_cu->offset;
        ucu->header.first_die_offset = unsigned(c.pos() - per_cu->offset);
        ucu->per_cu = per_cu;
      } else if (ucu->dwarf2_abbrevs != nullptr && ucu != cu)
        dwarf2_error(_("could not find partial DIE 0x%x in cache"), offset);
      load_unit_partial_dies(ucu);
      if (fresh.cu != nullptr) {
        per_cu->cu = ucu;
        ucu->read_in_chain = dwarf2_per_objfile->read_in_chain;
        dwarf2_per_objfile->read_in_chain = per_cu;
        fresh.cu = nullptr;
      }
    }
    target = per_cu->cu;
    target->last_used = 0;
    pd = find_in_table(target, offset);
    if (pd == nullptr && !per_cu->load_all_dies) {
      per_cu->load_all_dies = 1;
      load_unit_partial_dies(target);
      pd = find_in_table(target, offset);
    }
  }
  // Damaged data can point anywhere: an error of the unit, not an assertion.
  if (pd == nullptr)
    dwarf2_error(_("could not find partial DIE 0x%x in cache"), offset);
  return pd;
}

// ---------------------------------------------------------------- names and scopes

static bool is_class_like(unsigned tag) {
  return tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type ||
         tag == DW_TAG_interface_type;
}

static void fixup_partial_die(partial_die_info *pdi, dwarf2_cu *cu, int depth) {
  if (pdi->fixup_called)
    return;
  pdi->fixup_called = 1;
  if (pdi->name == nullptr && pdi->has_specification && depth < max_spec_chain) {
    partial_die_info *spec = find_partial_die(pdi->spec_offset, cu);
    if (spec != pdi) {
      fixup_partial_die(spec, cu, depth + 1);
      if (spec->name != nullptr) {
        pdi->name = spec->name;
        if (spec->is_external)
          pdi->is_external = 1;
      }
    }
  }
  // A unit's stand-in for a type of a type unit is named there; its
  // members' names are qualified by it.
  if (pdi->name == nullptr && pdi->sig != nullptr)
    pdi->name = signatured_type_name(pdi->sig);
  if (pdi->name == nullptr && pdi->tag == DW_TAG_namespace)
    pdi->name = "(anonymous namespace)";
  // A class of a type unit is named by its methods' linkage names.
  if (cu->lang == unit_lang_cplus && dwarf2_per_objfile->types.asection != nullptr && pdi->die_parent == nullptr &&
      pdi->has_children && is_class_like(pdi->tag)) {
    partial_die_info *real = pdi;
    for (int hops = 0; real->has_specification && hops < max_spec_chain; hops++) {
      partial_die_info *next = find_partial_die(real->spec_offset, cu);
      if (next == real)
        break;
      real = next;
    }
    if (real->die_parent == nullptr) {
      for (partial_die_info *child = pdi->die_child; child != nullptr; child = child->die_sibling) {
        if (child->tag != DW_TAG_subprogram || child->linkage_name == nullptr)
          continue;
        char *actual = language_class_name_from_physname(language_def(language_cplus), child->linkage_name);
        if (actual != nullptr) {
          pdi->name = obsavestring(actual, int(strlen(actual)), cu->objfile->objfile_obstack);
          xfree(actual);
        }
        break;
      }
    }
  }
}

static const char *partial_die_parent_scope(partial_die_info *pdi, dwarf2_cu *cu, int depth = 0) {
  // The scope of a DIE is where its real declaration is.
  for (int hops = 0; pdi->has_specification && hops < max_spec_chain; hops++) {
    partial_die_info *next = find_partial_die(pdi->spec_offset, cu);
    if (next == pdi)
      break;
    pdi = next;
  }
  partial_die_info *parent = pdi->die_parent;
  if (parent == nullptr || depth > max_partial_nesting)
    return nullptr;
  if (parent->scope_set)
    return parent->scope;
  fixup_partial_die(parent, cu);
  const char *grandparent_scope = partial_die_parent_scope(parent, cu, depth + 1);
  if (cu->lang == unit_lang_cplus && parent->tag == DW_TAG_namespace && parent->name != nullptr &&
      strcmp(parent->name, "::") == 0 && grandparent_scope == nullptr) {
    parent->scope = nullptr;
  } else if (parent->tag == DW_TAG_namespace || parent->tag == DW_TAG_module || is_class_like(parent->tag) ||
             (parent->tag == DW_TAG_enumeration_type && enumerators_in_enumeration(parent))) {
    if (grandparent_scope == nullptr)
      parent->scope = parent->name;
    else
      parent->scope = typename_concat(grandparent_scope, parent->name, 0, cu);
  } else if (parent->tag == DW_TAG_enumeration_type) {
    // A plain enumerator is named in the scope around its enumeration.
    parent->scope = grandparent_scope;
  } else {
    complaint(&symfile_complaints, _("unhandled containing DIE tag %d for DIE at %d"), parent->tag, pdi->offset);
    parent->scope = grandparent_scope;
  }
  parent->scope_set = 1;
  return parent->scope;
}

// The qualified name of PDI, or null when its own name is the name.
static const char *partial_die_full_name(partial_die_info *pdi, dwarf2_cu *cu) {
  if (pdi->has_template_arguments) {
    fixup_partial_die(pdi, cu);
    if (pdi->name != nullptr && strchr(pdi->name, '<') == nullptr) {
      dwarf2_cu *ref_cu = cu;
      die_info *die = follow_die_offset(pdi->offset, &ref_cu);
      if (die != nullptr)
        return dwarf2_full_name(nullptr, die, ref_cu);
    }
  }
  const char *parent_scope = partial_die_parent_scope(pdi, cu);
  if (parent_scope == nullptr)
    return nullptr;
  return typename_concat(parent_scope, pdi->name, 0, cu);
}

// ---------------------------------------------------------------- partial symbols

static void add_psym(const char *name, domain_enum domain, address_class aclass, psymbol_allocation_list *list,
                     CORE_ADDR addr, dwarf2_cu *cu) {
  add_psymbol_to_list(name, int(strlen(name)), 0, domain, aclass, list, 0, addr, dwarf2_cu_language(cu),
                      cu->objfile);
}

static void add_partial_symbol(partial_die_info *pdi, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  if (objfile->sect_index_text < 0)
    internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  const char *actual_name = partial_die_full_name(pdi, cu);
  if (actual_name == nullptr)
    actual_name = pdi->name;
  if (actual_name == nullptr)
    return;
  switch (pdi->tag) {
  case DW_TAG_subprogram:
    add_psym(actual_name, VAR_DOMAIN, LOC_BLOCK,
             pdi->is_external || cu->lang == unit_lang_ada ? &objfile->global_psymbols : &objfile->static_psymbols,
             pdi->lowpc + baseaddr, cu);
    break;
  case DW_TAG_constant:
    add_psym(actual_name, VAR_DOMAIN, LOC_STATIC,
             pdi->is_external ? &objfile->global_psymbols : &objfile->static_psymbols, 0, cu);
    break;
  case DW_TAG_variable: {
    CORE_ADDR addr = 0;
    if (pdi->locdesc != nullptr)
      addr = decode_locdesc(pdi->locdesc, cu);
    // A variable at 0 in a file with nothing there was dropped by the
    // linker.
    if (pdi->locdesc != nullptr && addr == 0 && !dwarf2_per_objfile->has_section_at_zero)
      break;
    if (pdi->is_external) {
      if (pdi->locdesc != nullptr || pdi->has_type)
        add_psym(actual_name, VAR_DOMAIN, LOC_STATIC, &objfile->global_psymbols, addr + baseaddr, cu);
    } else if (pdi->locdesc != nullptr)
      add_psym(actual_name, VAR_DOMAIN, LOC_STATIC, &objfile->static_psymbols, addr + baseaddr, cu);
    break;
  }
  case DW_TAG_typedef:
  case DW_TAG_base_type:
  case DW_TAG_subrange_type:
    add_psym(actual_name, VAR_DOMAIN, LOC_TYPEDEF, &objfile->static_psymbols, 0, cu);
    break;
  case DW_TAG_namespace:
    add_psym(actual_name, VAR_DOMAIN, LOC_TYPEDEF, &objfile->global_psymbols, 0, cu);
    break;
  case DW_TAG_class_type:
  case DW_TAG_interface_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
  case DW_TAG_enumeration_type:
    // A declaration without a size says nothing of the type.
    if (pdi->is_declaration && !pdi->has_byte_size)
      break;
    add_psym(actual_name, STRUCT_DOMAIN, LOC_TYPEDEF, static_or_global_for_lang(cu), 0, cu);
    break;
  case DW_TAG_enumerator:
    add_psym(actual_name, VAR_DOMAIN, LOC_CONST, static_or_global_for_lang(cu), 0, cu);
    break;
  default:
    break;
  }
}

static void add_partial_subprogram(partial_die_info *pdi, CORE_ADDR *lowpc, CORE_ADDR *highpc, int need_pc,
                                   dwarf2_cu *cu, partial_symtab *pst, int depth = 0) {
  if (pdi->tag == DW_TAG_subprogram) {
    if (pdi->has_pc_info) {
      *lowpc = std::min(*lowpc, pdi->lowpc);
      *highpc = std::max(*highpc, pdi->highpc);
      if (need_pc) {
        CORE_ADDR baseaddr = objfile_text_offset(cu->objfile);
        addrmap_set_empty(cu->objfile->psymtabs_addrmap, pdi->lowpc + baseaddr, pdi->highpc - 1 + baseaddr, pst);
      }
      // Only code has an address: an abstract instance of an inlined
      // function, or one the linker dropped, names nothing here.
      if (!pdi->is_declaration && pdi->name != nullptr)
        add_partial_symbol(pdi, cu);
    }
  }
  // Only Ada nests subprograms.
  if (cu->lang != unit_lang_ada || depth >= max_partial_nesting)
    return;
  for (partial_die_info *child = pdi->die_child; child != nullptr; child = child->die_sibling) {
    fixup_partial_die(child, cu);
    if (child->tag == DW_TAG_subprogram || child->tag == DW_TAG_lexical_block)
      add_partial_subprogram(child, lowpc, highpc, need_pc, cu, pst, depth + 1);
  }
}

static void add_partial_enumeration(partial_die_info *enum_pdi, dwarf2_cu *cu) {
  if (enum_pdi->name != nullptr)
    add_partial_symbol(enum_pdi, cu);
  for (partial_die_info *pdi = enum_pdi->die_child; pdi != nullptr; pdi = pdi->die_sibling) {
    if (pdi->tag != DW_TAG_enumerator || pdi->name == nullptr)
      complaint(&symfile_complaints, _("malformed enumerator DIE ignored"));
    else
      add_partial_symbol(pdi, cu);
  }
}

static void scan_partial_symbols(partial_die_info *first_die, CORE_ADDR *lowpc, CORE_ADDR *highpc, int need_pc,
                                 dwarf2_cu *cu, partial_symtab *pst, int depth = 0) {
  // The names table is probed at random: the probe of a DIE some siblings
  // ahead is started early.
  partial_die_info *ahead = first_die;
  for (int i = 0; i < 8 && ahead != nullptr; i++)
    ahead = ahead->die_sibling;
  prefetched_names_scope prefetches;
  for (partial_die_info *pdi = first_die; pdi != nullptr; pdi = pdi->die_sibling) {
    if (ahead != nullptr) {
      if (ahead->name != nullptr)
        prefetch_symbol_name(cu->objfile, ahead->name);
      ahead = ahead->die_sibling;
    }
    fixup_partial_die(pdi, cu);
    if (pdi->name == nullptr && pdi->tag != DW_TAG_namespace && pdi->tag != DW_TAG_module &&
        pdi->tag != DW_TAG_enumeration_type)
      continue;
    switch (pdi->tag) {
    case DW_TAG_subprogram:
      add_partial_subprogram(pdi, lowpc, highpc, need_pc, cu, pst);
      break;
    case DW_TAG_constant:
    case DW_TAG_variable:
    case DW_TAG_typedef:
    case DW_TAG_union_type:
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_structure_type:
      if (!pdi->is_declaration)
        add_partial_symbol(pdi, cu);
      break;
    case DW_TAG_enumeration_type:
      if (!pdi->is_declaration)
        add_partial_enumeration(pdi, cu);
      break;
    case DW_TAG_base_type:
    case DW_TAG_subrange_type:
      add_partial_symbol(pdi, cu);
      break;
    case DW_TAG_namespace:
      add_partial_symbol(pdi, cu);
      if (pdi->die_child != nullptr && depth < max_partial_nesting)
        scan_partial_symbols(pdi->die_child, lowpc, highpc, need_pc, cu, pst, depth + 1);
      break;
    case DW_TAG_module:
      if (pdi->die_child != nullptr && depth < max_partial_nesting)
        scan_partial_symbols(pdi->die_child, lowpc, highpc, need_pc, cu, pst, depth + 1);
      break;
    default:
      break;
    }
  }
}

// ---------------------------------------------------------------- include files

// The unit's own file name, as the files of its line table are compared
// with it.
static std::string unit_own_name(const partial_symtab *pst) {
  std::string own = pst->filename;
  if (own[0] != '/' && pst->dirname != nullptr)
    own = std::string(pst->dirname) + "/" + own;
  return own;
}

// FE's name as an include file's symtab takes it; whether it is the unit's
// own file OWN.
static bool line_file_is_own(const line_header *lh, const file_entry &fe, const char *comp_dir,
                             const std::string &own, std::string *include_name) {
  std::string compare = fe.name;
  *include_name = fe.name;
  if (fe.name[0] != '/') {
    const char *dir = file_entry_dir(lh, &fe);
    if (dir != nullptr) {
      *include_name = std::string(dir) + "/" + fe.name;
      compare = *include_name;
    }
    if (compare[0] != '/' && comp_dir != nullptr)
      compare = std::string(comp_dir) + "/" + compare;
  }
  return filename_cmp(own.c_str(), compare.c_str()) == 0;
}

// Whether running LH's program may make an include-file symtab: its table
// names another file than the unit's own, or the program may add one.
// When not, and no complaint can be printed, the run changes nothing seen.
static bool line_program_may_name_includes(const line_header *lh, const partial_symtab *pst) {
  const std::string own = unit_own_name(pst);
  std::string include_name;
  for (const file_entry &fe : lh->file_names)
    if (fe.name != nullptr && !line_file_is_own(lh, fe, pst->dirname, own, &include_name))
      return true;
  return line_program_may_define_files(lh);
}

// An include-file partial symtab for every file of LH that the program
// used, but the unit's own.
static void dwarf2_create_include_psymtabs(line_header *lh, const char *comp_dir, partial_symtab *pst) {
  objfile *objfile = pst->objfile;
  const std::string own = unit_own_name(pst);
  for (file_entry &fe : lh->file_names) {
    if (!fe.included_p || fe.name == nullptr)
      continue;
    std::string include_name;
    if (line_file_is_own(lh, fe, comp_dir, own, &include_name))
      continue;
    char *name = obsavestring(include_name.c_str(), int(include_name.size()), objfile->objfile_obstack);
    partial_symtab *subpst = allocate_psymtab(name, objfile);
    subpst->section_offsets = pst->section_offsets;
    subpst->textlow = 0;
    subpst->texthigh = 0;
    subpst->dependencies =
        static_cast<partial_symtab **>(objfile_pool_alloc(objfile, sizeof(partial_symtab *)));
    subpst->dependencies[0] = pst;
    subpst->number_of_dependencies = 1;
    subpst->globals_offset = 0;
    subpst->n_global_syms = 0;
    subpst->statics_offset = 0;
    subpst->n_static_syms = 0;
    subpst->symtab = nullptr;
    subpst->read_symtab = pst->read_symtab;
    subpst->read_symtab_private = nullptr;
    subpst->readin = 0;
  }
}

// ---------------------------------------------------------------- units

// Builds the partial symtab of the unit PER_CU, whose header is at POS of
// SECTION; returns the position of the next unit.
static size_t process_psymtab_comp_unit(objfile *objfile, dwarf2_per_cu_data *per_cu,
                                        const dwarf2_section_info *section, size_t pos) {
  dwarf2_cu *cu = alloc_comp_unit(objfile);
  // A cleanup, not a destructor: an error's cleanups may free the object
  // file (and its units) before the stack unwinds.
  cleanup *back_to = make_cleanup([](void *p) { free_stack_comp_unit(static_cast<dwarf2_cu *>(p)); }, cu);
  oxl_cursor hc(section->buffer, section->size, abfd_big_endian(objfile->obfd));
  hc.seek(pos);
  partial_read_comp_unit_head(&cu->header, hc, section, objfile->obfd);
  cu->header.offset = unsigned(pos);
  cu->list_in_scope = nullptr;
  if (per_cu->cu != nullptr)
    free_one_cached_comp_unit(per_cu->cu);
  cu->per_cu = per_cu;
  per_cu->cu = cu;
  if (per_cu->from_debug_types) {
    hc.skip(8);
    read_offset_1(hc, cu->header.offset_size);
  }
  if (!hc.ok())
    dwarf2_error(_("bad type unit header at 0x%lx"), (unsigned long)pos);
  cu->header.first_die_offset = unsigned(hc.pos() - pos);
  dwarf2_read_abbrevs(objfile->obfd, cu);
  die_reader_specs reader;
  init_cu_die_reader(&reader, cu);
  oxl_cursor c = unit_cursor(&reader, hc.pos());
  int has_children;
  die_info *comp_unit_die = read_full_die(&reader, c, &has_children);
  size_t next = pos + size_t(cu->header.length) + cu->header.initial_length_size;
  if (per_cu->from_debug_types) {
    per_cu->offset = cu->header.offset;
    per_cu->length = unsigned(cu->header.length + cu->header.initial_length_size);
  }
  if (comp_unit_die == nullptr || (!per_cu->from_debug_types && comp_unit_die->tag == DW_TAG_partial_unit)) {
    do_cleanups(back_to);
    return next;
  }
  prepare_one_comp_unit(cu, comp_unit_die);

  attribute *attr = dwarf2_attr(comp_unit_die, DW_AT_name, cu);
  const char *filename = attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp) &&
                                 attr->u.str != nullptr
                             ? attr->u.str
                             : "";
  partial_symtab *pst = start_psymtab_common(objfile, objfile->section_offsets, filename, 0,
                                             objfile->global_psymbols.next, objfile->static_psymbols.next);
  // Complete before anything else can fail: the table is listed already.
  pst->read_symtab_private = per_cu;
  pst->read_symtab = dwarf2_psymtab_to_symtab;
  per_cu->v.psymtab = pst;
  attr = dwarf2_attr(comp_unit_die, DW_AT_comp_dir, cu);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp))
    pst->dirname = attr->u.str;

  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  dwarf2_find_base_address(comp_unit_die, cu);
  CORE_ADDR lowpc = 0, highpc = 0;
  int has_pc_info = dwarf2_get_pc_bounds(comp_unit_die, &lowpc, &highpc, cu, pst);
  if (has_pc_info == 1 && lowpc < highpc && objfile->psymtabs_addrmap != nullptr)
    addrmap_set_empty(objfile->psymtabs_addrmap, lowpc + baseaddr, highpc + baseaddr - 1, pst);
  if (has_children) {
    CORE_ADDR low = ~CORE_ADDR(0), high = 0;
    partial_die_info *first_die = load_partial_dies(c, 1, cu);
    scan_partial_symbols(first_die, &low, &high, !has_pc_info && objfile->psymtabs_addrmap != nullptr, cu, pst);
    if (low == ~CORE_ADDR(0))
      low = high;
    if (!has_pc_info) {
      lowpc = low;
      highpc = high;
    }
  }
  pst->textlow = lowpc + baseaddr;
  pst->texthigh = highpc + baseaddr;
  pst->n_global_syms = int(objfile->global_psymbols.next - (objfile->global_psymbols.list + pst->globals_offset));
  pst->n_static_syms = int(objfile->static_psymbols.next - (objfile->static_psymbols.list + pst->statics_offset));
  sort_pst_symbols(pst);

  if (!per_cu->from_debug_types) {
    attr = dwarf2_attr(comp_unit_die, DW_AT_stmt_list, cu);
    if (attr != nullptr && attr->u.unsnd <= 0xffffffffu) {
      line_header *lh = dwarf_decode_line_header(unsigned(attr->u.unsnd), objfile->obfd, cu);
      if (lh != nullptr) {
        make_cleanup([](void *p) { free_line_header(static_cast<line_header *>(p)); }, lh);
        if (complaints_shown() || line_program_may_name_includes(lh, pst))
          dwarf_decode_lines_1(lh, pst->dirname, objfile->obfd, cu, nullptr);
        dwarf2_create_include_psymtabs(lh, pst->dirname, pst);
      }
    }
  }
  do_cleanups(back_to);
  return next;
}

namespace {
// Clears the object file's address map if building fails.
void psymtabs_addrmap_cleanup(void *o) { static_cast<objfile *>(o)->psymtabs_addrmap = nullptr; }
} // namespace

void dwarf2_build_psymtabs(objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  if (objfile->global_psymbols.size == 0 && objfile->static_psymbols.size == 0)
    init_psymbol_list(objfile, 1024);
  d->reading_partial_symbols = 1;
  dwarf2_read_section(objfile, &d->info);
  cleanup *back_to = make_cleanup(free_cached_comp_units, nullptr);
  if (create_debug_types_hash_table(objfile) && d->signatured_order != nullptr)
    for (signatured_type *sig : *d->signatured_order)
      if (!dwarf2_refuse_unit(&sig->per_cu, &d->types, sig->offset))
        process_psymtab_comp_unit(objfile, &sig->per_cu, &d->types, sig->offset);
  create_all_comp_units(objfile);
  objalloc *pool = objalloc_create();
  if (pool == nullptr)
    xmalloc_failed(sizeof(objalloc *));
  make_cleanup([](void *p) { objalloc_free(static_cast<objalloc *>(p)); }, pool);
  objfile->psymtabs_addrmap = addrmap_create_mutable(pool);
  cleanup *addrmap_cleanup = make_cleanup(psymtabs_addrmap_cleanup, objfile);
  size_t pos = 0;
  const dwarf2_section_info &info = d->info;
  while (info.buffer != nullptr && pos < info.size) {
    dwarf2_per_cu_data *per_cu = dwarf2_find_containing_comp_unit(unsigned(pos), objfile);
    if (per_cu->offset != pos)
      error(_("no compilation unit with offset %u."), unsigned(pos));
    size_t next = dwarf2_refuse_unit(per_cu, &info, pos) ? pos + per_cu->length
                                                          : process_psymtab_comp_unit(objfile, per_cu, &info, pos);
    // A unit whose length does not move on ends the walk.
    if (next <= pos)
      break;
    pos = next;
  }
  objfile->psymtabs_addrmap = addrmap_create_fixed(objfile->psymtabs_addrmap, objfile->objfile_obstack);
  discard_cleanups(addrmap_cleanup);
  do_cleanups(back_to);
}
