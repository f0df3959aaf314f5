// Full symbols: the tag dispatch over a unit's DIE tree, the scopes of
// units, type units, functions, inlined functions and lexical blocks, their
// address ranges (low and high pc, range lists, base addresses), the
// inheritance of children from abstract origins, and the rows of the line
// program into the table builder.
#include "kvt/dwarf/dwarf2read-internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"

// Tells cp_set_block_scope whether namespace information has turned up so far. start_unit_symtab
// clears it for each unit, and process_die sets it on the first namespace, module or import it
// meets. It only ever goes from 0 to 1 within a unit, so a function read before the first such DIE
// is handled with 0.
int processing_has_namespace_info;

// Addresses taken from the DIEs are unrelocated, and the scope readers add this offset just before
// handing them to the symbol builder. An object file with no text section index or no offset table
// counts as loaded where it was linked, with offset 0.
CORE_ADDR objfile_text_offset(objfile *objfile) {
  if (objfile->sect_index_text < 0 || objfile->section_offsets == nullptr)
    return 0;
  return ANOFFSET(objfile->section_offsets, objfile->sect_index_text);
}

// Nested scopes deeper than this are damage (each level costs stack).
static constexpr int max_scope_nesting = 256;
// Abstract-origin and specification chains are followed this far.
static constexpr int max_origin_chain = 16;

namespace {
// Counts the nesting of process_die, so that a hostile tree cannot run the
// stack out.
struct nesting_guard {
  // One count for all guards, so it measures the depth of process_die through every reader that
  // calls back into it, not just direct recursion.
  static inline int depth = 0;
  nesting_guard(die_info *die) {
    if (++depth > max_scope_nesting) {
      // An object whose constructor throws never has its destructor run, so the increment must be
      // undone here. Otherwise each such error would leave the count one too high for the next
      // unit.
      --depth;
      dwarf2_error(_("DIEs nested too deeply at 0x%x"), die->offset);
    }
  }
  ~nesting_guard() { --depth; }
};
} // namespace

// ---------------------------------------------------------------- ranges

// The high pc of DIE: an address, or (of constant class) an offset from
// LOW.
static bool high_pc_value(attribute *attr, CORE_ADDR low, CORE_ADDR *high) {
  // The result is exclusive, one past the last byte. With low 0x1000, an address form holding
  // 0x1040 and a constant of 0x40 both give 0x1040. On false, *high is left unset, so callers must
  // test the result first.
  if (attr->form == DW_FORM_addr) {
    *high = attr->u.addr;
    return true;
  }
  if (attr_form_is_constant(attr)) {
    *high = low + attr->u.unsnd;
    return true;
  }
  return false;
}

// Walks the range list at OFFSET in ".debug_ranges", handing each
// non-empty range [begin, end) (base applied, unrelocated) to RECORD.
// False when the list is unusable (no range at all included).
template <typename F>
static bool walk_ranges(uint64_t offset, dwarf2_cu *cu, const char *bounds_complaint, bool decimal_int, F record) {
  objfile *objfile = cu->objfile;
  unsigned addr_size = cu->header.addr_size;
  // All ones in the width of a target address: 0xffffffff for 4 bytes. The case for 8 is separate
  // because shifting a 64-bit value by 64 is undefined.
  uint64_t mask = addr_size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (addr_size * 8)) - 1;
  // The walk starts from the unit's base, held in local copies, so a base chosen inside one list
  // does not leak into the next.
  CORE_ADDR base = cu->base_address;
  bool base_known = cu->base_known;
  dwarf2_read_section(objfile, &dwarf2_per_objfile->ranges);
  const dwarf2_section_info &sec = dwarf2_per_objfile->ranges;
  if (sec.buffer == nullptr || offset >= sec.size) {
    // The two callers pass complaint texts with different conversions, %d and %lu, and the
    // argument's type has to agree with the text. A caller with a new text must set decimal_int to
    // suit it.
    if (decimal_int)
      complaint(&symfile_complaints, bounds_complaint, int(offset));
    else
      complaint(&symfile_complaints, bounds_complaint, (unsigned long)offset);
    return false;
  }
  oxl_cursor c(sec.buffer, sec.size, abfd_big_endian(objfile->obfd));
  c.seek(size_t(offset));
  bool any = false;
  for (;;) {
    CORE_ADDR begin = read_address(c, cu);
    CORE_ADDR end = read_address(c, cu);
    // A list that runs off the end of the section stops here, but the ranges already recorded
    // stand and still make the result true.
    if (!c.ok())
      break;
    // A pair of zeros ends the list, so this test comes before the base is applied.
    if (begin == 0 && end == 0)
      break;
    // A begin of all ones is no range: its second word becomes the base for the pairs that follow.
    // After (0xffffffff, 0x1000) with 4-byte addresses, the pair (0x10, 0x20) is recorded as
    // [0x1010, 0x1020).
    if ((begin & mask) == mask) {
      base = end;
      base_known = true;
      continue;
    }
    // base_known never returns to false during a walk, so this exit can only be taken before
    // anything has been recorded.
    if (!base_known) {
      complaint(&symfile_complaints, _("Invalid .debug_ranges data (no base address)"));
      return false;
    }
    // An empty range covers nothing: the linker leaves one, at a small
    // placeholder address, for code it discarded.
    if (begin == end)
      continue;
    any = true;
    record(begin + base, end + base);
  }
  return any;
}

