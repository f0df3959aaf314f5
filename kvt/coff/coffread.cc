// COFF symbol tables: one pass over the symbols makes the minimal symbols
// and, per ".file" symbol, a full symbol table with the functions between
// ".bf" and ".ef" (their lines from the line-number area), the blocks
// between ".bb" and ".eb", and the types the symbols' type words and
// auxiliary entries describe.  No partial tables are made.  Every index and
// offset read from the file is checked against the data read; a bad one is
// a complaint and its entry is passed over.
#include "kvt/coff/coffread.h"

#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/defs.h"
#include "kvt/dwarf/dwarf2-frame.h"
#include "kvt/dwarf/dwarf2read.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "oxl/coff.h"

// The stabs reader's entries this reader uses (its header's stab type
// names clash with the COFF section numbers).
struct stabs_objfile_state;
stabs_objfile_state *dbx_objfile_state_alloc(objfile *objfile);
void dbx_symfile_finish(objfile *objfile);
void coffstab_build_psymtabs(objfile *objfile, CORE_ADDR textaddr, unsigned int textsize,
                             const std::vector<oxl_section *> &stabsects, file_ptr stabstroffset,
                             unsigned int stabstrsize);

namespace {

// Storage classes.
enum : int {
  // C_EFCN is 255 rather than -1 because read_one_sym masks the class to eight bits before
  // anything compares it.
  C_EFCN = 255, C_NULL = 0, C_AUTO = 1, C_EXT_ = 2, C_STAT_ = 3, C_REG = 4, C_EXTDEF = 5, C_LABEL = 6,
  C_ULABEL = 7, C_MOS = 8, C_ARG = 9, C_STRTAG_ = 10, C_MOU = 11, C_UNTAG_ = 12, C_TPDEF = 13,
  C_USTATIC = 14, C_ENTAG_ = 15, C_MOE = 16, C_REGPARM = 17, C_FIELD = 18, C_BLOCK_ = 100,
  C_FCN_ = 101, C_EOS = 102, C_FILE_ = 103, C_LINE = 104, C_ALIAS = 105, C_HIDDEN = 106,
  C_THUMBEXT = 130, C_THUMBSTAT = 131, C_THUMBLABEL = 134, C_THUMBEXTFUNC = 150,
  C_THUMBSTATFUNC = 151,
};
// Basic types.
enum : unsigned {
  T_VOID = 1, T_CHAR = 2, T_SHORT = 3, T_INT = 4, T_LONG = 5, T_FLOAT = 6, T_DOUBLE = 7,
  T_STRUCT = 8, T_UNION = 9, T_ENUM = 10, T_MOE = 11, T_UCHAR = 12, T_USHORT = 13, T_UINT = 14,
  T_ULONG = 15, T_LNGDBL = 16,
};
// Derived types.
enum : unsigned { DT_NON = 0, DT_PTR = 1, DT_FCN_ = 2, DT_ARY = 3 };

// What coff_symfile_init keeps for an object file.
struct coff_symfile_info {
  // The file range [min, max) that spans the line-number areas of all sections having one; both
  // are 0 when there are none.
  file_ptr min_lineno_offset;
  file_ptr max_lineno_offset;
  CORE_ADDR textaddr;
  // The summed sizes of ".text" and of each section whose name begins with ".text", while textaddr
  // is the address of ".text" alone.
  unsigned int textsize;
  // These point at the sections of the open file; the vector does not own them.
  std::vector<oxl_section *> stabsects;
  oxl_section *stabstrsect;
};

// Null until _initialize_coffread registers it, which must happen before coff_info is first
// called.
const struct objfile_data *coff_objfile_data_key;

coff_symfile_info *coff_info(objfile *objfile) {
  return static_cast<coff_symfile_info *>(objfile_data(objfile, coff_objfile_data_key));
}

// Registered with the data key, so the info is freed with the object file even when
// coff_symfile_finish has not run.
void coff_info_free(objfile *, void *arg) { delete static_cast<coff_symfile_info *>(arg); }

// A decoded symbol.
struct coff_sym {
  std::string c_name;
  // The number of the symbol's own entry, not of the next one. It doubles as the key of the type
  // that a tag symbol defines.
  int c_symnum;
  // The type decoders set this to 0 to say that the auxiliary entry does not describe the base
  // type, so it is not a plain count once decoding has begun.
  int c_naux;
  CORE_ADDR c_value;
  int c_sclass;
  int c_secnum;
  unsigned int c_type;
};

// ---- The state of one read ----

oxl *nlist_oxl_global;
objfile *objfile_of_read;
// The raw symbol table, auxiliary entries included, so the entry numbered N starts at N *
// local_symesz.
std::vector<uint8_t> symtab_bytes;
// Counts raw entries, auxiliary ones too, and so bounds sym_index and the tag and end indexes
// found in the file.
int nlist_nsyms_global;
unsigned int local_symesz, local_auxesz, local_linesz;
unsigned int local_n_btmask, local_n_btshft, local_n_tmask, local_n_tshift;
std::vector<uint8_t> linetab;
file_ptr linetab_offset;
// The size of the area read from the file; linetab itself is one entry longer, for the zero entry
// init_lineno appends.
file_ptr linetab_size;
// Kept with its 4-byte size field in front, so that the offsets stored in symbols index it
// directly.
std::vector<char> stringtab;
bool pe_file;
int sym_index; // the next symbol to read
// Indexed by symbol number and null where no type was asked for yet. A reference to a tag and the
// tag's definition share one slot, so either may come first.
std::vector<type *> type_vector_c;
constexpr int HASHSIZE = 127;
// Typedefs of pointers to empty structures, hashed by name and linked through SYMBOL_VALUE_CHAIN.
// patch_opaque_types takes them off as definitions turn up.
symbol *opaque_type_chain[HASHSIZE];
// The current file's name and where its code lies.
std::string last_file_name;
// False while the open table has an empty name and nothing has called complete_symtab for it; the
// first debug symbol then completes it.
bool table_named;
CORE_ADDR current_source_start_addr;
CORE_ADDR current_source_end_addr;
// Nesting of structure reading (members that define structures).
int struct_depth;

// The low bits of a type word hold the basic type, and the derivations are stacked above it,
// outermost lowest. These tests look at the outermost derivation only.
unsigned int btype(unsigned int x) { return x & local_n_btmask; }
bool isptr(unsigned int x) { return (x & local_n_tmask) == (DT_PTR << local_n_btshft); }
bool isfcn(unsigned int x) { return (x & local_n_tmask) == (DT_FCN_ << local_n_btshft); }
bool isary(unsigned int x) { return (x & local_n_tmask) == (DT_ARY << local_n_btshft); }
// Drops the outermost derivation and keeps the basic type. With a 4-bit basic type and 2-bit
// derivations, 0x64 is a function returning a pointer to int; shifting gives 0x19, its upper part
// is 0x10, and with the basic type 4 the result is 0x14, a pointer to int.
unsigned int decref(unsigned int x) {
  return ((x >> local_n_tshift) & ~local_n_btmask) | (x & local_n_btmask);
}
// Whether the word describes a type at all. Symbols without debugging information have none and
// yield minimal symbols only.
bool sdb_type(unsigned int x) { return btype(x) != 0 || (x & local_n_tmask) != 0; }
bool external_class(int c) { return c == C_EXT_ || c == C_THUMBEXT || c == C_THUMBEXTFUNC; }
bool static_class(int c) { return c == C_STAT_ || c == C_THUMBSTAT || c == C_THUMBSTATFUNC; }

// Usable only during a read, as free_read_state clears nlist_oxl_global.
const coff_backend_data *backend() { return coff_backend_info(nlist_oxl_global); }

CORE_ADDR text_offset(objfile *objfile) {
  // A negative index would read outside the section offsets, so it stops here as an internal error
  // instead of giving a wrong address.
  if (objfile->sect_index_text < 0)
    internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
  return ANOFFSET(objfile->section_offsets, objfile->sect_index_text);
}

// The object file's section index of a COFF section number; the text
// section's for the absolute and debug numbers and for numbers no
// section has.
int cs_to_section(int secnum, objfile *objfile) {
  // The result indexes section_offsets, which is why a section numbered at or above num_sections
  // falls back to text as well.
  oxl_section *sect = secnum > 0 ? coff_section_from_oxl_index(objfile->obfd, secnum) : nullptr;
  if (sect == nullptr || sect == oxl_abs_section || sect == oxl_und_section ||
      static_cast<int>(sect->index) >= objfile->num_sections)
    return objfile->sect_index_text;
  return sect->index;
}

// Unlike cs_to_section this has no fallback: null tells the caller that the number names no real
// section.
oxl_section *cs_to_oxl_section(int secnum, objfile *objfile) {
  oxl_section *sect = secnum > 0 ? coff_section_from_oxl_index(objfile->obfd, secnum) : nullptr;
  if (sect == nullptr || sect == oxl_abs_section || sect == oxl_und_section)
    return nullptr;
  return sect;
}

// A name of the string table; OFFSET counts from the table's size field.
const char *string_at(uint32_t offset) {
  // Offsets below 4 would point into the size field. No length check is needed on the string,
  // since init_stringtab makes sure that the table ends in a NUL. The pointer is good only while
  // stringtab is unchanged.
  if (offset < 4 || offset >= stringtab.size()) {
    complaint(&symfile_complaints, _("bad string table offset in symbol %d"), sym_index);
    return "";
  }
  return stringtab.data() + offset;
}

// An index outside the table abandons the whole read through error, unlike a bad string offset,
// which costs only the name.
const uint8_t *raw_entry(int index) {
  size_t at = static_cast<size_t>(index) * local_symesz;
  if (index < 0 || at + local_symesz > symtab_bytes.size())
    error(_("%s: error reading symbols"), nlist_oxl_global->filename);
  return symtab_bytes.data() + at;
}

// Decodes the symbol at sym_index and moves sym_index past it and its auxiliary entries. The main
// loop and read_members share this cursor, so members read inside a structure are not seen again
// by the main loop.
void read_one_sym(coff_sym *cs, coff_internal_syment *sym, coff_internal_auxent *aux) {
  const uint8_t *raw = raw_entry(sym_index);
  backend()->swap_sym_in(nlist_oxl_global, raw, sym);
  cs->c_symnum = sym_index;
  cs->c_naux = sym->n_numaux & 0xff;
  // Zeroed so that callers may look at AUX even when the symbol has no auxiliary entry: its tag
  // index, sizes and line numbers then read as 0.
  memset(aux, 0, sizeof *aux);
  if (cs->c_naux >= 1) {
    backend()->swap_aux_in(nlist_oxl_global, raw_entry(sym_index + 1), sym->n_type, sym->n_sclass, 0,
                           cs->c_naux, aux);
    // The others are passed over; they must be there.
    raw_entry(sym_index + cs->c_naux);
  }
  // Four zero bytes at the start of the name field mean that the name is in the string table.
  // Otherwise it is stored in place and has no NUL when it fills all SYMNMLEN bytes.
  if (sym->n_zeroes == 0)
    cs->c_name = string_at(sym->n_offset);
  else
    cs->c_name.assign(sym->n_name, strnlen(sym->n_name, SYMNMLEN));
  sym_index += 1 + cs->c_naux;
  cs->c_value = static_cast<CORE_ADDR>(sym->n_value);
  cs->c_sclass = sym->n_sclass & 0xff;
  cs->c_secnum = sym->n_scnum;
  cs->c_type = sym->n_type;
  // A word with neither a basic type nor an outer derivation is cleared, so stray higher bits
  // cannot send decode_type into further derivations.
  if (!sdb_type(cs->c_type))
    cs->c_type = 0;
  // PE symbol values count from the start of their section, so the section's address is added to
  // classes whose value is an address. Stack offsets, register numbers and member offsets must
  // stay as they are and reach the default.
  if (pe_file) {
    switch (cs->c_sclass) {
    case C_EXT_: case C_THUMBEXT: case C_THUMBEXTFUNC: case C_LINE: case C_ALIAS:
    case C_STAT_: case C_THUMBSTAT: case C_THUMBSTATFUNC: case C_LABEL: case C_THUMBLABEL:
    case C_BLOCK_: case C_FCN_: case C_EFCN:
      if (cs->c_secnum != 0) {
        oxl_section *sect = cs_to_oxl_section(cs->c_secnum, objfile_of_read);
        if (sect != nullptr)
          cs->c_value += sect->vma;
      }
      break;
    default:
      break;
    }
  }
}


// ---- Types ----

type *decode_type(coff_sym *cs, unsigned int c_type, coff_internal_auxent *aux, objfile *objfile);

// The type of the entry at symbol number INDEX, made empty when first
// asked for; null for a number outside the table.
type *coff_alloc_type(int index, objfile *objfile) {
  // Growth starts at 160 and doubles. If a first request is for index 500, 160 is too small and
  // 1000 is taken, then cut to the number of symbols, which still leaves room because index is
  // below it.
  if (index < 0 || index >= nlist_nsyms_global)
    return nullptr;
  if (type_vector_c.size() <= static_cast<size_t>(index)) {
    size_t n = type_vector_c.empty() ? 160 : type_vector_c.size() * 2;
    if (n <= static_cast<size_t>(index))
      n = static_cast<size_t>(index) * 2;
    if (n > static_cast<size_t>(nlist_nsyms_global))
      n = static_cast<size_t>(nlist_nsyms_global);
    type_vector_c.resize(n, nullptr);
  }
  type *&t = type_vector_c[static_cast<size_t>(index)];
  if (t == nullptr)
    t = alloc_type(objfile);
  return t;
}

// Takes off at most one character: with '_' as the target's leading character, "__foo" gives
// "_foo". The result points into NAME and dies with it.
const char *strip_leading_char(objfile *objfile, const std::string &name) {
  char lead = objfile->obfd->target != nullptr ? objfile->obfd->target->symbol_leading_char : 0;
  const char *n = name.c_str();
  if (lead != '\0' && n[0] == lead)
    n++;
  return n;
}

// The copy lives as long as the object file, unlike the decoded symbol whose name it usually comes
// from.
char *pool_copy(objfile *objfile, const char *s) {
  return obsavestring(s, static_cast<int>(strlen(s)), objfile->objfile_obstack);
}

// Hands each symbol after the current one to MEMBER, up to the
// end-of-structure symbol, the end index or the end of the table.
template <typename Member> void read_members(int lastsym, objfile *objfile, Member member) {
  // LASTSYM comes from the file, so the table's own end is tested too. The end-of-structure symbol
  // is consumed, leaving sym_index at the entry after it.
  while (sym_index < lastsym && sym_index < nlist_nsyms_global) {
    coff_sym ms;
    coff_internal_syment sub_sym;
    coff_internal_auxent sub_aux;
    read_one_sym(&ms, &sub_sym, &sub_aux);
    if (ms.c_sclass == C_EOS)
      return;
    // The name points into MS, which is gone after the call; a member function that keeps it must
    // copy it.
    member(ms, sub_aux, strip_leading_char(objfile, ms.c_name));
  }
}

// Fills in the type already assigned to the tag's number, so earlier references see the members
// too. A member that points back to the structure finds this same object while its fields are
// still being gathered.
type *coff_read_struct_type(int index, int length, int lastsym, type_code code, objfile *objfile) {
  type *t = coff_alloc_type(index, objfile);
  INIT_CPLUS_SPECIFIC(t);
  t->main_type->code = code;
  TYPE_LENGTH(t) = static_cast<unsigned>(length);
  std::vector<field> fields;
  // Checked by decode_base_type to limit nesting. An error leaves it raised, and read_coff_symtab
  // resets it before the next read.
  struct_depth++;
  read_members(lastsym, objfile, [&](coff_sym &ms, coff_internal_auxent &sub_aux, const char *name) {
    if (ms.c_sclass != C_MOS && ms.c_sclass != C_MOU && ms.c_sclass != C_FIELD)
      return;
    field f{};
    f.name = pool_copy(objfile, name);
    // This can read a nested structure and move sym_index on, so the next member is whatever
    // follows that structure.
    f.type = decode_type(&ms, ms.c_type, &sub_aux, objfile);
    // A bit field's value is already a bit position, with its width in the auxiliary entry. Other
    // members give a byte offset: 6 becomes bit 48.
    if (ms.c_sclass == C_FIELD) {
      SET_FIELD_BITPOS(f, static_cast<long>(ms.c_value));
      f.bitsize = sub_aux.x_sym.x_lnsz.x_size;
    } else
      SET_FIELD_BITPOS(f, 8 * static_cast<long>(ms.c_value));
    fields.push_back(f);
  });
  struct_depth--;
  // The field count is stored in a short; without the cut a longer list would turn negative.
  if (fields.size() > 0x7fff)
    fields.resize(0x7fff);
  TYPE_NFIELDS(t) = static_cast<short>(fields.size());
  TYPE_FIELDS(t) = static_cast<field *>(TYPE_ALLOC(t, sizeof(field) * (fields.empty() ? 1 : fields.size())));
  if (!fields.empty())
    memcpy(TYPE_FIELDS(t), fields.data(), sizeof(field) * fields.size());
  return t;
}

// Enumerators become both constants in the symbol lists and fields of the type. Their symbols are
// made first and given the type afterwards, once the type has been filled in.
type *coff_read_enum_type(int index, int length, int lastsym, objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  type *t = coff_alloc_type(index, objfile);
  std::vector<symbol *> syms;
  read_members(lastsym, objfile, [&](coff_sym &ms, coff_internal_auxent &, const char *name) {
    if (ms.c_sclass != C_MOE)
      return;
    symbol *sym = static_cast<symbol *>(objfile_pool_alloc(objfile, sizeof(symbol)));
    memset(sym, 0, sizeof(symbol));
    SYMBOL_SET_NAMES(sym, name, static_cast<int>(strlen(name)), 1, objfile);
    SYMBOL_CLASS(sym) = LOC_CONST;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    // Goes through 32 bits to recover the sign: 0xffffffff becomes -1 rather than 4294967295.
    SYMBOL_VALUE(sym) = static_cast<long>(static_cast<int32_t>(ms.c_value));
    // An enumeration declared inside a function keeps its constants local to that function;
    // elsewhere they belong to the file.
    add_symbol_to_list(sym, within_function ? &local_symbols : &file_symbols);
    syms.push_back(sym);
  });
  // Without a size in the file, the size of the target's int is used: 32 bits give 4 bytes.
  TYPE_LENGTH(t) = length > 0 ? static_cast<unsigned>(length)
                              : static_cast<unsigned>(kvtarch_int_bit(arch) / TARGET_CHAR_BIT);
  t->main_type->code = TYPE_CODE_ENUM;
  if (syms.size() > 0x7fff)
    syms.resize(0x7fff);
  TYPE_NFIELDS(t) = static_cast<short>(syms.size());
  TYPE_FIELDS(t) = static_cast<field *>(TYPE_ALLOC(t, sizeof(field) * (syms.empty() ? 1 : syms.size())));
  // One negative value is enough to make the type signed; an enumeration without members counts as
  // unsigned.
  bool unsigned_enum = true;
  for (size_t i = 0; i < syms.size(); i++) {
    SYMBOL_TYPE(syms[i]) = t;
    TYPE_FIELD_NAME(t, i) = SYMBOL_LINKAGE_NAME(syms[i]);
    // For an enumeration the position slot of a field carries the constant's value.
    SET_FIELD_BITPOS(TYPE_FIELD(t, i), SYMBOL_VALUE(syms[i]));
    if (SYMBOL_VALUE(syms[i]) < 0)
      unsigned_enum = false;
  }
  if (unsigned_enum)
    t->main_type->flag_unsigned = 1;
  return t;
}

// An empty structure, union or enumeration of the symbol's own number.
type *empty_aggregate(coff_sym *cs, type_code code, objfile *objfile) {
  // Uses the shared slot for the number, so a reference made by tag index gets this same empty
  // type.
  type *t = coff_alloc_type(cs->c_symnum, objfile);
  if (t == nullptr)
    t = alloc_type(objfile);
  t->main_type->code = code;
  TYPE_NAME(t) = nullptr;
  if (code != TYPE_CODE_ENUM)
    INIT_CPLUS_SPECIFIC(t);
  // Length 0 is the mark of an incomplete type: the typedef case of process_coff_symbol looks for
  // it, and patch_opaque_types replaces it.
  TYPE_LENGTH(t) = 0;
  TYPE_FIELDS(t) = nullptr;
  TYPE_NFIELDS(t) = 0;
  return t;
}

type *decode_base_type(coff_sym *cs, unsigned int c_type, coff_internal_auxent *aux, objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  const struct objfile_type *bt = objfile_type(objfile);
  // For a bit field the auxiliary size is its width in bits. A 40-bit field declared long on a
  // target with 32-bit long must therefore be a long long.
  bool wide_field = cs->c_sclass == C_FIELD && aux->x_sym.x_lnsz.x_size > kvtarch_long_bit(arch);
  switch (c_type) {
  case T_NULL:
  case T_VOID: return bt->builtin_void;
  case T_CHAR: return bt->builtin_char;
  case T_SHORT: return bt->builtin_short;
  case T_INT: return bt->builtin_int;
  case T_LONG: return wide_field ? bt->builtin_long_long : bt->builtin_long;
  case T_FLOAT: return bt->builtin_float;
  case T_DOUBLE: return bt->builtin_double;
  case T_STRUCT:
  case T_UNION: {
    type_code code = c_type == T_STRUCT ? TYPE_CODE_STRUCT : TYPE_CODE_UNION;
    // Each level of members that define their own structure reads on
    // from the same table; a hostile table must not nest without end.
    if (cs->c_naux != 1 || struct_depth > 64)
      return empty_aggregate(cs, code, objfile);
    // With one auxiliary entry and no tag index the symbol defines the structure itself, and its
    // members follow in the table up to the end index.
    type *t = coff_read_struct_type(cs->c_symnum, aux->x_sym.x_lnsz.x_size,
                                    static_cast<int>(aux->x_sym.x_fcn.x_endndx.l), code, objfile);
    return t != nullptr ? t : empty_aggregate(cs, code, objfile);
  }
  case T_ENUM:
    if (cs->c_naux != 1)
      return empty_aggregate(cs, TYPE_CODE_ENUM, objfile);
    // Enumerators cannot define further types, so this needs no nesting limit.
    return coff_read_enum_type(cs->c_symnum, aux->x_sym.x_lnsz.x_size,
                               static_cast<int>(aux->x_sym.x_fcn.x_endndx.l), objfile);
  case T_UCHAR: return bt->builtin_unsigned_char;
  case T_USHORT: return bt->builtin_unsigned_short;
  case T_UINT: return bt->builtin_unsigned_int;
  case T_ULONG: return wide_field ? bt->builtin_unsigned_long_long : bt->builtin_unsigned_long;
  case T_LNGDBL: return bt->builtin_long_double;
  default:
    complaint(&symfile_complaints, _("Unexpected type for symbol %s"), cs->c_name.c_str());
    return bt->builtin_void;
  }
}

// Peels off the outermost derivation, decodes the rest by recursion and wraps the result. At the
// basic type a tag index leads to the type of that entry; without one decode_base_type decides.
// Both CS and AUX are changed on the way, so a caller that needs them intact must pass copies.
type *decode_type(coff_sym *cs, unsigned int c_type, coff_internal_auxent *aux, objfile *objfile) {
  if ((c_type & ~local_n_btmask) != 0) {
    unsigned int new_c_type = decref(c_type);
    if (isptr(c_type))
      return lookup_pointer_type(decode_type(cs, new_c_type, aux, objfile));
    if (isfcn(c_type))
      return lookup_function_type(decode_type(cs, new_c_type, aux, objfile));
    if (isary(c_type)) {
      // For int a[2][3] the dimensions are 2, 3, 0, 0. The outer array takes 2 and shifts the rest
      // down, so the recursive call for the element type finds 3 in front.
      unsigned int n = aux->x_sym.x_dimen[0];
      for (int i = 0; i < 3; i++)
        aux->x_sym.x_dimen[i] = aux->x_sym.x_dimen[i + 1];
      aux->x_sym.x_dimen[3] = 0;
      // The auxiliary entry holds dimensions here, not a definition. Left at 1, c_naux would make
      // decode_base_type read the following symbols as members of an array element's structure.
      if (aux->x_sym.x_tagndx.l == 0)
        cs->c_naux = 0;
      type *base = decode_type(cs, new_c_type, aux, objfile);
      // The bounds are inclusive: 10 elements give 0 to 9. The widening before the subtraction
      // makes a dimension of 0 end at -1, not at a huge unsigned number.
      type *range = create_range_type(nullptr, objfile_type(objfile)->builtin_int, 0,
                                      static_cast<LONGEST>(n) - 1);
      return create_array_type(nullptr, base, range);
    }
  }
  if (cs->c_naux > 0 && aux->x_sym.x_tagndx.l != 0) {
    // Tag symbols are left out because they define a type instead of naming another's. Such a
    // symbol with a tag index, or an index outside the table, gets the complaint and is decoded
    // from its basic type.
    if (cs->c_sclass != C_STRTAG_ && cs->c_sclass != C_UNTAG_ && cs->c_sclass != C_ENTAG_ &&
        aux->x_sym.x_tagndx.l >= 0) {
      type *t = coff_alloc_type(static_cast<int>(aux->x_sym.x_tagndx.l), objfile);
      if (t != nullptr)
        return t;
    }
    complaint(&symfile_complaints, _("Symbol table entry for %s has bad tagndx value"),
              cs->c_name.c_str());
  }
  return decode_base_type(cs, btype(c_type), aux, objfile);
}

// A function's type from its symbol: what it returns.
type *decode_function_type(coff_sym *cs, unsigned int c_type, coff_internal_auxent *aux,
                           objfile *objfile) {
  // A function's auxiliary entry holds its size and line pointer. Without a tag index, clearing
  // c_naux keeps it from being taken for the definition of a returned structure.
  if (aux->x_sym.x_tagndx.l == 0)
    cs->c_naux = 0;
  return decode_type(cs, decref(c_type), aux, objfile);
}

// ---- Symbols ----

symbol *process_coff_symbol(coff_sym *cs, coff_internal_auxent *aux, objfile *objfile) {
  // Allocated with the object file and zeroed, so fields the cases below leave alone are 0. The
  // caller gets the symbol even when its class puts it on no list.
  symbol *sym = static_cast<symbol *>(objfile_pool_alloc(objfile, sizeof(symbol)));
  memset(sym, 0, sizeof(symbol));
  const char *name = strip_leading_char(objfile, cs->c_name);
  symbol_set_language(sym, current_subfile != nullptr ? current_subfile->language : language_c);
  SYMBOL_SET_NAMES(sym, name, static_cast<int>(strlen(name)), 1, objfile);
  SYMBOL_VALUE(sym) = static_cast<long>(cs->c_value);
  SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
  SYMBOL_SECTION(sym) = static_cast<short>(cs_to_section(cs->c_secnum, objfile));
  kvtarch *arch = get_objfile_arch(objfile);
  CORE_ADDR toff = text_offset(objfile);

  if (isfcn(cs->c_type)) {
    // The value holds the relocated start address for now; unblock_name relies on this if no block
    // is ever made for the function.
    SYMBOL_VALUE(sym) += static_cast<long>(toff);
    SYMBOL_TYPE(sym) = lookup_function_type(decode_function_type(cs, cs->c_type, aux, objfile));
    SYMBOL_CLASS(sym) = LOC_BLOCK;
    // A function of neither class goes on no list, though it still names its block.
    if (static_class(cs->c_sclass))
      add_symbol_to_list(sym, &file_symbols);
    else if (external_class(cs->c_sclass))
      add_symbol_to_list(sym, &global_symbols);
    return sym;
  }
  // For a tag symbol this reads all the members and moves sym_index beyond them before the switch
  // is reached.
  SYMBOL_TYPE(sym) = decode_type(cs, cs->c_type, aux, objfile);
  switch (cs->c_sclass) {
  case C_AUTO:
    SYMBOL_CLASS(sym) = LOC_LOCAL;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_EXT_:
  case C_THUMBEXT:
  case C_THUMBEXTFUNC:
    SYMBOL_CLASS(sym) = LOC_STATIC;
    // Based on the text section's offset; for symbols that come through the minimal-symbol case of
    // read_coff_symtab the value is replaced there.
    SYMBOL_VALUE_ADDRESS(sym) = cs->c_value + toff;
    add_symbol_to_list(sym, &global_symbols);
    break;
  case C_STAT_:
  case C_THUMBSTAT:
  case C_THUMBSTATFUNC:
    SYMBOL_CLASS(sym) = LOC_STATIC;
    SYMBOL_VALUE_ADDRESS(sym) = cs->c_value + toff;
    add_symbol_to_list(sym, within_function ? &local_symbols : &file_symbols);
    break;
  case C_REG:
    SYMBOL_CLASS(sym) = LOC_REGISTER;
    // The value is a register number in COFF's numbering, which the architecture maps to its own.
    SYMBOL_VALUE(sym) = kvtarch_sdb_reg_to_regnum(arch, static_cast<int>(cs->c_value));
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_ARG:
    SYMBOL_CLASS(sym) = LOC_ARG;
    SYMBOL_IS_ARGUMENT(sym) = 1;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_REGPARM:
    SYMBOL_CLASS(sym) = LOC_REGISTER;
    SYMBOL_IS_ARGUMENT(sym) = 1;
    SYMBOL_VALUE(sym) = kvtarch_sdb_reg_to_regnum(arch, static_cast<int>(cs->c_value));
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_TPDEF: {
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    type *t = SYMBOL_TYPE(sym);
    // An unnamed type takes its name from the first typedef; later ones find it set. Pointer and
    // function types stay unnamed.
    if (TYPE_NAME(t) == nullptr && TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_FUNC)
      TYPE_NAME(t) = SYMBOL_LINKAGE_NAME(sym);
    // A pointer to a structure this file leaves empty: another file's
    // definition completes it at the end.
    if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(t) != nullptr &&
        TYPE_LENGTH(TYPE_TARGET_TYPE(t)) == 0 && TYPE_CODE(TYPE_TARGET_TYPE(t)) != TYPE_CODE_UNDEF) {
      int i = hashname(SYMBOL_LINKAGE_NAME(sym));
      // Pushed at the head of its chain; several files may have the same typedef waiting, and all
      // of them are completed together.
      SYMBOL_VALUE_CHAIN(sym) = opaque_type_chain[i];
      opaque_type_chain[i] = sym;
    }
    add_symbol_to_list(sym, &file_symbols);
    break;
  }
  case C_STRTAG_:
  case C_UNTAG_:
  case C_ENTAG_: {
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    SYMBOL_DOMAIN(sym) = STRUCT_DOMAIN;
    type *t = SYMBOL_TYPE(sym);
    // Tags that begin with '~' or '.' are not given to the type as its name, though the symbol
    // itself is still listed.
    if (TYPE_NAME(t) == nullptr && TYPE_TAG_NAME(t) == nullptr && name[0] != '~' && name[0] != '.')
      TYPE_TAG_NAME(t) = SYMBOL_LINKAGE_NAME(sym);
    add_symbol_to_list(sym, &file_symbols);
    break;
  }
  default:
    break;
  }
  return sym;
}

