// The DWARF reader's own records, shared by its source files only: the
// per-object-file record, per-unit entries, unit records, abbreviations,
// attributes and DIEs, and the primitive readers over the checked cursor.
#ifndef KVT_DWARF_DWARF2READ_INTERNAL_H
#define KVT_DWARF_DWARF2READ_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kvt/defs.h"
#include "kvt/dwarf/dwarf2read.h"
#include "oxl/cursor.h"

struct objalloc;
struct objfile;
struct oxl;
struct oxl_section;
struct type;
struct symbol;
struct partial_symtab;
struct dwarf2_cu;
struct die_info;
struct line_header;

enum dwarf_tag : unsigned {
#define DW_TAG(name, code) name = code,
#include "kvt/dwarf/dwarf2-names.def"
};
enum dwarf_attribute : unsigned {
#define DW_AT(name, code) name = code,
#include "kvt/dwarf/dwarf2-names.def"
};
enum dwarf_form : unsigned {
#define DW_FORM(name, code) name = code,
#include "kvt/dwarf/dwarf2-names.def"
};

// The Ada compiler's descriptive-type attribute.
constexpr unsigned DW_AT_descriptive_type_ada = 0x2302;

enum : unsigned {
  DW_LANG_C89 = 0x01, DW_LANG_C = 0x02, DW_LANG_Ada83 = 0x03, DW_LANG_C_plus_plus = 0x04,
  DW_LANG_Cobol74 = 0x05, DW_LANG_Cobol85 = 0x06, DW_LANG_Fortran77 = 0x07, DW_LANG_Fortran90 = 0x08,
  DW_LANG_Pascal83 = 0x09, DW_LANG_Modula2 = 0x0a, DW_LANG_Java = 0x0b, DW_LANG_C99 = 0x0c,
  DW_LANG_Ada95 = 0x0d, DW_LANG_Fortran95 = 0x0e, DW_LANG_PLI = 0x0f, DW_LANG_ObjC = 0x10,
  DW_LANG_ObjC_plus_plus = 0x11, DW_LANG_UPC = 0x12, DW_LANG_D = 0x13, DW_LANG_OpenCL = 0x15,
  DW_LANG_Mips_Assembler = 0x8001,
};

// The languages a unit can be in, as the reader distinguishes them.
enum dwarf_unit_language {
  unit_lang_minimal, unit_lang_c, unit_lang_cplus, unit_lang_ada, unit_lang_fortran,
  unit_lang_pascal, unit_lang_m2, unit_lang_java, unit_lang_objc, unit_lang_d, unit_lang_asm,
  unit_lang_opencl,
};

struct dwarf2_section_info {
  oxl_section *asection;
  const uint8_t *buffer;
  size_t size;
  // The contents are a heap block of the object-file library's (inflated
  // or relocated) that the record frees.
  uint8_t *owned;
  bool readin;
};

struct signatured_type;

struct dwarf2_per_cu_data {
  // Offset of the unit header in its section and the unit's whole length
  // with its initial-length field.
  unsigned int offset;
  unsigned int length;
  unsigned int queued : 1;
  unsigned int load_all_dies : 1;
  unsigned int from_debug_types : 1;
  // The unit's header names a version the reader does not read: every
  // reader passes over the unit.
  unsigned int refused : 1;
  dwarf2_cu *cu;
  struct objfile *objfile;
  // The partial symbol table of the unit, or the index's quick record.
  union {
    partial_symtab *psymtab;
    void *quick;
  } v;
};

struct signatured_type {
  uint64_t signature;
  unsigned int offset;
  unsigned int type_offset;
  dwarf2_per_cu_data per_cu;
  // The DW_AT_name of the type DIE, once looked for (null without one).
  const char *name;
  bool name_read;
};