// Finds the lowest and highest address of a DIE, unrelocated and with the high one exclusive.
// Returns 1 for a low and high pc pair, -1 for a range list, whose span may have holes, and 0 for
// no usable bounds, in which case *lowpc and *highpc are not touched. DW_AT_high_pc decides which
// way is taken: if it is present but unusable, DW_AT_ranges is not tried.
int dwarf2_get_pc_bounds(die_info *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_cu *cu, partial_symtab *pst) {
  CORE_ADDR low = 0, high = 0;
  int ret;
  attribute *attr = dwarf2_attr(die, DW_AT_high_pc, cu);
  if (attr != nullptr) {
    attribute *lattr = dwarf2_attr(die, DW_AT_low_pc, cu);
    if (lattr == nullptr || lattr->form != DW_FORM_addr)
      return 0;
    low = lattr->u.addr;
    if (!high_pc_value(attr, low, &high))
      return 0;
    ret = 1;
  } else {
    attr = dwarf2_attr(die, DW_AT_ranges, cu);
    if (attr == nullptr)
      return 0;
    CORE_ADDR baseaddr = objfile_text_offset(cu->objfile);
    bool first = true;
    // Widens the span to cover each range: [0x100, 0x120) and then [0x80, 0x90) give low 0x80 and
    // high 0x120. With a partial symtab, every range is also entered in the address map by itself,
    // so the holes between them are not claimed for it.
    auto record = [&](CORE_ADDR b, CORE_ADDR e) {
      if (first) {
        low = b;
        high = e;
        first = false;
      } else {
        low = std::min(low, b);
        high = std::max(high, e);
      }
      // The map takes an inclusive end, hence the -1, and relocated addresses, unlike the bounds
      // returned to the caller.
      if (pst != nullptr && b < e && cu->objfile->psymtabs_addrmap != nullptr)
        addrmap_set_empty(cu->objfile->psymtabs_addrmap, b + baseaddr, e + baseaddr - 1, pst);
    };
    if (!walk_ranges(attr->u.unsnd, cu, _("Offset %d out of bounds for DW_AT_ranges attribute"), true, record))
      return 0;
    ret = -1;
  }
  // Equal bounds pass this test, so a caller may get an empty span and a nonzero result.
  if (high < low)
    return 0;
  // When no section really lies at address 0, a low pc of 0 is taken to mean code that was not
  // kept, and the DIE counts as having no bounds.
  if (low == 0 && !dwarf2_per_objfile->has_section_at_zero)
    return 0;
  *lowpc = low;
  *highpc = high;
  return ret;
}

static void dwarf2_get_subprogram_pc_bounds(die_info *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_cu *cu,
                                            int depth = 0) {
  // Widens the caller's bounds rather than setting them, so they must already hold a span or the
  // empty one, low all ones and high 0. A subprogram without bounds changes nothing itself, yet in
  // Ada its nested ones are still searched.
  CORE_ADDR low, high;
  if (dwarf2_get_pc_bounds(die, &low, &high, cu, nullptr)) {
    *lowpc = std::min(*lowpc, low);
    *highpc = std::max(*highpc, high);
  }
  // Only Ada nests subprograms.
  if (cu->lang != unit_lang_ada || depth >= max_scope_nesting)
    return;
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling)
    if (child->tag == DW_TAG_subprogram || child->tag == DW_TAG_lexical_block)
      dwarf2_get_subprogram_pc_bounds(child, lowpc, highpc, cu, depth + 1);
}