// Runs for each table after the whole read. A typedef here whose pointer target is complete
// finishes the targets of all waiting typedefs with the same name. Only the static block is
// searched, since typedefs go to file_symbols.
void patch_opaque_types(symtab *s) {
  block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK);
  dict_iterator iter;
  symbol *real_sym;
  ALL_BLOCK_SYMBOLS(b, iter, real_sym) {
    if (SYMBOL_CLASS(real_sym) != LOC_TYPEDEF || SYMBOL_DOMAIN(real_sym) != VAR_DOMAIN)
      continue;
    type *rt = SYMBOL_TYPE(real_sym);
    if (TYPE_CODE(rt) != TYPE_CODE_PTR || TYPE_TARGET_TYPE(rt) == nullptr ||
        TYPE_LENGTH(TYPE_TARGET_TYPE(rt)) == 0)
      continue;
    const char *name = SYMBOL_LINKAGE_NAME(real_sym);
    int hash = hashname(name);
    symbol *prev = nullptr;
    for (symbol *sym = opaque_type_chain[hash]; sym != nullptr;) {
      // Taken before the body, which clears the link of a symbol it removes from the chain.
      symbol *next = SYMBOL_VALUE_CHAIN(sym);
      if (strcmp(name, SYMBOL_LINKAGE_NAME(sym)) != 0) {
        prev = sym;
        sym = next;
        continue;
      }
      // PREV is the last symbol kept, or null at the head. The entry is unlinked even when the
      // kinds differ and nothing is copied.
      if (prev != nullptr)
        SYMBOL_VALUE_CHAIN(prev) = next;
      else
        opaque_type_chain[hash] = next;
      type *target = TYPE_TARGET_TYPE(SYMBOL_TYPE(sym));
      type *full = TYPE_TARGET_TYPE(rt);
      // Only a structure completes a structure (a union a union): another
      // kind's fields are no members.
      if (target != full && target->main_type != full->main_type && TYPE_CODE(target) == TYPE_CODE(full)) {
        TYPE_LENGTH(target) = TYPE_LENGTH(full);
        TYPE_NFIELDS(target) = TYPE_NFIELDS(full);
        size_t n = static_cast<size_t>(TYPE_NFIELDS(full));
        // The field array is copied into the target's own storage, and one slot is reserved even
        // for no fields. The copy is shallow: member types and names stay shared with the full
        // type.
        TYPE_FIELDS(target) = static_cast<field *>(TYPE_ALLOC(target, sizeof(field) * (n == 0 ? 1 : n)));
        if (n != 0)
          memcpy(TYPE_FIELDS(target), TYPE_FIELDS(full), sizeof(field) * n);
        if (TYPE_NAME(full) != nullptr) {
          size_t len = strlen(TYPE_NAME(full)) + 1;
          char *copy = static_cast<char *>(TYPE_ALLOC(target, len));
          memcpy(copy, TYPE_NAME(full), len);
          TYPE_NAME(target) = copy;
        }
      }
      SYMBOL_VALUE_CHAIN(sym) = nullptr;
      sym = next;
    }
  }
}