struct dwarf2_per_objfile {
  dwarf2_section_info info, abbrev, line, loc, macinfo, str, ranges, types, frame, eh_frame, kvt_index;
  struct objfile *objfile;
  dwarf2_per_cu_data **all_comp_units;
  int n_comp_units;
  int n_type_comp_units;
  dwarf2_per_cu_data **type_comp_units;
  dwarf2_per_cu_data *read_in_chain;
  std::unordered_map<uint64_t, signatured_type *> *signatured_types;
  // Slot order of the signature table: the order type units are numbered.
  std::vector<signatured_type *> *signatured_order;
  int has_section_at_zero;
  bool using_index;
  void *index_table;
  int reading_partial_symbols;
  // A refused unit of the file was reported (the first one only).
  bool refusal_reported;
  std::unordered_map<unsigned, type *> *debug_info_type_hash;
  std::unordered_map<unsigned, type *> *debug_types_type_hash;
  // The open file the record was made for: an object file freed without
  // its reader's finish, and another made at its address, get a new one.
  unsigned int obfd_id;
  // The per-unit entries made (they live on the object file's pool).
  std::vector<const dwarf2_per_cu_data *> *units;
};

extern dwarf2_per_objfile *dwarf2_per_objfile;

// Enters a per-unit entry made on the object file's pool among the reader's.
void dwarf2_register_unit(const dwarf2_per_cu_data *u);

struct comp_unit_head {
  uint64_t length;
  unsigned short version;
  unsigned char addr_size;
  unsigned char signed_addr_p;
  unsigned int abbrev_offset;
  unsigned int offset_size;
  unsigned int initial_length_size;
  unsigned int offset;
  unsigned int first_die_offset;
};

struct attr_abbrev {
  unsigned short name;
  unsigned short form;
};

// One step of skipping a DIE: FIXED bytes of fixed-size attributes, then
// one attribute of FORM, whose size is in the DIE.
struct abbrev_skip_step {
  unsigned int fixed;
  unsigned short form;
  // How the direct skip reads FORM's size.
  enum : unsigned char { by_number, by_length, by_byte_length, by_string, by_cursor } kind;
};

// One step of reading a partial DIE: FIXED bytes of attributes nothing
// keeps, then attribute INDEX, stepped over by its size in the DIE or read.
struct partial_read_step {
  unsigned int fixed;
  unsigned short index;
  // Stepped over (0), read in general (1), or read by one of the partial
  // reader's own cases for a common attribute and form.
  unsigned char action;
};

struct abbrev_info {
  unsigned int number;
  unsigned int tag;
  unsigned short has_children;
  unsigned short num_attrs;
  attr_abbrev *attrs;
  abbrev_info *next;
  // How a DIE of this abbreviation is stepped over, worked out at the first
  // skip: unknown, by the steps below and SKIP_TAIL bytes, or attribute by
  // attribute (a sibling, an indirect or an unknown form).
  enum : unsigned char { skip_unplanned, skip_planned, skip_general } skip_state;
  unsigned short skip_nsteps;
  unsigned int skip_tail;
  abbrev_skip_step *skip_steps;
  // How a partial DIE of this abbreviation is read when the whole DIE is
  // known to lie in its unit: unknown, by the steps below and PARTIAL_TAIL
  // bytes, or attribute by attribute.
  enum : unsigned char { partial_unplanned, partial_planned, partial_general } partial_state;
  unsigned short partial_nsteps;
  unsigned int partial_tail;
  partial_read_step *partial_steps;
};

constexpr int ABBREV_HASH_SIZE = 121;

struct dwarf_block {
  size_t size;
  const uint8_t *data;
};

struct attribute {
  unsigned int name : 16;
  unsigned int form : 15;
  unsigned int string_is_canonical : 1;
  union {
    const char *str;
    dwarf_block *blk;
    uint64_t unsnd;
    int64_t snd;
    CORE_ADDR addr;
    struct signatured_type *signatured_type;
  } u;
};

struct die_info {
  unsigned int tag : 16;
  unsigned int building_fullname : 1;
  unsigned int num_attrs;
  unsigned int abbrev;
  unsigned int offset;
  die_info *child;
  die_info *sibling;
  die_info *parent;
  attribute attrs[1];
};