// A scope's own bounds win. Only without them is the span gathered from its subprograms and from
// nested namespaces and modules. When nothing has code the result is low all ones and high 0,
// which callers have to recognize.
static void get_scope_pc_bounds(die_info *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_cu *cu,
                                int depth = 0) {
  // The identity values for min and max: the first span found replaces both, and a low still all
  // ones shows that none was found.
  CORE_ADDR best_low = ~CORE_ADDR(0), best_high = 0;
  CORE_ADDR current_low, current_high;
  if (dwarf2_get_pc_bounds(die, &current_low, &current_high, cu, nullptr)) {
    best_low = current_low;
    best_high = current_high;
  } else if (depth < max_scope_nesting) {
    for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      switch (child->tag) {
      case DW_TAG_subprogram:
        dwarf2_get_subprogram_pc_bounds(child, &best_low, &best_high, cu);
        break;
      case DW_TAG_namespace:
      case DW_TAG_module:
        get_scope_pc_bounds(child, &current_low, &current_high, cu, depth + 1);
        // The nested call always sets both values, so an empty scope is known by its low bound. It
        // has no span to merge.
        if (current_low != ~CORE_ADDR(0)) {
          best_low = std::min(best_low, current_low);
          best_high = std::max(best_high, current_high);
        }
        break;
      default:
        break;
      }
    }
  }
  *lowpc = best_low;
  *highpc = best_high;
}

static void dwarf2_record_block_ranges(die_info *die, block *block, CORE_ADDR baseaddr, dwarf2_cu *cu) {
  // Records the exact pieces of a block, where finish_block is given only its outer bounds. Both
  // kinds of attribute are looked at, and ends become inclusive: low 0x1000 and high 0x1040 are
  // recorded as 0x1000 to 0x103f. Empty pieces are left out, since the -1 would put their end
  // before their start.
  attribute *attr = dwarf2_attr(die, DW_AT_high_pc, cu);
  if (attr != nullptr) {
    attribute *attr_low = dwarf2_attr(die, DW_AT_low_pc, cu);
    CORE_ADDR high;
    if (attr_low != nullptr && attr_low->form == DW_FORM_addr && high_pc_value(attr, attr_low->u.addr, &high) &&
        high > attr_low->u.addr)
      record_block_range(block, baseaddr + attr_low->u.addr, baseaddr + high - 1);
  }
  attr = dwarf2_attr(die, DW_AT_ranges, cu);
  if (attr != nullptr)
    walk_ranges(attr->u.unsnd, cu, _("Offset %lu out of bounds for DW_AT_ranges attribute"), false,
                [&](CORE_ADDR b, CORE_ADDR e) {
                  if (e > b)
                    record_block_range(block, baseaddr + b, baseaddr + e - 1);
                });
}

void dwarf2_find_base_address(die_info *die, dwarf2_cu *cu) {
  // Sets the base that walk_ranges starts from, so it has to run before any range list of the unit
  // is read. The low pc is consulted only if there is no entry pc. A unit with neither leaves the
  // base unknown, which is different from a known base of 0: its lists must then choose a base
  // themselves.
  cu->base_known = 0;
  cu->base_address = 0;
  attribute *attr = dwarf2_attr(die, DW_AT_entry_pc, cu);
  if (attr == nullptr)
    attr = dwarf2_attr(die, DW_AT_low_pc, cu);
  if (attr != nullptr && attr->form == DW_FORM_addr) {
    cu->base_address = attr->u.addr;
    cu->base_known = 1;
  }
}

// ---------------------------------------------------------------- the line sink

namespace {
// Rows of the line program into the builder's subfiles.
struct builder_sink : line_program_sink {
  objfile *objf;
  const char *comp_dir;
  kvtarch *arch;
  void start_subfile(const char *filename, const char *dirname) override {
    // The directory is put in front of relative names only: "src" and "a.c" give "src/a.c". The ::
    // is needed in these methods because the members hide the builder's functions of the same
    // names.
    if (filename[0] != '/' && dirname != nullptr) {
      std::string name = std::string(dirname) + "/" + filename;
      ::start_subfile(name.c_str(), comp_dir);
    } else
      ::start_subfile(filename, comp_dir);
  }
  void *current_subfile() override { return ::current_subfile; }
  // The address is passed through the architecture first, so that bits which are not part of the
  // address do not end up in the line table.
  void record_line(void *subfile, int line, CORE_ADDR pc) override {
    ::record_line(static_cast<struct subfile *>(subfile), line, kvtarch_addr_bits_remove(arch, pc));
  }
  void finish_file(file_entry *fe, void *main_subfile) override {
    // Works on whichever subfile is current, so the one for fe must have been started before this
    // call. The main file is passed over and its entry left as it was. Other files get a symtab on
    // first need, and entries that share a subfile share its symtab.
    struct subfile *sf = ::current_subfile;
    if (sf == main_subfile)
      return;
    if (sf->symtab == nullptr)
      sf->symtab = allocate_symtab(sf->name, objf);
    fe->symtab = sf->symtab;
  }
};
} // namespace

// ---------------------------------------------------------------- scopes

static void process_children(die_info *die, dwarf2_cu *cu) {
  // A list of children ends at a null sibling or at a DIE with tag 0; the other loops over
  // children here stop the same way.
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling)
    process_die(child, cu);
}