// ---- Files ----

void coff_start_symtab(const char *name) {
  // Opens a table with an empty code range. The range stays empty unless complete_symtab supplies
  // one before coff_end_symtab passes it on.
  start_symtab(name, nullptr, 0);
  record_debugformat("COFF");
  last_file_name = name;
  table_named = name[0] != '\0';
  current_source_start_addr = 0;
  current_source_end_addr = 0;
}

// Gives the table already open its code range, with the end exclusive; it does not start a new
// one.
void complete_symtab(const std::string &name, CORE_ADDR start, unsigned int size) {
  last_file_name = name;
  table_named = true;
  current_source_start_addr = start;
  current_source_end_addr = start + size;
}

// A scope a damaged table leaves open or closes out of turn: the symbols
// it kept aside join the current scope's, so none is lost or leaked.
// A function whose ".ef" never came has no block: it stays a label at its
// address.
void unblock_name(struct context_stack *ctx) {
  if (ctx->name != nullptr && SYMBOL_CLASS(ctx->name) == LOC_BLOCK) {
    // Read before the class and value are overwritten, as the same symbol receives the address
    // again in its new form.
    CORE_ADDR addr = static_cast<CORE_ADDR>(SYMBOL_VALUE(ctx->name));
    SYMBOL_CLASS(ctx->name) = LOC_LABEL;
    SYMBOL_VALUE_ADDRESS(ctx->name) = addr;
  }
  ctx->name = nullptr;
}