// A DIE as the partial pass keeps it: only what can name something at
// file scope (on the unit's pool).
struct partial_die_info {
  unsigned int offset;
  unsigned int tag : 16;
  unsigned int has_children : 1;
  unsigned int is_external : 1;
  unsigned int is_declaration : 1;
  unsigned int has_type : 1;
  unsigned int has_specification : 1;
  unsigned int has_pc_info : 1;
  unsigned int scope_set : 1;
  unsigned int has_byte_size : 1;
  unsigned int has_template_arguments : 1;
  unsigned int fixup_called : 1;
  // DW_AT_enum_class: the enumerators are named inside the enumeration.
  unsigned int is_enum_class : 1;
  const char *name;
  const char *linkage_name;
  // The qualified prefix of the children, once scope_set.
  const char *scope;
  dwarf_block *locdesc;
  // Unrelocated.
  CORE_ADDR lowpc, highpc;
  // Section offset of the next sibling from DW_AT_sibling, or 0.
  size_t sibling;
  // Target of DW_AT_specification, DW_AT_abstract_origin or DW_AT_extension.
  unsigned int spec_offset;
  // The type unit a declaration stands for (DW_AT_signature).
  signatured_type *sig;
  partial_die_info *die_parent, *die_child, *die_sibling;
};

// A member function whose linkage name is computed once its unit is read.
struct delayed_method_info {
  type *class_type;
  int fnfield_index;
  int index;
  const char *name;
  die_info *die;
};

// The partial DIEs of a unit that may be looked up by offset.  Most units
// are never asked: the entries are listed as they are read and hashed at
// the first lookup.
struct partial_die_table {
  std::vector<std::pair<unsigned, partial_die_info *>> pending;
  std::unordered_map<unsigned, partial_die_info *> map;

  void add(unsigned offset, partial_die_info *pdi) { pending.emplace_back(offset, pdi); }
  partial_die_info *find(unsigned offset) {
    if (!pending.empty()) {
      map.reserve(map.size() + pending.size());
      // In reading order: a later DIE at an offset replaces an earlier one.
      for (auto &[o, p] : pending)
        map[o] = p;
      pending.clear();
      pending.shrink_to_fit();
    }
    auto it = map.find(offset);
    return it == map.end() ? nullptr : it->second;
  }
};

struct dwarf2_cu {
  struct objfile *objfile;
  comp_unit_head header;
  CORE_ADDR base_address;
  int base_known;
  unsigned int language;
  dwarf_unit_language lang;
  const char *producer;
  // The builder's pending list that new file-scope symbols go to.
  void *list_in_scope;
  abbrev_info **dwarf2_abbrevs;
  // The abbreviations of numbers below abbrevs_by_number_size, by number.
  abbrev_info **abbrevs_by_number;
  unsigned abbrevs_by_number_size;
  objalloc *abbrev_obstack;
  partial_die_table *partial_dies;
  objalloc *comp_unit_obstack;
  dwarf2_per_cu_data *read_in_chain;
  dwarf2_per_cu_data *per_cu;
  int last_used;
  std::unordered_map<unsigned, die_info *> *die_hash;
  die_info *dies;
  std::unordered_set<dwarf2_per_cu_data *> *dependencies;
  struct line_header *line_header;
  std::vector<delayed_method_info> *method_list;
  // The functions defined out of their classes, by the offset of the
  // member's declaration; null where one declaration has several (the
  // versions of a constructor).
  std::unordered_map<unsigned, symbol *> *method_definitions;
  unsigned int mark : 1;
  unsigned int has_form_ref_addr : 1;
  unsigned int has_namespace_info : 1;
};

// A reader over one unit's section: the buffer of ".debug_types" for a
// type unit, else ".debug_info".
struct die_reader_specs {
  oxl *abfd;
  dwarf2_cu *cu;
  const uint8_t *buffer;
  size_t size;
};

// ---- Errors ----

// "Dwarf Error: " TEXT " [in module %s]" with the current object file.
[[noreturn]] void dwarf2_error(const char *fmt, ...) KVT_PRINTF(1, 2);
const char *dwarf2_objfile_name(void);

// ---- Sections ----

void dwarf2_read_section(objfile *objfile, dwarf2_section_info *info);
void dwarf2_per_objfile_free(objfile *objfile, void *d);

// ---- Numbers over the cursor ----