// A "HOST:.:/PATH" directory loses its host prefix.
static const char *strip_host_prefix(const char *dir) {
  // Only the first colon counts, with a dot before it and a slash after it: "host.:/src" gives
  // "/src", while "c:/src" comes back whole. The test against dir keeps cp[-1] inside the string.
  // The result points into the argument and lives no longer than it does.
  const char *cp = strchr(dir, ':');
  if (cp != nullptr && cp != dir && cp[-1] == '.' && cp[1] == '/')
    return cp + 1;
  return dir;
}

static const char *attr_string(die_info *die, unsigned name, dwarf2_cu *cu) {
  attribute *attr = dwarf2_attr(die, name, cu);
  // u.str is read only for the two string forms; an attribute of another form is treated as
  // missing.
  if (attr == nullptr || (attr->form != DW_FORM_string && attr->form != DW_FORM_strp))
    return nullptr;
  return attr->u.str;
}

static void name_and_dir(die_info *die, dwarf2_cu *cu, const char **name, const char **comp_dir,
                         std::string *dir_copy) {
  *name = attr_string(die, DW_AT_name, cu);
  *comp_dir = attr_string(die, DW_AT_comp_dir, cu);
  // With no directory given, an absolute name supplies one: "/src/a.c" gives "/src". The text is
  // held by dir_copy, so the caller's string must stay alive and unchanged for as long as
  // *comp_dir is used.
  if (*comp_dir == nullptr && *name != nullptr && (*name)[0] == '/') {
    const char *slash = strrchr(*name, '/');
    dir_copy->assign(*name, size_t(slash - *name));
    *comp_dir = dir_copy->c_str();
  }
}

void find_file_and_directory(die_info *die, dwarf2_cu *cu, const char **name, const char **comp_dir,
                             std::string *dir_copy) {
  // Unlike name_and_dir, which may leave the name null, this always yields a name, and it strips
  // the host prefix from the directory. The directory can still be null.
  name_and_dir(die, cu, name, comp_dir, dir_copy);
  if (*comp_dir != nullptr)
    *comp_dir = strip_host_prefix(*comp_dir);
  if (*name == nullptr)
    *name = "<unknown>";
}

// Language and producer of a unit DIE, and a new symtab for it.
static void start_unit_symtab(die_info *die, dwarf2_cu *cu, const char *name, const char *comp_dir,
                              CORE_ADDR lowpc) {
  attribute *attr = dwarf2_attr(die, DW_AT_language, cu);
  if (attr != nullptr)
    set_cu_language(unsigned(attr->u.unsnd), cu);
  // Without the attribute, cu->producer keeps what it held before, possibly null, which the test
  // below allows for.
  const char *producer = attr_string(die, DW_AT_producer, cu);
  if (producer != nullptr)
    cu->producer = producer;
  // This producer says C whatever the unit is.
  if (cu->producer != nullptr && strstr(cu->producer, "IBM XL C for OpenCL") != nullptr)
    cu->language = DW_LANG_OpenCL;
  processing_xqr_compilation = 2;
  // Cleared before any child is read, so that namespaces of an earlier unit do not affect the
  // functions of this one.
  processing_has_namespace_info = 0;
  start_symtab(name, comp_dir, lowpc);
  record_debugformat("DWARF 2");
  record_producer(cu->producer);
}