// Also used for scopes in the middle of the stack: the enclosing scope's saved symbols are put
// together with the current ones, and whichever scope closes next gets both.
void drop_context(struct context_stack *ctx) {
  merge_symbol_lists(&ctx->locals, &local_symbols);
  ctx->locals = nullptr;
  unblock_name(ctx);
}

void close_open_contexts() {
  // Innermost first, so each scope's saved list joins those gathered from the scopes inside it.
  while (context_stack_depth > 0)
    drop_context(pop_context());
}

// On an error: the open scopes' lists go back to the free list.
void discard_contexts(void *) {
  // Closing the scopes first gathers every saved list into local_symbols, which is then released
  // in one go. After a normal read the stack and list are already empty, and this does nothing
  // harmful.
  close_open_contexts();
  add_free_pendings(local_symbols);
  local_symbols = nullptr;
  within_function = 0;
}

void coff_end_symtab(objfile *objfile) {
  // Must come before the locals are released, since it moves the lists of open scopes into
  // local_symbols.
  close_open_contexts();
  // Locals outside every function (a damaged table) belong to no block.
  add_free_pendings(local_symbols);
  local_symbols = nullptr;
  // Set just before end_symtab, which is passed only the end of the range.
  last_source_start_addr = current_source_start_addr;
  end_symtab(current_source_end_addr, objfile, objfile->sect_index_text);
  table_named = false;
}