// The initial length at the cursor: its value and the bytes it took
// (4, 8 or 12).
uint64_t read_initial_length(oxl_cursor &c, unsigned int *bytes_read);
uint64_t read_offset_1(oxl_cursor &c, unsigned int offset_size);
CORE_ADDR read_address(oxl_cursor &c, dwarf2_cu *cu);
bool abfd_big_endian(oxl *abfd);

// ---- Unit headers, abbreviations, attributes ----

void read_comp_unit_head(comp_unit_head *cu_header, oxl_cursor &c, oxl *abfd);
// Reads and checks the header of the unit at C's position in SECTION.
void partial_read_comp_unit_head(comp_unit_head *header, oxl_cursor &c, const dwarf2_section_info *section,
                                 oxl *abfd);
// Marks PER_CU, whose header is at OFFSET of SECTION, refused when the
// header's version is one the reader does not read; the first refused
// unit of a file is reported with the header check's error, and reading
// goes on with the other units.  True when the unit is refused.
bool dwarf2_refuse_unit(dwarf2_per_cu_data *per_cu, const dwarf2_section_info *section, size_t offset);
void dwarf2_read_abbrevs(oxl *abfd, dwarf2_cu *cu);
abbrev_info *dwarf2_lookup_abbrev(unsigned int number, dwarf2_cu *cu);
// The abbreviation of the DIE at C (which moves past the number), or null
// for a null entry.
abbrev_info *peek_die_abbrev(oxl_cursor &c, dwarf2_cu *cu);
void dwarf2_free_abbrev_table(void *cu);
void read_attribute(attribute *attr, const attr_abbrev *abbrev, oxl_cursor &c, dwarf2_cu *cu);
dwarf_block *dwarf_alloc_block(dwarf2_cu *cu);
int is_ref_attr(const attribute *attr);
int attr_form_is_block(const attribute *attr);
int attr_form_is_section_offset(const attribute *attr);
int attr_form_is_constant(const attribute *attr);
unsigned int dwarf2_get_ref_die_offset(const attribute *attr);
// Specification and abstract-origin chains are followed this far; a loop
// ends as if the attribute were absent.
constexpr int max_reference_chain = 16;
attribute *dwarf2_attr(die_info *die, unsigned int name, dwarf2_cu *cu);
attribute *dwarf2_attr_no_follow(die_info *die, unsigned int name, dwarf2_cu *cu);
void dwarf2_invalid_attrib_class_complaint(const char *arg1, const char *arg2);

// Walks ABBREV's attributes: the sizes SIZE_OF gives for attribute I (-1
// for none) are summed into runs, each attribute without one ends a run by
// ADD_STEP(run, I).  Returns the run after the last step.
template <class SizeOf, class AddStep>
unsigned plan_attribute_runs(const abbrev_info *abbrev, SizeOf size_of, AddStep add_step) {
  unsigned fixed = 0;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    int size = size_of(i);
    if (size >= 0) {
      fixed += unsigned(size);
      continue;
    }
    add_step(fixed, i);
    fixed = 0;
  }
  return fixed;
}

// The size of FORM in CU when it has one, 0 when it has none, -1 when the
// DIE holds it, -2 when DIEs of the form are not skipped in steps.
int fixed_form_size(unsigned form, const dwarf2_cu *cu);
// Works out how DIEs of ABBREV are skipped (abbrev_info::skip_state).
void plan_abbrev_skip(abbrev_info *abbrev, dwarf2_cu *cu);