// Reads a compile unit in a fixed order: bounds, symtab, line program, children, macros. The line
// header is shared state in cu for the later steps and is released at the end. The symtab is
// started here but not ended here.
static void read_file_scope(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  CORE_ADDR lowpc, highpc;
  get_scope_pc_bounds(die, &lowpc, &highpc, cu);
  // No code was found in the unit, so highpc is 0 and lowpc joins it. Adding baseaddr to the
  // all-ones value would wrap around instead.
  if (lowpc == ~CORE_ADDR(0))
    lowpc = highpc;
  lowpc += baseaddr;
  highpc += baseaddr;
  const char *name, *comp_dir;
  // Must outlive every use of comp_dir below, down to the macros, since comp_dir may point into
  // it.
  std::string dir_copy;
  find_file_and_directory(die, cu, &name, &comp_dir, &dir_copy);
  start_unit_symtab(die, cu, name, comp_dir, lowpc);
  // Frees the line header both at the end and when an error cuts the reading short. Clearing the
  // pointer keeps later code from using the freed header. It is made before the header exists, so
  // the callback has to accept null.
  cleanup *back_to = make_cleanup(
      [](void *p) {
        dwarf2_cu *c = static_cast<dwarf2_cu *>(p);
        if (c->line_header != nullptr)
          free_line_header(c->line_header);
        c->line_header = nullptr;
      },
      cu);
  attribute *attr = dwarf2_attr(die, DW_AT_stmt_list, cu);
  // The offset is narrowed to unsigned for the call. A larger one would be cut down to some other
  // offset, so it is ignored and the unit goes without line information.
  if (attr != nullptr && attr->u.unsnd <= 0xffffffffu) {
    line_header *lh = dwarf_decode_line_header(unsigned(attr->u.unsnd), objfile->obfd, cu);
    if (lh != nullptr) {
      // From here on the cleanup above is responsible for the header, even if decoding the lines
      // fails.
      cu->line_header = lh;
      // Before the children, so that their DW_AT_decl_file finds the
      // symtab of its file.
      builder_sink sink;
      sink.objf = objfile;
      sink.comp_dir = comp_dir;
      sink.arch = get_objfile_arch(objfile);
      dwarf_decode_lines_1(lh, comp_dir, objfile->obfd, cu, &sink);
    }
  }
  process_children(die, cu);
  attr = dwarf2_attr(die, DW_AT_macro_info, cu);
  // Macros need the file table of the line header, so this comes before the cleanups run and is
  // skipped if no header was read.
  if (attr != nullptr && cu->line_header != nullptr && attr->u.unsnd <= 0xffffffffu)
    dwarf_decode_macros(cu->line_header, unsigned(attr->u.unsnd), comp_dir, objfile->obfd, cu);
  do_cleanups(back_to);
}

// A type unit is read without looking for code bounds or line information, so the text offset
// alone serves as its start address. Missing children are an error here, not a complaint, and end
// the reading of the unit.
static void read_type_unit_scope(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  const char *name, *comp_dir;
  std::string dir_copy;
  name_and_dir(die, cu, &name, &comp_dir, &dir_copy);
  if (name == nullptr)
    name = "<unknown>";
  start_unit_symtab(die, cu, name, comp_dir, objfile_text_offset(objfile));
  if (die->child == nullptr) {
    dump_die_for_error(die);
    error(_("Dwarf Error: Missing children for type unit [in module %s]"), objfile->name);
  }
  process_children(die, cu);
}

static bool tags_match(unsigned tag, unsigned origin_tag) {
  // Not symmetric: an inlined subroutine may have a subprogram as its origin, but not the other
  // way round.
  return tag == origin_tag || (tag == DW_TAG_inlined_subroutine && origin_tag == DW_TAG_subprogram);
}

// Completes a function from its abstract instance by processing those children of the origin that
// no child of DIE refers to. If the origin has children at 0x20, 0x30 and 0x40, and children of
// DIE refer to 0x20 and 0x40, only 0x30 is processed. Processing the others too would enter them
// twice.
static void inherit_abstract_dies(die_info *die, dwarf2_cu *cu) {
  attribute *attr = dwarf2_attr_no_follow(die, DW_AT_abstract_origin, cu);
  if (attr == nullptr)
    return;
  dwarf2_cu *origin_cu = cu;
  // May move origin_cu to another unit. The inherited children must then be processed with that
  // unit, because their own references are relative to it.
  die_info *origin_die = follow_die_ref(die, attr, &origin_cu);
  // A DIE that is its own origin would process itself again.
  if (origin_die == die)
    return;
  // The origin's unit gets its list back by a cleanup, not a destructor:
  // an error's cleanups free the units it loaded (the origin's among
  // them) before the stack unwinds, and a cleanup made here runs first.
  struct saved_list {
    dwarf2_cu *cu;
    void *list;
  } saved{origin_cu, origin_cu->list_in_scope};
  cleanup *back_to = make_cleanup(
      [](void *p) {
        saved_list *s = static_cast<saved_list *>(p);
        s->cu->list_in_scope = s->list;
      },
      &saved);
  // Symbols of the inherited children go to the list of the unit they are read with, so that unit
  // is pointed at the list of the function being built.
  origin_cu->list_in_scope = cu->list_in_scope;
  if (!tags_match(die->tag, origin_die->tag))
    complaint(&symfile_complaints, _("DIE 0x%x and its abstract origin 0x%x have different tags"), die->offset,
              origin_die->offset);
  std::vector<unsigned> offsets;
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
    die_info *child_origin = child;
    dwarf2_cu *child_origin_cu = cu;
    // Follows the chain to its last DIE, since an origin can itself have an origin. The limit also
    // ends a chain that runs in a circle.
    for (int hops = 0;; hops++) {
      attribute *a = dwarf2_attr_no_follow(child_origin, DW_AT_abstract_origin, child_origin_cu);
      if (a == nullptr)
        break;
      if (hops >= max_origin_chain) {
        complaint(&symfile_complaints, _("reference chain from DIE at 0x%x is too long"), child->offset);
        break;
      }
      child_origin = follow_die_ref(child_origin, a, &child_origin_cu);
    }
    if (child_origin != child) {
      if (!tags_match(child->tag, child_origin->tag))
        complaint(&symfile_complaints, _("Child DIE 0x%x and its abstract origin 0x%x have different tags"),
                  child->offset, child_origin->offset);
      // Only direct children of origin_die are noted. This also keeps the offsets comparable, as
      // they then all belong to one unit. A child with an origin elsewhere suppresses nothing in
      // the loop below.
      if (child_origin->parent != origin_die)
        complaint(&symfile_complaints, _("Child DIE 0x%x and its abstract origin 0x%x have different parents"),
                  child->offset, child_origin->offset);
      else
        offsets.push_back(child_origin->offset);
    }
  }
  // Both the check for equal neighbors and the binary search need the offsets sorted.
  std::sort(offsets.begin(), offsets.end());
  for (size_t i = 1; i < offsets.size(); i++)
    if (offsets[i - 1] == offsets[i])
      complaint(&symfile_complaints, _("Multiple children of DIE 0x%x refer to DIE 0x%x as their abstract origin"),
                die->offset, offsets[i]);
  for (die_info *origin_child = origin_die->child; origin_child != nullptr && origin_child->tag != 0;
       origin_child = origin_child->sibling)
    if (!std::binary_search(offsets.begin(), offsets.end(), origin_child->offset))
      process_die(origin_child, origin_cu);
  do_cleanups(back_to);
}