std::string coff_getfilename(const coff_internal_auxent *aux) {
  std::string name;
  if (aux->x_file.x_zeroes == 0)
    name = string_at(aux->x_file.x_offset);
  else {
    // The backend's name length is cut to the size of the array, and the name has no NUL when it
    // fills the field.
    unsigned int n = backend()->filnmlen;
    if (n > sizeof aux->x_file.x_fname)
      n = sizeof aux->x_file.x_fname;
    name.assign(aux->x_file.x_fname, strnlen(aux->x_file.x_fname, n));
  }
  // Only the last component is kept: "src/lib/a.c" becomes "a.c".
  size_t slash = name.rfind('/');
  if (slash != std::string::npos)
    name = name.substr(slash + 1);
  return name;
}

// Returns null when the name is skipped, so a caller must test the result before using it.
minimal_symbol *record_minimal_symbol(coff_sym *cs, CORE_ADDR address, minimal_symbol_type type,
                                      int section, objfile *objfile) {
  const char *name = strip_leading_char(objfile, cs->c_name);
  // Names the assembler makes up for its own use.
  if (name[0] == '@')
    return nullptr;
  return prim_record_minimal_symbol_and_info(name, address, type, section,
                                             cs_to_oxl_section(cs->c_secnum, objfile), objfile);
}

// The lines of one function: the entries after the function's own, up to
// one of line 0 or past LAST_LINE.
void enter_linenos(long file_offset, int first_line, int last_line, objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  // A pointer below the area is tried as an offset from its start. With the area at 1000 and 60
  // bytes long, 12 becomes 1012, while 500 is larger than the area and is dropped.
  if (file_offset < linetab_offset) {
    complaint(&symfile_complaints, _("Line number pointer %ld lower than start of line numbers"),
              file_offset);
    if (file_offset > linetab_size)
      return;
    file_offset += linetab_offset;
  }
  if (file_offset - linetab_offset >= linetab_size) {
    complaint(&symfile_complaints, _("Line number pointer %ld past the end of line numbers"),
              file_offset);
    return;
  }
  // Steps over the function's own entry, whose line number is 0 and would end the walk at once.
  size_t at = static_cast<size_t>(file_offset - linetab_offset) + local_linesz;
  // The area ends in a zero entry, which stops every walk.
  while (at + local_linesz <= linetab.size()) {
    coff_internal_lineno lptr;
    backend()->swap_lineno_in(nlist_oxl_global, linetab.data() + at, &lptr);
    at += local_linesz;
    if (lptr.l_lnno != 0 && lptr.l_lnno <= static_cast<unsigned>(last_line))
      record_line(current_subfile, first_line - 1 + lptr.l_lnno,
                  kvtarch_addr_bits_remove(arch, lptr.l_addr + text_offset(objfile)));
    else
      break;
  }
}