// Steps over the DIE at POS of a planned abbreviation reading the bytes
// directly; the position past it, or 0 when it runs past END (the cursor's
// own reads then give the error).
inline __attribute__((always_inline)) size_t skip_planned_die(const uint8_t *data, size_t pos, size_t end,
                                                             const abbrev_info *abbrev) {
  // The usual DIEs of a local or a function: fixed sizes around one
  // expression of fewer than 128 bytes.
  if (abbrev->skip_nsteps == 1 && abbrev->skip_steps[0].kind == abbrev_skip_step::by_length &&
      abbrev->skip_steps[0].fixed < end - pos && data[pos + abbrev->skip_steps[0].fixed] < 0x80) {
    size_t at = pos + abbrev->skip_steps[0].fixed;
    size_t n = data[at];
    if (n + abbrev->skip_tail > end - at - 1)
      return 0;
    return at + 1 + n + abbrev->skip_tail;
  }
  for (unsigned i = 0; i < abbrev->skip_nsteps; i++) {
    const abbrev_skip_step &step = abbrev->skip_steps[i];
    if (step.fixed > end - pos)
      return 0;
    pos += step.fixed;
    // Every form with its size in the DIE takes a byte at least.
    if (pos >= end)
      return 0;
    uint64_t n = 0;
    switch (step.kind) {
    case abbrev_skip_step::by_number:
    case abbrev_skip_step::by_length: {
      uint8_t b = data[pos++];
      n = b & 0x7f;
      for (unsigned shift = 7; b & 0x80; shift += 7) {
        if (pos >= end)
          return 0;
        b = data[pos++];
        if (shift < 64)
          n |= uint64_t(b & 0x7f) << shift;
      }
      if (step.kind == abbrev_skip_step::by_number)
        n = 0;
      break;
    }
    case abbrev_skip_step::by_byte_length:
      n = data[pos++];
      break;
    case abbrev_skip_step::by_string: {
      const void *nul = memchr(data + pos, 0, end - pos);
      if (nul == nullptr)
        return 0;
      n = size_t(static_cast<const uint8_t *>(nul) - (data + pos)) + 1;
      break;
    }
    default:
      return 0;
    }
    if (n > end - pos)
      return 0;
    pos += size_t(n);
  }
  if (abbrev->skip_tail > end - pos)
    return 0;
  return pos + abbrev->skip_tail;
}

// The end of the DIE of ABBREV whose attributes start at C's position when
// it can be stepped over by its planned sizes and lies in C's range; 0 when
// not (C does not move).
inline size_t planned_die_end(const oxl_cursor &c, abbrev_info *abbrev, dwarf2_cu *cu) {
  if (abbrev->skip_state == abbrev_info::skip_unplanned)
    plan_abbrev_skip(abbrev, cu);
  if (abbrev->skip_state != abbrev_info::skip_planned || !c.ok())
    return 0;
  return skip_planned_die(c.data(), c.pos(), c.size(), abbrev);
}
// The section offset VALUE of a unit-relative reference (an error when out
// of range).
unsigned int ref_offset(uint64_t value, dwarf2_cu *cu);
// The string of a DW_FORM_strp attribute at C, null for an empty one.
const char *read_strp_string(oxl_cursor &c, dwarf2_cu *cu);
// The same for the string at offset OFF of .debug_str.
const char *strp_string_at(uint64_t off, dwarf2_cu *cu);
// Steps over an attribute of FORM whose size is in the DIE.
void skip_sized_form(oxl_cursor &c, unsigned form);

// Skips the DIE whose abbreviation has been read and its children.
void skip_one_die(oxl_cursor &c, abbrev_info *abbrev, dwarf2_cu *cu);
void skip_children(oxl_cursor &c, dwarf2_cu *cu);
// A cursor over the unit's extent in its section, at POS.
oxl_cursor unit_cursor(const die_reader_specs *reader, size_t pos);

void init_one_comp_unit(dwarf2_cu *cu, objfile *objfile);
dwarf2_cu *alloc_comp_unit(objfile *objfile);
void init_cu_die_reader(die_reader_specs *reader, dwarf2_cu *cu);
void set_cu_language(unsigned int lang, dwarf2_cu *cu);
// The symbol store's language of the unit.
enum language dwarf2_cu_language(const dwarf2_cu *cu);
void prepare_one_comp_unit(dwarf2_cu *cu, die_info *comp_unit_die);
void *cu_pool_alloc(dwarf2_cu *cu, size_t size);

// ---- Units, the queue and the cache ----