static void read_lexical_block_scope(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  CORE_ADDR lowpc, highpc;
  // A block without a range loses its children.
  if (!dwarf2_get_pc_bounds(die, &lowpc, &highpc, cu, nullptr))
    return;
  lowpc += baseaddr;
  highpc += baseaddr;
  // Starts a fresh list of local symbols and keeps the enclosing one in the context, from which it
  // is restored at the end.
  push_context(0, lowpc);
  process_children(die, cu);
  struct context_stack *ctx = pop_context();
  // A block that declares nothing gets no block object. finish_block has to take the current lists
  // before the enclosing ones are put back.
  if (local_symbols != nullptr || using_directives != nullptr) {
    block *block = finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr, highpc, objfile);
    dwarf2_record_block_ranges(die, block, baseaddr, cu);
  }
  local_symbols = ctx->locals;
  using_directives = ctx->using_directives;
}

// A member function defined out of its class (DW_AT_specification, maybe
// through the abstract instance of an inlined one) is noted against its
// declaration in the class, so that calling the member runs this very
// function and not another of the same name.  Only within the unit: a
// class read from another unit finds its member by name.
static void note_member_definition(die_info *die, symbol *sym, dwarf2_cu *cu) {
  // Climbs from the definition towards its declaration. An out-of-line copy may go by abstract
  // origin to the abstract instance, then by specification to the member in the class. The
  // specification is preferred where a DIE has both. The climb stops at the first DIE whose parent
  // is a class, structure or union.
  die_info *decl = die;
  for (int hops = 0; hops < max_origin_chain; hops++) {
    attribute *ref = dwarf2_attr_no_follow(decl, DW_AT_specification, cu);
    if (ref == nullptr)
      ref = dwarf2_attr_no_follow(decl, DW_AT_abstract_origin, cu);
    if (ref == nullptr)
      return;
    dwarf2_cu *ref_cu = cu;
    die_info *next = follow_die_ref(decl, ref, &ref_cu);
    if (ref_cu != cu || next == decl)
      return;
    decl = next;
    die_info *parent = decl->parent;
    if (parent != nullptr && (parent->tag == DW_TAG_structure_type || parent->tag == DW_TAG_class_type ||
                              parent->tag == DW_TAG_union_type)) {
      if (cu->method_definitions == nullptr)
        cu->method_definitions = new std::unordered_map<unsigned, symbol *>;
      // The key is the declaration's offset. A second, different symbol for the same declaration
      // turns the entry null, so neither is picked. It then stays null, because the caller passes
      // only non-null symbols and none of them can equal it.
      auto [it, added] = cu->method_definitions->emplace(decl->offset, sym);
      if (!added && it->second != sym)
        it->second = nullptr;
      return;
    }
  }
}