bool starts_with(const std::string &s, const char *p) { return s.compare(0, strlen(p), p) == 0; }

// The main loop. A function symbol is only remembered; its ".bf" makes the full symbol and opens a
// scope, and its ".ef" enters the lines and closes the block. ".file" ends one table and starts
// the next. The minimal-symbol collection must be open before the call.
void read_coff_symtab(objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  coff_sym fcn_cs_saved{};
  coff_internal_auxent fcn_aux_saved{};
  coff_internal_auxent main_aux{};
  coff_internal_syment main_sym{};
  CORE_ADDR fcn_start_addr = 0;
  long fcn_line_ptr = 0;
  int fcn_first_line = 0;
  CORE_ADDR fcn_first_line_addr = 0;
  int depth = 0;
  // The symbol number at which the current file's symbols end, taken from the value of its ".file"
  // symbol; -1 matches no symbol.
  int next_file_symnum = -1;
  // True from a ".file" symbol to its first ".text" section symbol, so only that one sets the
  // file's code range.
  bool in_source_file = false;
  bool have_pending_fn = false;
  std::string filestring;

  // The chains and type slots point into whichever object file was read last, so both are emptied
  // before any symbol is decoded.
  memset(opaque_type_chain, 0, sizeof opaque_type_chain);
  type_vector_c.clear();
  within_function = 0;
  struct_depth = 0;
  // Gives symbols that come before the first ".file" a table to go into.
  coff_start_symtab("");
  sym_index = 0;
  while (sym_index < nlist_nsyms_global) {
    QUIT;
    coff_sym cs_rec;
    coff_sym *cs = &cs_rec;
    read_one_sym(cs, &main_sym, &main_aux);

    // The value of the last ".file" symbol names the next one. Another class at that number means
    // the files are over and the global symbols begin.
    if (cs->c_symnum == next_file_symnum && cs->c_sclass != C_FILE_) {
      // The open table ends, named or not: starting another over it
      // would lose what it holds.
      coff_end_symtab(objfile);
      coff_start_symtab("_globals_");
      if (current_subfile != nullptr)
        current_subfile->language = language_minimal;
      complete_symtab("_globals_", 0, 0);
    }
    if (!table_named && sdb_type(cs->c_type) && cs->c_secnum == N_DEBUG)
      complete_symtab(filestring, 0, 0);

    if (isfcn(cs->c_type) && cs->c_sclass != C_TPDEF) {
      CORE_ADDR addr = cs->c_value + text_offset(objfile);
      record_minimal_symbol(cs, addr, external_class(cs->c_sclass) ? mst_text : mst_file_text,
                            cs_to_section(cs->c_secnum, objfile), objfile);
      fcn_line_ptr = static_cast<long>(main_aux.x_sym.x_fcn.x_lnnoptr);
      fcn_start_addr = addr;
      // Copied by value because the loop's records are overwritten by the next symbol. The copy is
      // kept after ".bf" as well, since ".ef" takes the function's size from it.
      fcn_cs_saved = *cs;
      fcn_aux_saved = main_aux;
      have_pending_fn = true;
      // Skips the switch: a function without a ".bf" gets a minimal symbol but no full one.
      continue;
    }

    switch (cs->c_sclass) {
    case C_EFCN:
    case C_EXTDEF:
    case C_ULABEL:
    case C_USTATIC:
    case C_LINE:
    case C_ALIAS:
    case C_HIDDEN:
      complaint(&symfile_complaints, _("Bad n_sclass for symbol %s"), cs->c_name.c_str());
      break;

    case C_FILE_:
      // The file name comes from the auxiliary entry already decoded. The old table is closed
      // before the new one starts, including any scopes left open in it.
      next_file_symnum = static_cast<int>(cs->c_value);
      filestring = cs->c_naux > 0 ? coff_getfilename(&main_aux) : std::string();
      coff_end_symtab(objfile);
      coff_start_symtab(filestring.c_str());
      in_source_file = true;
      break;

    case C_LABEL:
      if (within_function)
        break;
      [[fallthrough]];
    case C_STAT_:
    case C_THUMBLABEL:
    case C_THUMBSTAT:
    case C_THUMBSTATFUNC:
      // A leading dot marks a section symbol. These make no minimal symbols; the length of ".text"
      // is taken from the auxiliary entry.
      if (cs->c_name[0] == '.') {
        if (cs->c_name == ".text" && in_source_file) {
          complete_symtab(filestring, cs->c_value + text_offset(objfile),
                          static_cast<unsigned>(main_aux.x_scn.x_scnlen.l));
          in_source_file = false;
        }
        break;
      }
      // Untyped labels with these prefixes are dropped, which keeps them from being shown in place
      // of the function that contains them.
      if (!sdb_type(cs->c_type) && cs->c_name[0] == 'L' &&
          (starts_with(cs->c_name, "LI%") || starts_with(cs->c_name, "LF%") ||
           starts_with(cs->c_name, "LC%") || starts_with(cs->c_name, "LP%") ||
           starts_with(cs->c_name, "LPB%") || starts_with(cs->c_name, "LBB%") ||
           starts_with(cs->c_name, "LBE%") || starts_with(cs->c_name, "LPBX%")))
        break;
      [[fallthrough]];
    case C_THUMBEXT:
    case C_THUMBEXTFUNC:
    case C_EXT_: {
      int sec = cs_to_section(cs->c_secnum, objfile);
      CORE_ADDR tmpaddr = cs->c_value;
      minimal_symbol_type ms_type;
      if (cs->c_secnum == N_UNDEF) {
        // A common symbol: only the target could say where it went, and
        // no target here looks symbols up.
        break;
      } else if (cs->c_secnum == N_ABS) {
        ms_type = mst_abs;
      } else {
        oxl_section *bsec = cs_to_oxl_section(cs->c_secnum, objfile);
        bool ext = cs->c_sclass == C_EXT_ || cs->c_sclass == C_THUMBEXT;
        if (external_class(cs->c_sclass) || (pe_file && cs->c_sclass == C_STAT_))
          tmpaddr += ANOFFSET(objfile->section_offsets, sec);
        // The section's flags choose the kind: code is text, loaded contents are data, and space
        // allocated but not loaded is bss.
        if (bsec != nullptr && (bsec->flags & SEC_CODE) != 0) {
          ms_type = external_class(cs->c_sclass) ? mst_text : mst_file_text;
          tmpaddr = kvtarch_smash_text_address(arch, tmpaddr);
        } else if (bsec != nullptr && (bsec->flags & SEC_ALLOC) != 0 && (bsec->flags & SEC_LOAD) != 0) {
          ms_type = ext ? mst_data : mst_file_data;
        } else if (bsec != nullptr && (bsec->flags & SEC_ALLOC) != 0) {
          ms_type = ext ? mst_bss : mst_file_bss;
        } else
          ms_type = mst_unknown;
      }
      minimal_symbol *msym = record_minimal_symbol(cs, tmpaddr, ms_type, sec, objfile);
      if (msym != nullptr)
        kvtarch_coff_make_msymbol_special(arch, cs->c_sclass, msym);
      if (sdb_type(cs->c_type)) {
        // Typed symbols get a full symbol as well; its address and section are then set to those
        // worked out here, so that it agrees with the minimal symbol.
        symbol *sym = process_coff_symbol(cs, &main_aux, objfile);
        SYMBOL_VALUE(sym) = static_cast<long>(tmpaddr);
        SYMBOL_SECTION(sym) = static_cast<short>(sec);
      }
      break;
    }

    case C_FCN_:
      if (cs->c_name == ".bf") {
        // Tells later symbols that statics and enumerators are local, and makes the label case
        // skip labels.
        within_function = 1;
        if (cs->c_naux != 1)
          complaint(&symfile_complaints, _("`.bf' symbol %d has no aux entry"), cs->c_symnum);
        fcn_first_line = main_aux.x_sym.x_lnsz.x_lnno;
        // Kept for a one-line function, whose line table entry is made from the ".bf" address
        // alone.
        fcn_first_line_addr = cs->c_value;
        // Sets aside the locals gathered so far; the function's own arguments and locals start a
        // fresh list.
        struct context_stack *ctx = push_context(depth, fcn_start_addr);
        // Without a function symbol before it the block has no name.
        if (have_pending_fn) {
          ctx->name = process_coff_symbol(&fcn_cs_saved, &fcn_aux_saved, objfile);
          have_pending_fn = false;
        }
      } else if (cs->c_name == ".ef") {
        // A stray ".ef" outside a function ends the read with an error, while the scope mismatches
        // below are only complaints.
        if (!within_function)
          error(_("Bad coff function information."));
        if (context_stack_depth <= 0) {
          complaint(&symfile_complaints,
                    _("`.ef' symbol without matching `.bf' symbol ignored starting at symnum %d"),
                    cs->c_symnum);
          within_function = 0;
          break;
        }
        struct context_stack *ctx = pop_context();
        // A function's scope is the outermost, so the stack must be empty after the pop. If it is
        // not, a ".bb" inside was never closed and the popped scope belongs to that block.
        if (context_stack_depth > 0 || ctx == nullptr) {
          complaint(&symfile_complaints, _("Unmatched .ef symbol(s) ignored starting at symnum %d"),
                    cs->c_symnum);
          if (ctx != nullptr)
            drop_context(ctx);
          within_function = 0;
          break;
        }
        int fcn_last_line;
        if (cs->c_naux != 1) {
          complaint(&symfile_complaints, _("`.ef' symbol %d has no aux entry"), cs->c_symnum);
          fcn_last_line = 0x7fffffff;
        } else
          fcn_last_line = main_aux.x_sym.x_lnsz.x_lnno;
        // A last line of 1 means the body is on one line, and its single entry is recorded without
        // the line-number area.
        if (fcn_last_line == 1)
          record_line(current_subfile, fcn_first_line,
                      kvtarch_addr_bits_remove(arch, fcn_first_line_addr + text_offset(objfile)));
        else
          enter_linenos(fcn_line_ptr, fcn_first_line, fcn_last_line, objfile);
        // The block ends at the saved symbol's value plus the size in its auxiliary entry, not at
        // the address of ".ef".
        finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr,
                     fcn_cs_saved.c_value + fcn_aux_saved.x_sym.x_fsize + text_offset(objfile),
                     objfile);
        // Locals of a scope a damaged table left open before the function.
        add_free_pendings(ctx->locals);
        ctx->locals = nullptr;
        within_function = 0;
      }
      break;

    case C_BLOCK_:
      if (cs->c_name == ".bb") {
        // Raised before the push: the first block in a function has depth 1, and the function's
        // scope was pushed with 0.
        depth++;
        push_context(depth, cs->c_value + text_offset(objfile));
      } else if (cs->c_name == ".eb") {
        if (context_stack_depth <= 0) {
          complaint(&symfile_complaints,
                    _("`.eb' symbol without matching `.bb' symbol ignored starting at symnum %d"),
                    cs->c_symnum);
          break;
        }
        struct context_stack *ctx = pop_context();
        // A ".eb" that closes a function's scope leaves the function blockless.
        unblock_name(ctx);
        // Compared first and lowered afterwards, whether or not it matches. After a function scope
        // at 0 and one ".bb", the popped depth 1 equals 1 and the count returns to 0.
        if (depth-- != ctx->depth) {
          complaint(&symfile_complaints, _("Mismatched .eb symbol ignored starting at symnum %d"),
                    sym_index);
          drop_context(ctx);
          break;
        }
        // A block without locals is not worth an entry, so its symbols' scope is simply the
        // enclosing one.
        if (local_symbols != nullptr && context_stack_depth > 0)
          finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr,
                       cs->c_value + text_offset(objfile), objfile);
        else
          add_free_pendings(local_symbols); // a block outside every function
        // The enclosing scope's list, set aside by push_context at ".bb", becomes current again.
        local_symbols = ctx->locals;
      }
      break;

    default:
      // Mainly locals, arguments, registers, typedefs and tags; these have no address in a section
      // and make no minimal symbols.
      process_coff_symbol(cs, &main_aux, objfile);
      break;
    }
  }

  // A PE image without a symbol table can still name its exports.
  if (nlist_nsyms_global == 0 && pe_file)
    read_pe_exported_syms(objfile);
  // The last table must be closed before the walk below, or its typedefs would not be seen.
  coff_end_symtab(objfile);
  symtab *s;
  ALL_OBJFILE_SYMTABS(objfile, s) { patch_opaque_types(s); }
  // Only the index of types goes; the types themselves belong to the object file.
  type_vector_c.clear();
  type_vector_c.shrink_to_fit();
}