void create_all_comp_units(objfile *objfile);
dwarf2_per_cu_data *dwarf2_find_containing_comp_unit(unsigned int offset, objfile *objfile);
int create_debug_types_hash_table(objfile *objfile);
signatured_type *lookup_signatured_type(uint64_t sig);
// The name of SIG's type DIE: what a unit's stand-in declaration of the
// type, which has none of its own, is called.
const char *signatured_type_name(signatured_type *sig);
void queue_comp_unit(dwarf2_per_cu_data *per_cu);
int maybe_queue_comp_unit(dwarf2_cu *this_cu, dwarf2_per_cu_data *per_cu);
void dwarf2_release_queue(void *);
void free_one_comp_unit(dwarf2_cu *cu);
void free_one_cached_comp_unit(dwarf2_cu *cu);
void free_cached_comp_units(void *);
void free_stack_comp_unit(dwarf2_cu *cu);
void age_cached_comp_units(void);
dwarf2_per_cu_data *dwarf2_queue_head(void);
void dwarf2_queue_pop(void);

// ---- Full DIEs ----

die_info *read_full_die(const die_reader_specs *reader, oxl_cursor &c, int *has_children);
die_info *read_die_and_children(const die_reader_specs *reader, oxl_cursor &c, die_info *parent);
void load_full_comp_unit(dwarf2_per_cu_data *per_cu, objfile *objfile);
void read_signatured_type(objfile *objfile, signatured_type *sig);
die_info *follow_die_offset(unsigned int offset, dwarf2_cu **ref_cu);
die_info *follow_die_ref(die_info *src_die, attribute *attr, dwarf2_cu **ref_cu);
die_info *follow_die_ref_or_sig(die_info *src_die, attribute *attr, dwarf2_cu **ref_cu);

// ---- Dumps ----

void dump_die(die_info *die, int max_level);
void dump_die_for_error(die_info *die);
void dump_die_shallow(ui_file *f, int indent, die_info *die);

// ---- Line programs ----

struct file_entry {
  const char *name;
  unsigned int dir_index;
  unsigned int mod_time;
  unsigned int length;
  int included_p;
  struct symtab *symtab;
};

struct line_header {
  uint64_t total_length;
  unsigned short version;
  uint64_t header_length;
  unsigned char minimum_instruction_length;
  unsigned char maximum_ops_per_instruction;
  unsigned char default_is_stmt;
  int line_base;
  unsigned char line_range;
  unsigned char opcode_base;
  std::vector<unsigned char> standard_opcode_lengths;
  std::vector<const char *> include_dirs;
  std::vector<file_entry> file_names;
  // The program as offsets in ".debug_line".
  size_t statement_program_start, statement_program_end;
};

// Where the rows of a line program go: the table builder when the unit is
// read in full, the partial symbol tables of included files otherwise.
struct line_program_sink {
  virtual ~line_program_sink() = default;
  // Switches to the subfile of FILENAME (DIRNAME may be null).
  virtual void start_subfile(const char *filename, const char *dirname) = 0;
  // The subfile current now, as an opaque handle.
  virtual void *current_subfile() = 0;
  virtual void record_line(void *subfile, int line, CORE_ADDR pc) = 0;
  // After the program: FE's subfile is current; the sink gives it a
  // symtab unless it is the unit's main subfile.
  virtual void finish_file(file_entry *fe, void *main_subfile) = 0;
};

line_header *dwarf_decode_line_header(unsigned int offset, oxl *abfd, dwarf2_cu *cu);
void free_line_header(line_header *lh);
// Runs the program.  With a sink the rows go to it (the full path); without
// one only the files used are marked.
void dwarf_decode_lines_1(line_header *lh, const char *comp_dir, oxl *abfd, dwarf2_cu *cu,
                          line_program_sink *sink);
// The full name of file number FILE of LH (a heap string).
char *file_full_name(int file, line_header *lh, const char *comp_dir);
// The directory of a file entry: its include directory, or null.
const char *file_entry_dir(const line_header *lh, const file_entry *fe);
// Whether LH's program may hold a DW_LNE_define_file, which adds a file to
// the table as the program runs.
bool line_program_may_define_files(const line_header *lh);


// ---- Scopes, partial symbols and expansion ----

struct symbol;
struct block;
struct symtab;

// Set while a unit holds namespace, module or import DIEs.
extern int processing_has_namespace_info;

// The object file's text-section offset (0 when it has no text section).
CORE_ADDR objfile_text_offset(objfile *objfile);

void process_die(die_info *die, dwarf2_cu *cu);
// 0: no usable range; 1: DW_AT_low_pc/DW_AT_high_pc; -1: a range list,
// whose ranges go into the partial-symtab address map when PST is given.
int dwarf2_get_pc_bounds(die_info *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_cu *cu,
                         partial_symtab *pst);