// Builds the symbol and block of a function with code. Its own children come first, then those
// inherited from the abstract origin, then the using directives of its declarations, all between
// push_context and pop_context so that they land in this function's lists.
static void read_func_scope(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  // An inlined subroutine without its call site is a plain block.
  if (die->tag == DW_TAG_inlined_subroutine &&
      (dwarf2_attr(die, DW_AT_call_line, cu) == nullptr || dwarf2_attr(die, DW_AT_call_file, cu) == nullptr)) {
    read_lexical_block_scope(die, cu);
    return;
  }
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  const char *name = dwarf2_name(die, cu);
  if (name == nullptr) {
    complaint(&symfile_complaints, _("missing name for subprogram DIE at %d"), die->offset);
    return;
  }
  CORE_ADDR lowpc, highpc;
  // Declarations and abstract instances end here without a symbol. The children of an abstract
  // instance are read later, through the concrete functions that inherit them. Only a function not
  // marked external draws a complaint.
  if (!dwarf2_get_pc_bounds(die, &lowpc, &highpc, cu, nullptr)) {
    attribute *attr = dwarf2_attr(die, DW_AT_external, cu);
    if (attr == nullptr || attr->u.unsnd == 0)
      complaint(&symfile_complaints, _("cannot get low and high bounds for subprogram DIE at %d"), die->offset);
    return;
  }
  lowpc += baseaddr;
  highpc += baseaddr;
  struct context_stack *ctx = push_context(0, lowpc);
  ctx->name = new_symbol(die, read_type_die(die, cu), cu);
  attribute *attr = dwarf2_attr(die, DW_AT_frame_base, cu);
  if (attr != nullptr && ctx->name != nullptr)
    dwarf2_symbol_mark_computed(attr, ctx->name, cu);
  // Must be set before the children are read, or the function's variables would go to the list of
  // the enclosing scope.
  cu->list_in_scope = &local_symbols;
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
    // Template parameters name the function's arguments of its template;
    // they are no symbols of its block.
    if (child->tag == DW_TAG_template_type_param || child->tag == DW_TAG_template_value_param)
      continue;
    process_die(child, cu);
  }
  inherit_abstract_dies(die, cu);
  // Using directives of the declaring scope reach the function's block.
  if (cu->lang == unit_lang_cplus) {
    // Walks the whole chain of specifications, and spec_cu follows along when one leads into
    // another unit. Only imported modules are taken from each declaration; its other children are
    // not processed again.
    dwarf2_cu *spec_cu = cu;
    die_info *spec_die = die;
    for (int hops = 0; hops < max_origin_chain; hops++) {
      attribute *spec = dwarf2_attr_no_follow(spec_die, DW_AT_specification, spec_cu);
      if (spec == nullptr)
        break;
      die_info *next = follow_die_ref(spec_die, spec, &spec_cu);
      if (next == spec_die)
        break;
      spec_die = next;
      for (die_info *child = spec_die->child; child != nullptr && child->tag != 0; child = child->sibling)
        if (child->tag == DW_TAG_imported_module)
          process_die(child, spec_cu);
    }
  }
  ctx = pop_context();
  block *block = finish_block(ctx->name, &local_symbols, ctx->old_blocks, lowpc, highpc, objfile);
  if (ctx->name != nullptr && (cu->lang == unit_lang_cplus || cu->lang == unit_lang_fortran))
    cp_set_block_scope(ctx->name, block, objfile->objfile_obstack, determine_prefix(die, cu),
                       processing_has_namespace_info);
  dwarf2_record_block_ranges(die, block, baseaddr, cu);
  // Inlined copies are left out: only a subprogram with its own code can stand for the member.
  if (ctx->name != nullptr && die->tag == DW_TAG_subprogram && cu->lang == unit_lang_cplus)
    note_member_definition(die, ctx->name, cu);
  // finish_block is done with the current lists by now, so the enclosing scope gets back the ones
  // saved by push_context.
  local_symbols = ctx->locals;
  param_symbols = ctx->params;
  using_directives = ctx->using_directives;
  // Only the outermost function returns to the file's list. After a nested one, list_in_scope
  // still points at local_symbols, which now holds the enclosing function's symbols again.
  if (context_stack_depth == 0)
    cu->list_in_scope = &file_symbols;
}

static bool attr_constant_value(attribute *attr, CORE_ADDR *value) {
  switch (attr->form) {
  case DW_FORM_sdata:
    *value = CORE_ADDR(attr->u.snd);
    return true;
  case DW_FORM_udata: case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8:
    *value = CORE_ADDR(attr->u.unsnd);
    return true;
  default:
    return false;
  }
}