// Runs as a cleanup both after an error and after a normal read. Clearing alone would keep the
// vectors' memory, hence the shrinking.
void free_read_state(void *) {
  symtab_bytes.clear();
  symtab_bytes.shrink_to_fit();
  linetab.clear();
  linetab.shrink_to_fit();
  stringtab.clear();
  stringtab.shrink_to_fit();
  type_vector_c.clear();
  nlist_oxl_global = nullptr;
  objfile_of_read = nullptr;
}

// Reads SIZE bytes at POS of the file; false on a short read.
bool read_at(oxl *abfd, file_ptr pos, void *buf, size_t size) {
  file_ptr file_size = oxl_get_size(abfd);
  // Written as a subtraction, so that a large offset and size cannot overflow when added.
  if (pos < 0 || static_cast<file_ptr>(size) > file_size || pos > file_size - static_cast<file_ptr>(size))
    return false;
  return oxl_seek(abfd, pos, SEEK_SET) == 0 &&
         oxl_bread(buf, static_cast<oxl_size_type>(size), abfd) == static_cast<file_ptr>(size);
}

// Reads one stretch from the lowest to the highest line-number area, gaps included, so that a file
// offset less linetab_offset indexes it directly.
void init_lineno(oxl *abfd, objfile *objfile) {
  linetab.clear();
  linetab_offset = 0;
  linetab_size = 0;
  coff_symfile_info *info = coff_info(objfile);
  if (info->max_lineno_offset > info->min_lineno_offset) {
    linetab_offset = info->min_lineno_offset;
    linetab_size = info->max_lineno_offset - info->min_lineno_offset;
    // Tested before the allocation, since the counts behind this size come from the file.
    if (linetab_size > oxl_get_size(abfd))
      error(_("\"%s\": error reading line numbers."), objfile->name);
    linetab.assign(static_cast<size_t>(linetab_size), 0);
    if (!read_at(abfd, linetab_offset, linetab.data(), linetab.size()))
      error(_("\"%s\": error reading line numbers."), objfile->name);
  }
  // The zero entry that ends every walk.
  linetab.insert(linetab.end(), local_linesz, 0);
}

// An absent table or one too short for its size field is no error: stringtab stays empty, and each
// name that needs it is a complaint in string_at.
void init_stringtab(oxl *abfd, file_ptr offset, objfile *objfile) {
  stringtab.clear();
  if (offset == 0)
    return;
  uint8_t lengthbuf[4];
  if (!read_at(abfd, offset, lengthbuf, 4))
    return;
  uint32_t length = abfd->target != nullptr && abfd->target->header_byteorder == OXL_ENDIAN_BIG
                        ? oxl_getb32(lengthbuf)
                        : oxl_getl32(lengthbuf);
  // The size counts its own four bytes, so a smaller value cannot be right.
  if (length < 4)
    return;
  if (static_cast<file_ptr>(length) > oxl_get_size(abfd))
    error(_("\"%s\": can't get string table"), objfile->name);
  stringtab.assign(length, 0);
  memcpy(stringtab.data(), lengthbuf, 4);
  if (length > 4 && !read_at(abfd, offset + 4, stringtab.data() + 4, length - 4))
    error(_("\"%s\": can't get string table"), objfile->name);
  // string_at hands out bare pointers, so a table whose last byte is not NUL is refused as a
  // whole.
  if (length > 4 && stringtab.back() != '\0')
    error(_("\"%s\": can't get string table"), objfile->name);
  // An empty table gets one NUL, which makes offset 4 an empty name.
  if (length == 4)
    stringtab.push_back('\0');
}