void dwarf2_find_base_address(die_info *die, dwarf2_cu *cu);
// The range of a unit DIE: its own, or that of its subprograms (low all
// ones when none was found).
void dwarf2_unit_pc_bounds(die_info *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_cu *cu);
// The unit's file name ("<unknown>" without one) and compilation
// directory; DIR_COPY keeps a directory made from the name.
void find_file_and_directory(die_info *die, dwarf2_cu *cu, const char **name, const char **comp_dir,
                             std::string *dir_copy);
// Expands PER_CU and every unit queued meanwhile.
void dw2_do_instantiate_symtab(objfile *objfile, dwarf2_per_cu_data *per_cu);
// The read-symtab operation of every DWARF partial symtab.
void dwarf2_psymtab_to_symtab(partial_symtab *pst);
// The index path's record of a unit: its symtab once expanded, and whether
// it was expanded at all.
symtab *dw2_quick_symtab(dwarf2_per_cu_data *per_cu);
bool dw2_quick_readin(dwarf2_per_cu_data *per_cu);
void dw2_quick_set_symtab(dwarf2_per_cu_data *per_cu, symtab *symtab);
// The name hash of the index section's symbol table.
uint32_t mapped_index_string_hash(const char *str);

// ---- Types (kvt/dwarf/dwarf2read-types.cc, -structs.cc) ----

type *die_type(die_info *die, dwarf2_cu *cu);
type *read_type_die(die_info *die, dwarf2_cu *cu);
type *die_containing_type(die_info *die, dwarf2_cu *cu);
type *get_die_type(die_info *die, dwarf2_cu *cu);
type *set_die_type(die_info *die, type *type, dwarf2_cu *cu);
void process_structure_scope(die_info *die, dwarf2_cu *cu);
void process_enumeration_scope(die_info *die, dwarf2_cu *cu);
// The linkage names of the unit's delayed methods, once the unit is read.
void compute_delayed_physnames(dwarf2_cu *cu);

// ---- Names (kvt/dwarf/dwarf2read-names.cc) ----

const char *dwarf2_name(die_info *die, dwarf2_cu *cu);
const char *dwarf2_full_name(const char *name, die_info *die, dwarf2_cu *cu);
const char *dwarf2_physname(const char *name, die_info *die, dwarf2_cu *cu);
const char *determine_prefix(die_info *die, dwarf2_cu *cu);
// The canonical form of NAME for the unit's language (C++ names are
// canonicalised), on OBJFILE's pool when it differs.
const char *dwarf2_canonicalize_name(const char *name, dwarf2_cu *cu, objfile *objfile);
// PREFIX and SUFFIX joined by the unit language's separator, on the object
// file's pool.
char *typename_concat(const char *prefix, const char *suffix, int physname, dwarf2_cu *cu);
void read_import_statement(die_info *die, dwarf2_cu *cu);
// A namespace DIE: its symbol, the using directive of an anonymous one,
// and its children.
void read_namespace(die_info *die, dwarf2_cu *cu);

// ---- Symbols (kvt/dwarf/dwarf2read-symbols.cc) ----

symbol *new_symbol(die_info *die, type *type, dwarf2_cu *cu);
symbol *new_symbol_full(die_info *die, type *type, dwarf2_cu *cu, symbol *space);
int die_is_declaration(die_info *die, dwarf2_cu *cu);
int dwarf2_flag_true_p(die_info *die, unsigned name, dwarf2_cu *cu);
CORE_ADDR decode_locdesc(dwarf_block *blk, dwarf2_cu *cu);
// Gives SYM the location ATTR describes (an expression or a location
// list) as its computed operations; a function symbol so gets its frame
// base.
void dwarf2_symbol_mark_computed(attribute *attr, symbol *sym, dwarf2_cu *cu);

// ---- Macros (kvt/dwarf/dwarf2read-macro.cc) ----

void dwarf_decode_macros(line_header *lh, unsigned int offset, const char *comp_dir, oxl *abfd,
                         dwarf2_cu *cu);

#endif