static void read_common_block(die_info *die, dwarf2_cu *cu) {
  // Stays 0 when the block has no usable location, and each member's offset is then its whole
  // address.
  CORE_ADDR base = 0;
  attribute *attr = dwarf2_attr(die, DW_AT_location, cu);
  if (attr != nullptr) {
    if (attr_form_is_block(attr))
      base = decode_locdesc(attr->u.blk, cu);
    else if (attr_form_is_section_offset(attr))
      complaint(&symfile_complaints, _("location expression too complex"));
    else
      dwarf2_invalid_attrib_class_complaint("DW_AT_location", "common block member");
  }
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
    // Each member's address is the block's base plus its offset: base 0x2000 and offset 8 give
    // 0x2008. A member without a symbol or a location is passed over and not added to the global
    // list.
    symbol *sym = new_symbol(child, nullptr, cu);
    attribute *loc = dwarf2_attr(child, DW_AT_data_member_location, cu);
    if (sym == nullptr || loc == nullptr)
      continue;
    CORE_ADDR byte_offset = 0;
    // The data4 and data8 forms can stand for a section offset or for a constant. Here they are
    // taken as constants, so they have to be excluded before the general test.
    if (attr_form_is_section_offset(loc) && loc->form != DW_FORM_data4 && loc->form != DW_FORM_data8)
      complaint(&symfile_complaints, _("location expression too complex"));
    else if (attr_constant_value(loc, &byte_offset))
      ;
    else if (attr_form_is_block(loc))
      byte_offset = decode_locdesc(loc->u.blk, cu);
    else
      dwarf2_invalid_attrib_class_complaint("DW_AT_data_member_location", "common block member");
    SYMBOL_VALUE_ADDRESS(sym) = base + byte_offset;
    add_symbol_to_list(sym, &global_symbols);
  }
}

// The central dispatch, reached again from the scope readers for each child. Symbols go to
// whatever list is in scope in cu, so a reader has to set that up before it calls this for its
// children. Tags without a case are offered to new_symbol without a type.
void process_die(die_info *die, dwarf2_cu *cu) {
  nesting_guard nesting(die);
  switch (die->tag) {
  case DW_TAG_padding:
    break;
  case DW_TAG_compile_unit:
  case DW_TAG_type_unit:
    // Only the root of a unit starts a symtab; one nested in it is damage.
    if (die->parent != nullptr)
      complaint(&symfile_complaints, _("unit DIE at 0x%x nested in DIE 0x%x ignored"), die->offset,
                die->parent->offset);
    else if (die->tag == DW_TAG_compile_unit)
      read_file_scope(die, cu);
    else
      read_type_unit_scope(die, cu);
    break;
  case DW_TAG_subprogram:
  case DW_TAG_inlined_subroutine:
    read_func_scope(die, cu);
    break;
  case DW_TAG_lexical_block:
  case DW_TAG_try_block:
  case DW_TAG_catch_block:
    read_lexical_block_scope(die, cu);
    break;
  case DW_TAG_class_type:
  case DW_TAG_interface_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
    process_structure_scope(die, cu);
    break;
  case DW_TAG_enumeration_type:
    process_enumeration_scope(die, cu);
    break;
  // Read when something refers to them.
  case DW_TAG_subroutine_type:
  case DW_TAG_set_type:
  case DW_TAG_array_type:
  case DW_TAG_pointer_type:
  case DW_TAG_ptr_to_member_type:
  case DW_TAG_reference_type:
  case DW_TAG_rvalue_reference_type:
  case DW_TAG_string_type:
    break;
  case DW_TAG_base_type:
  case DW_TAG_subrange_type:
  case DW_TAG_typedef:
    // The type is read at once, even if nothing refers to it, so that its name can be looked up.
    new_symbol(die, read_type_die(die, cu), cu);
    break;
  case DW_TAG_common_block:
    read_common_block(die, cu);
    break;
  case DW_TAG_common_inclusion:
    break;
  case DW_TAG_namespace:
    // Set before the namespace is read, so that functions inside it already see the flag.
    processing_has_namespace_info = 1;
    read_namespace(die, cu);
    break;
  case DW_TAG_module:
    processing_has_namespace_info = 1;
    process_children(die, cu);
    break;
  case DW_TAG_imported_declaration:
  case DW_TAG_imported_module:
    processing_has_namespace_info = 1;
    // In Fortran, an imported module may have children, which describe renamed or selected
    // entities, so that case draws no complaint.
    if (die->child != nullptr && (die->tag == DW_TAG_imported_declaration || cu->lang != unit_lang_fortran))
      complaint(&symfile_complaints, _("Tag '%s' has unexpected children"), dwarf_tag_name(die->tag));
    read_import_statement(die, cu);
    break;
  default:
    new_symbol(die, nullptr, cu);
    break;
  }
}

// The whole range of the unit DIE, for the end of its symtab.
void dwarf2_unit_pc_bounds(die_info *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_cu *cu) {
  // The bounds are unrelocated, and a unit without code gives low all ones and high 0.
  // read_file_scope adjusts that case for itself, but here the caller gets it as it is.
  get_scope_pc_bounds(die, lowpc, highpc, cu);
}