// Accepts ".stab" followed by nothing or by digits only, so ".stab" and ".stab12" pass while
// ".stabstr" does not.
bool stab_section_name(const char *name) {
  if (strncmp(name, ".stab", 5) != 0)
    return false;
  for (const char *s = name + 5; *s != '\0'; s++)
    if (*s < '0' || *s > '9')
      return false;
  return true;
}

} // namespace

void coff_symfile_init(objfile *objfile) {
  dbx_objfile_state_alloc(objfile);
  coff_symfile_info *info = coff_info(objfile);
  // A second call keeps the info already attached instead of leaking it.
  if (info == nullptr) {
    info = new coff_symfile_info{};
    set_objfile_data(objfile, coff_objfile_data_key, info);
  }
  objfile->flags |= OBJF_REORDERED;
  init_entry_point_info(objfile);
}

// Sets up the state of the read, loads the line, symbol and string tables into memory, and walks
// them in read_coff_symtab. Stabs, DWARF and a separate debug file follow once that state is
// freed. An error on the way unwinds through the cleanups.
void coff_symfile_read(objfile *objfile, int symfile_flags) {
  oxl *abfd = objfile->obfd;
  coff_file_data *cdata = coff_data(abfd);
  const char *name = abfd->filename;
  coff_symfile_info *info = coff_info(objfile);
  if (info == nullptr) {
    coff_symfile_init(objfile);
    info = coff_info(objfile);
  }
  const coff_backend_data *bd = coff_backend_info(abfd);

  // Registered first and therefore run last, after the cleanups that still handle symbol lists.
  cleanup *back_to = make_cleanup(free_read_state, nullptr);
  nlist_oxl_global = abfd;
  objfile_of_read = objfile;
  local_symesz = bd->symesz;
  local_auxesz = bd->auxesz;
  local_linesz = bd->linesz;
  local_n_btmask = cdata->local_n_btmask;
  local_n_btshft = cdata->local_n_btshft;
  local_n_tmask = cdata->local_n_tmask;
  local_n_tshift = cdata->local_n_tshift;
  const char *target_name = abfd->target != nullptr ? abfd->target->name : "";
  pe_file = strncmp(target_name, "pe", 2) == 0 || strncmp(target_name, "epoc-pe", 7) == 0;

  file_ptr symtab_offset = cdata->sym_filepos;
  unsigned long num_symbols = cdata->raw_syment_count;
  file_ptr file_size = oxl_get_size(abfd);
  // Dividing the file size avoids the overflow a product of count and entry size could have, and
  // bounds the allocation below.
  if (local_symesz == 0 ||
      (num_symbols != 0 && (num_symbols > static_cast<unsigned long>(file_size) / local_symesz)))
    error(_("%s: error reading symbols"), name);
  nlist_nsyms_global = static_cast<int>(num_symbols);

  info->min_lineno_offset = 0;
  info->max_lineno_offset = 0;
  if (num_symbols > 0) {
    for (oxl_section *s = abfd->sections; s != nullptr; s = s->next) {
      // Sections without line numbers are left out, or their zero position would pull the start of
      // the area to the front of the file.
      if (s->lineno_count == 0 || s->lineno_position <= 0)
        continue;
      file_ptr end = s->lineno_position + static_cast<file_ptr>(s->lineno_count) * local_linesz;
      if (info->min_lineno_offset == 0 || s->lineno_position < info->min_lineno_offset)
        info->min_lineno_offset = s->lineno_position;
      if (end > info->max_lineno_offset)
        info->max_lineno_offset = end;
    }
    init_lineno(abfd, objfile);
  } else
    linetab.assign(local_linesz, 0);

  size_t symtab_size = static_cast<size_t>(num_symbols) * local_symesz;
  symtab_bytes.assign(symtab_size, 0);
  if (symtab_size != 0 && !read_at(abfd, symtab_offset, symtab_bytes.data(), symtab_size))
    perror_with_name(objfile->name);
  // The string table follows the last symbol entry directly. With no symbols an offset of 0 says
  // there is none to read.
  init_stringtab(abfd, num_symbols != 0 ? symtab_offset + static_cast<file_ptr>(symtab_size) : 0, objfile);

  free_pending_blocks();
  make_cleanup(really_free_pendings, nullptr);
  // Registered after really_free_pendings and so run before it: open scopes put their lists back
  // on the free list, which is then released.
  make_cleanup(discard_contexts, nullptr);
  init_minimal_symbol_collection();
  cleanup *discard = make_cleanup_discard_minimal_symbols();
  read_coff_symtab(objfile);
  // Installing must come before the cleanup below, which discards the collection.
  install_minimal_symbols(objfile);
  do_cleanups(discard);

  // Stabs beside the COFF symbols.
  info->textaddr = 0;
  info->textsize = 0;
  info->stabsects.clear();
  info->stabstrsect = nullptr;
  for (oxl_section *s = abfd->sections; s != nullptr; s = s->next) {
    const char *sname = s->name;
    if (strcmp(sname, ".text") == 0) {
      info->textaddr = static_cast<CORE_ADDR>(s->vma);
      info->textsize += static_cast<unsigned>(s->size);
    } else if (strncmp(sname, ".text", 5) == 0)
      info->textsize += static_cast<unsigned>(s->size);
    else if (strcmp(sname, ".stabstr") == 0)
      info->stabstrsect = s;
    else if (stab_section_name(sname))
      info->stabsects.push_back(s);
  }
  // Frees the tables of the COFF read before the other readers start; nothing after this may use
  // the helpers that depend on nlist_oxl_global.
  do_cleanups(back_to);
  if (!info->stabsects.empty()) {
    // The entries of a stabs section refer to strings in ".stabstr", so one without the other
    // cannot be read.
    if (info->stabstrsect == nullptr)
      error(_("The debugging information in `%s' is corrupted.\nThe file has a `.stabs' section, "
              "but no `.stabstr' section."),
            name);
    coffstab_build_psymtabs(objfile, info->textaddr, info->textsize, info->stabsects,
                            info->stabstrsect->file_position,
                            static_cast<unsigned int>(info->stabstrsect->size));
  }
  if (dwarf2_has_info(objfile)) {
    dwarf2_build_psymtabs(objfile);
    dwarf2_build_frame_info(objfile);
  }
  // The COFF pass makes no partial symbols, so having some means that stabs or DWARF supplied
  // them. Only without them is a separate debug file looked for.
  if (!objfile_has_partial_symbols(objfile)) {
    char *debugfile = find_separate_debug_file_by_debuglink(objfile);
    if (debugfile != nullptr) {
      cleanup *back = make_cleanup(xfree, debugfile);
      symbol_file_add_separate(symfile_oxl_open(debugfile), symfile_flags, objfile);
      do_cleanups(back);
    }
  }
}

void coff_symfile_finish(objfile *objfile) {
  coff_symfile_info *info = coff_info(objfile);
  if (info != nullptr) {
    // Detached before it is deleted, so that coff_info_free is not later handed a freed pointer.
    set_objfile_data(objfile, coff_objfile_data_key, nullptr);
    delete info;
  }
  dbx_symfile_finish(objfile);
  dwarf2_free_objfile(objfile);
}

namespace {
// Nothing to reset here: the state of a read is set up in coff_symfile_read and read_coff_symtab.
void coff_new_init(objfile *) {}
} // namespace

const sym_fns coff_sym_fns = {
    oxl_target_coff_flavour, coff_new_init, coff_symfile_init, coff_symfile_read, coff_symfile_finish,
    default_symfile_offsets, default_symfile_segments, nullptr, default_symfile_relocate, &psym_functions,
};

void _initialize_coffread(void) {
  // Makes this reader available for files of the COFF flavour; the data key registered next must
  // exist before any of its entries is called.
  add_symtab_fns(&coff_sym_fns);
  coff_objfile_data_key = register_objfile_data_with_cleanup(nullptr, coff_info_free);
}
