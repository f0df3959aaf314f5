// DWARF types: type DIEs read on demand into the type system, each once per
// object file, remembered under the DIE's section offset.
#include "kvt/dwarf/dwarf2read-semantic.h"

#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/value/kvttypes.h"

// ---------------------------------------------------------------- helpers shared by the modules

const language_defn *dwarf2_cu_language_defn(const dwarf2_cu *cu) {
  // Falls back to the current language, so that callers such as read_array_type can use the result
  // without a test.
  const language_defn *l = language_def(dwarf2_cu_language(cu));
  return l != nullptr ? l : current_language;
}

// The memory belongs to the objfile's pool and is not released piece by piece. A size of 0 is
// raised to one byte.
void *dwarf2_objfile_zalloc(objfile *objfile, size_t size) {
  void *p = objfile_pool_alloc(objfile, size > 0 ? size : 1);
  memset(p, 0, size);
  return p;
}

// S need not be terminated: exactly LEN bytes are copied and the zero is added here, so LEN must
// not run past the source.
char *dwarf2_objfile_strndup(objfile *objfile, const char *s, size_t len) {
  char *p = static_cast<char *>(objfile_pool_alloc(objfile, len + 1));
  memcpy(p, s, len);
  p[len] = '\0';
  return p;
}

char *dwarf2_objfile_strdup(objfile *objfile, const char *s) {
  return dwarf2_objfile_strndup(objfile, s, strlen(s));
}

// ---------------------------------------------------------------- the type cache

static std::unordered_map<unsigned, type *> *&type_hash_for(dwarf2_per_cu_data *per_cu) {
  // Offsets count from the start of their own section, so the same number can occur in
  // .debug_types and .debug_info; two tables keep them apart. The result is a reference to the
  // pointer, which lets set_die_type create the table in place.
  if (per_cu != nullptr && per_cu->from_debug_types)
    return dwarf2_per_objfile->debug_types_type_hash;
  return dwarf2_per_objfile->debug_info_type_hash;
}

type *set_die_type(die_info *die, type *type, dwarf2_cu *cu) {
  auto *&hash = type_hash_for(cu->per_cu);
  if (hash == nullptr)
    hash = new std::unordered_map<unsigned, struct type *>(127);
  // try_emplace leaves an existing entry alone and reports it, which separates the first
  // registration from a repeated one with a single lookup.
  auto [it, inserted] = hash->try_emplace(die->offset, type);
  // A second registration is complained about and then wins. Readers that first read other types
  // therefore check the cache again before they build their own.
  if (!inserted) {
    complaint(&symfile_complaints, _("A problem internal to KVT: DIE 0x%x has type already set"), die->offset);
    it->second = type;
  }
  return type;
}

// Null means that the type has not been read yet, whether because the table does not exist or
// because the offset is not in it. Nothing is read here.
type *get_die_type_at_offset(unsigned int offset, dwarf2_per_cu_data *per_cu) {
  auto *hash = type_hash_for(per_cu);
  if (hash == nullptr)
    return nullptr;
  auto it = hash->find(offset);
  return it == hash->end() ? nullptr : it->second;
}

type *get_die_type(die_info *die, dwarf2_cu *cu) { return get_die_type_at_offset(die->offset, cu->per_cu); }

static type *read_type_die_1(die_info *die, dwarf2_cu *cu);

// The normal way in: the cache first, the reader only on a miss. The result can still be null, for
// a tag that read_type_die_1 does not handle.
type *read_type_die(die_info *die, dwarf2_cu *cu) {
  type *t = get_die_type(die, cu);
  return t != nullptr ? t : read_type_die_1(die, cu);
}

type *lookup_die_type(die_info *die, attribute *attr, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  type *this_type = nullptr;
  if (is_ref_attr(attr)) {
    this_type = get_die_type_at_offset(dwarf2_get_ref_die_offset(attr), cu->per_cu);
  } else if (attr->form == DW_FORM_sig8) {
    signatured_type *sig = attr->u.signatured_type;
    if (sig == nullptr)
      error(_("Dwarf Error: Cannot find signatured DIE referenced from DIE at 0x%x [in module %s]"), die->offset,
            objfile->name);
    kvt_assert(sig->per_cu.from_debug_types);
    // The type's offset counts from the start of its type unit, so the two are added: a unit at
    // 0x100 with its type at 0x1d is cached under 0x11d.
    this_type = get_die_type_at_offset(sig->offset + sig->type_offset, &sig->per_cu);
  } else {
    dump_die_for_error(die);
    error(_("Dwarf Error: Bad type attribute %s [in module %s]"), dwarf_attr_name(attr->name), objfile->name);
  }
  if (this_type == nullptr) {
    dwarf2_cu *type_cu = cu;
    // Following the reference may lead into another unit and change type_cu, so the cache check
    // and the read below use type_cu and not cu.
    die_info *type_die = follow_die_ref_or_sig(die, attr, &type_cu);
    // A reference that leads back to a type being read is answered from
    // the cache; only an unread DIE is read here.
    this_type = get_die_type(type_die, type_cu);
    if (this_type == nullptr) {
      // A type is cached only once what it refers to is read, so damaged
      // DWARF whose pointers refer to themselves would recurse without end:
      // past this depth the reference reads as an unknown type.
      static int reading_depth;
      constexpr int max_reading_depth = 256;
      // The counter is static because the nesting runs through the readers and back into this
      // function. At 256 open reads the type stays null and becomes the error type below.
      if (reading_depth >= max_reading_depth) {
        complaint(&symfile_complaints, _("type references nest too deeply at DIE 0x%x [in module %s]"),
                  type_die->offset, objfile->name);
      } else {
        // The destructor lowers the count on each way out of the scope, including a C++ exception;
        // a count left too high would make later, harmless references fail.
        struct depth_guard {
          depth_guard() { reading_depth++; }
          ~depth_guard() { reading_depth--; }
        } guard;
        this_type = read_type_die_1(type_die, type_cu);
      }
    }
  }
  if (this_type == nullptr) {
    char *message = xstrprintf(_("<unknown type in %s, CU 0x%x, DIE 0x%x>"), objfile->name, cu->header.offset,
                               die->offset);
    // The type keeps its name, so the message is copied into the objfile's memory before the
    // temporary is freed.
    const char *saved = dwarf2_objfile_strdup(objfile, message);
    xfree(message);
    this_type = init_type(TYPE_CODE_ERROR, 0, 0, saved, objfile);
  }
  return this_type;
}

type *die_type(die_info *die, dwarf2_cu *cu) {
  // DWARF expresses void by leaving DW_AT_type out: a pointer DIE without it is a void pointer, a
  // function without it returns nothing.
  attribute *type_attr = dwarf2_attr(die, DW_AT_type, cu);
  if (type_attr == nullptr)
    return objfile_type(cu->objfile)->builtin_void;
  return lookup_die_type(die, type_attr, cu);
}

type *die_containing_type(die_info *die, dwarf2_cu *cu) {
  attribute *type_attr = dwarf2_attr(die, DW_AT_containing_type, cu);
  // Unlike die_type, there is no default for a missing attribute: a pointer to member makes no
  // sense without its class, so this raises an error.
  if (type_attr == nullptr)
    error(_("Dwarf Error: Problem turning containing type into kvt type [in module %s]"), cu->objfile->name);
  return lookup_die_type(die, type_attr, cu);
}

// The readers call this after set_die_type, so a descriptive type that refers back to this DIE
// finds it in the cache.
void set_descriptive_type(type *type, die_info *die, dwarf2_cu *cu) {
  attribute *attr = dwarf2_attr(die, DW_AT_descriptive_type_ada, cu);
  if (attr == nullptr)
    return;
  struct type *descriptive = lookup_die_type(die, attr, cu);
  if (descriptive == nullptr)
    return;
  // The auxiliary part has to be allocated before the descriptive type can be stored in it.
  allocate_kesh_aux_type(type);
  TYPE_DESCRIPTIVE_TYPE(type) = descriptive;
}

// ---------------------------------------------------------------- constants

LONGEST dwarf2_get_attr_constant_value(attribute *attr, LONGEST default_value) {
  // A data form carries no sign, so its bits are returned as they were read: 0xff in a data1 gives
  // 255. read_subrange_type applies the sign itself, where the base type is known.
  switch (attr->form) {
  case DW_FORM_sdata:
    return attr->u.snd;
  case DW_FORM_udata: case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8:
    return LONGEST(attr->u.unsnd);
  default:
    complaint(&symfile_complaints, _("Attribute value is not a constant (%s)"), dwarf_form_name(attr->form));
    return default_value;
  }
}

// ---------------------------------------------------------------- the readers

static type *read_base_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  attribute *attr = dwarf2_attr(die, DW_AT_encoding, cu);
  unsigned encoding = attr != nullptr ? unsigned(attr->u.unsnd) : 0;
  attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  int size = attr != nullptr ? int(attr->u.unsnd) : 0;
  const char *name = dwarf2_name(die, cu);
  if (name == nullptr)
    complaint(&symfile_complaints, _("DW_AT_name missing from DW_TAG_base_type"));

  enum language lang = dwarf2_cu_language(cu);
  // In these languages characters are a type of their own; in the others, the character encodings
  // below remain integers of one byte or whatever size is given.
  bool char_coded = lang == language_ada || lang == language_m2 || lang == language_pascal;
  type_code code = TYPE_CODE_INT;
  int flags = 0;
  type *target = nullptr;
  switch (encoding) {
  case 0x01: // DW_ATE_address
    code = TYPE_CODE_PTR;
    flags |= TYPE_FLAG_UNSIGNED;
    // An address encoding names no target, so the type becomes an unsigned pointer to a void made
    // for it.
    target = init_type(TYPE_CODE_VOID, 1, 0, nullptr, objfile);
    break;
  case 0x02: code = TYPE_CODE_BOOL; flags |= TYPE_FLAG_UNSIGNED; break;
  case 0x03: // DW_ATE_complex_float
    code = TYPE_CODE_COMPLEX;
    // The size covers both parts: a 16-byte complex gets two 8-byte floats, so the target has half
    // the length.
    target = init_type(TYPE_CODE_FLT, size / 2, 0, nullptr, objfile);
    break;
  case 0x0f: code = TYPE_CODE_DECFLOAT; break;
  case 0x04: code = TYPE_CODE_FLT; break;
  case 0x05: break;
  case 0x06: // DW_ATE_signed_char
    if (char_coded)
      code = TYPE_CODE_CHAR;
    break;
  case 0x07: flags |= TYPE_FLAG_UNSIGNED; break;
  case 0x08: // DW_ATE_unsigned_char
    if (char_coded)
      code = TYPE_CODE_CHAR;
    flags |= TYPE_FLAG_UNSIGNED;
    break;
  case 0x10: break; // DW_ATE_UTF: known by its name elsewhere
  default: {
    static const struct {
      unsigned code;
      const char *name;
    } names[] = {
        {0x00, "DW_ATE_void"}, {0x09, "DW_ATE_imaginary_float"}, {0x0a, "DW_ATE_packed_decimal"},
        {0x0b, "DW_ATE_numeric_string"}, {0x0c, "DW_ATE_edited"}, {0x0d, "DW_ATE_signed_fixed"},
        {0x0e, "DW_ATE_unsigned_fixed"}, {0x80, "DW_ATE_HP_float80"}, {0x81, "DW_ATE_HP_complex_float80"},
        {0x82, "DW_ATE_HP_float128"}, {0x83, "DW_ATE_HP_complex_float128"}, {0x84, "DW_ATE_HP_floathpintel"},
        {0x85, "DW_ATE_HP_imaginary_float80"}, {0x86, "DW_ATE_HP_imaginary_float128"},
    };
    // An encoding that is not handled, or is missing and so reads as 0, costs a complaint; the
    // type is still built as a signed integer of the given size.
    const char *ename = "DW_ATE_<unknown>";
    for (const auto &n : names)
      if (n.code == encoding)
        ename = n.name;
    complaint(&symfile_complaints, _("unsupported DW_AT_encoding: '%s'"), ename);
    break;
  }
  }
  type *t = init_type(code, size, flags, name, objfile);
  TYPE_TARGET_TYPE(t) = target;
  return set_die_type(die, t, cu);
}

static type *read_tag_pointer_type(die_info *die, dwarf2_cu *cu) {
  type *target_type = die_type(die, cu);
  // Reading the target may already have read this very DIE. A structure whose member points to the
  // structure does so: pointer, structure, member, same pointer. Without this second check a
  // second type would be registered for the DIE. The readers below repeat the check for the same
  // reason.
  if (type *t = get_die_type(die, cu))
    return t;
  type *type = lookup_pointer_type(target_type);
  attribute *attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  // Without a size of its own, a pointer is as wide as the unit's addresses.
  int byte_size = attr != nullptr ? int(attr->u.unsnd) : cu->header.addr_size;
  attr = dwarf2_attr(die, DW_AT_address_class, cu);
  int addr_class = attr != nullptr ? int(attr->u.unsnd) : 0;
  // An unusual width or an address class needs a variant of the pointer type. If the architecture
  // knows address classes it supplies the flags for the variant; otherwise a differing width is
  // only complained about.
  if (unsigned(byte_size) != TYPE_LENGTH(type) || addr_class != 0) {
    kvtarch *arch = cu->objfile->arch;
    if (arch != nullptr && kvtarch_address_class_type_flags_p(arch)) {
      int type_flags = kvtarch_address_class_type_flags(arch, byte_size, addr_class);
      kvt_assert((type_flags & ~(TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2)) == 0);
      type = make_type_with_address_space(type, type_flags);
    } else if (unsigned(byte_size) != TYPE_LENGTH(type)) {
      complaint(&symfile_complaints, _("invalid pointer size %d"), byte_size);
    }
  }
  TYPE_LENGTH(type) = unsigned(byte_size);
  return set_die_type(die, type, cu);
}

static type *read_tag_reference_type(die_info *die, dwarf2_cu *cu) {
  type *target_type = die_type(die, cu);
  if (type *t = get_die_type(die, cu))
    return t;
  // The two kinds of reference differ in the lookup alone; target, length and caching are handled
  // alike.
  type *type = die->tag == DW_TAG_rvalue_reference_type ? lookup_rvalue_reference_type(target_type)
                                                         : lookup_reference_type(target_type);
  attribute *attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  TYPE_LENGTH(type) = attr != nullptr ? unsigned(attr->u.unsnd) : cu->header.addr_size;
  return set_die_type(die, type, cu);
}

static type *read_tag_ptr_to_member_type(die_info *die, dwarf2_cu *cu) {
  type *to_type = die_type(die, cu);
  type *domain = die_containing_type(die, cu);
  // Checked after both the member type and the class are read, since either can lead back to this
  // DIE.
  if (type *t = get_die_type(die, cu))
    return t;
  type *result;
  // The typedefs are stripped just to choose the case; the lookups for methods and data members
  // are given the type as written, so its typedef name is kept.
  type *target = check_typedef(to_type);
  if (TYPE_CODE(target) == TYPE_CODE_METHOD) {
    result = lookup_methodptr_type(to_type);
  } else if (TYPE_CODE(target) == TYPE_CODE_FUNC) {
    // Compilers describe a pointer to a method as a pointer to member of a
    // plain function type whose first parameter is the object: it is a
    // method pointer of the class all the same, or its value (an address
    // or a virtual-table slot with its adjustment) would print as a data
    // member's offset.
    struct type *method = alloc_type(cu->objfile);
    // The method takes its return type, parameters and varargs flag from the function type, with
    // the containing class as its domain.
    smash_to_method_type(method, domain, TYPE_TARGET_TYPE(target), TYPE_FIELDS(target),
                         TYPE_NFIELDS(target), TYPE_VARARGS(target));
    result = lookup_methodptr_type(method);
  } else {
    result = lookup_memberptr_type(to_type, domain);
  }
  return set_die_type(die, result, cu);
}

static type *read_set_type(die_info *die, dwarf2_cu *cu) {
  type *domain_type = die_type(die, cu);
  if (type *t = get_die_type(die, cu))
    return t;
  type *set_type = create_set_type(nullptr, domain_type);
  attribute *attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  if (attr != nullptr)
    TYPE_LENGTH(set_type) = unsigned(attr->u.unsnd);
  return set_die_type(die, set_type, cu);
}

// A const array is an array of const elements: copies of the array levels
// over the qualified element type.
static type *add_array_cv_type(die_info *die, dwarf2_cu *cu, type *base_type, int cnst, int voltl) {
  // The levels are copied so that the unqualified array, which other DIEs may use, does not become
  // const as well.
  type *outer = copy_type(base_type);
  type *inner = outer;
  while (TYPE_CODE(TYPE_TARGET_TYPE(inner)) == TYPE_CODE_ARRAY) {
    TYPE_TARGET_TYPE(inner) = copy_type(TYPE_TARGET_TYPE(inner));
    inner = TYPE_TARGET_TYPE(inner);
  }
  type *el_type = TYPE_TARGET_TYPE(inner);
  // For a const int[2][3], the outer and inner levels are copies, and the int at the bottom is
  // replaced by const int. The loop above stops at the innermost array, so this is the one place
  // where a qualifier is applied.
  TYPE_TARGET_TYPE(inner) = make_cv_type(cnst, voltl, el_type, nullptr);
  return set_die_type(die, outer, cu);
}

static type *read_tag_const_type(die_info *die, dwarf2_cu *cu) {
  type *base_type = die_type(die, cu);
  if (type *t = get_die_type(die, cu))
    return t;
  // Only the array levels of the DIE's own target are looked through: a
  // typedef of an array is qualified as a whole.
  if (TYPE_CODE(base_type) == TYPE_CODE_ARRAY)
    return add_array_cv_type(die, cu, base_type, 1, TYPE_VOLATILE(base_type));
  // make_cv_type takes both qualifiers at once, so the volatile state of the base is passed along;
  // a plain 0 would drop it from a const volatile type.
  return set_die_type(die, make_cv_type(1, TYPE_VOLATILE(base_type), base_type, nullptr), cu);
}

static type *read_tag_volatile_type(die_info *die, dwarf2_cu *cu) {
  type *base_type = die_type(die, cu);
  if (type *t = get_die_type(die, cu))
    return t;
  // The mirror image of the const reader: volatile is set and the const state of the base is
  // carried over.
  return set_die_type(die, make_cv_type(TYPE_CONST(base_type), 1, base_type, nullptr), cu);
}

static type *read_tag_string_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  unsigned int length = 1;
  attribute *attr = dwarf2_attr(die, DW_AT_string_length, cu);
  if (attr == nullptr)
    attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  // A block is an expression that finds the length at run time, so it gives no number here and the
  // length stays 1.
  if (attr != nullptr && !attr_form_is_block(attr))
    length = unsigned(attr->u.unsnd);
  type *index_type = objfile_type(objfile)->builtin_int;
  // String indexes start at 1, so the high bound equals the length: 10 characters give the range 1
  // to 10.
  type *range_type = create_range_type(nullptr, index_type, 1, LONGEST(length));
  type *char_type = language_string_char_type(dwarf2_cu_language_defn(cu), objfile->arch);
  type *t = create_string_type(nullptr, char_type, range_type);
  return set_die_type(die, t, cu);
}

static type *read_typedef(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  const char *name = dwarf2_full_name(nullptr, die, cu);
  type *this_type = init_type(TYPE_CODE_TYPEDEF, 0, TYPE_FLAG_TARGET_STUB, nullptr, objfile);
  TYPE_NAME(this_type) = name;
  // Registered before the target is read, the reverse of the pointer reader's order: a target that
  // refers back to this typedef then finds it in the cache instead of reading it again.
  set_die_type(die, this_type, cu);
  type *target = die_type(die, cu);
  // A typedef naming itself, directly or through other typedefs, would
  // send every walk to its target round for ever.  Each cycle closes at
  // the typedef whose target is set last, so the walk from here finds it.
  for (type *t = target; t != nullptr && TYPE_CODE(t) == TYPE_CODE_TYPEDEF;
       t = TYPE_TARGET_TYPE(t))
    if (TYPE_MAIN_TYPE(t) == TYPE_MAIN_TYPE(this_type)) {
      complaint(&symfile_complaints, _("Self-referential DW_TAG_typedef - DIE at 0x%x [in module %s]"),
                die->offset, objfile->name);
      // A null target ends the chain, so walks like the one above stop here.
      target = nullptr;
      break;
    }
  TYPE_TARGET_TYPE(this_type) = target;
  return this_type;
}

static type *read_subrange_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  type *orig_base_type = die_type(die, cu);
  type *base_type = check_typedef(orig_base_type);
  if (type *t = get_die_type(die, cu))
    return t;

  // Fortran arrays start at 1 when the DIE gives no lower bound; the other languages start at 0.
  LONGEST low = dwarf2_cu_language(cu) == language_fortran ? 1 : 0;
  LONGEST high = -1;
  attribute *attr = dwarf2_attr(die, DW_AT_lower_bound, cu);
  if (attr != nullptr)
    low = dwarf2_get_attr_constant_value(attr, 0);
  attribute *bound = dwarf2_attr(die, DW_AT_upper_bound, cu);
  if (bound != nullptr) {
    if (attr_form_is_block(bound) || is_ref_attr(bound)) {
      // A bound computed at run time, or none: an array of unknown length.
      high = low - 1;
    } else {
      high = dwarf2_get_attr_constant_value(bound, 1);
    }
  } else {
    bound = dwarf2_attr(die, DW_AT_count, cu);
    if (bound != nullptr) {
      // A count is turned into a bound relative to the low one: 5 elements from 1 end at 5, and 5
      // from 0 end at 4.
      int count = int(dwarf2_get_attr_constant_value(bound, 1));
      high = low + count - 1;
    }
  }

  if (TYPE_CODE(base_type) == TYPE_CODE_VOID) {
    // A subrange without a type: an integer as wide as an address.
    const struct objfile_type *ot = objfile_type(objfile);
    unsigned addr_size = objfile->arch != nullptr ? unsigned(kvtarch_addr_bit(objfile->arch) / 8) : 4;
    // Tried from narrow to wide, and the first that can hold an address is taken: with 8-byte
    // addresses, a 4-byte int is passed over and an 8-byte long is chosen. Without an architecture
    // the address size is assumed to be 4.
    for (type *candidate : {ot->builtin_int, ot->builtin_long, ot->builtin_long_long})
      if (TYPE_LENGTH(candidate) >= addr_size) {
        base_type = orig_base_type = candidate;
        break;
      }
  }

  // Data forms lose the sign of a bound, so it is restored from the width of a signed base type.
  // For a 1-byte base, the mask covers bit 7 and above: a bound read as 0xff has bit 7 set and
  // becomes -1. An unsigned base keeps 255. An 8-byte base needs nothing, as the value already
  // fills a LONGEST.
  if (!TYPE_UNSIGNED(base_type) && TYPE_LENGTH(base_type) > 0 && TYPE_LENGTH(base_type) < 8) {
    int bits = int(TYPE_LENGTH(base_type)) * 8;
    ULONGEST negative_mask = ~((ULONGEST(1) << (bits - 1)) - 1);
    if (ULONGEST(low) & negative_mask)
      low = LONGEST(ULONGEST(low) | negative_mask);
    if (ULONGEST(high) & negative_mask)
      high = LONGEST(ULONGEST(high) | negative_mask);
  }

  // The range is built over the base type as written, not the one stripped of typedefs, so its
  // name survives.
  type *range_type = create_range_type(nullptr, orig_base_type, low, high);
  if (bound != nullptr && bound->form == DW_FORM_block1)
    TYPE_HIGH_BOUND_UNDEFINED(range_type) = 1;
  if (const char *name = dwarf2_name(die, cu))
    TYPE_NAME(range_type) = name;
  attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  if (attr != nullptr)
    TYPE_LENGTH(range_type) = unsigned(attr->u.unsnd);
  // Cached before the descriptive type is looked up, because that lookup may lead back to this
  // DIE.
  set_die_type(die, range_type, cu);
  set_descriptive_type(range_type, die, cu);
  return range_type;
}

static type *read_array_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  type *element_type = die_type(die, cu);
  if (type *t = get_die_type(die, cu))
    return t;

  // No children means no bounds at all: the range 0 to -1 stands for an unknown length.
  if (die->child == nullptr) {
    type *index_type = objfile_type(objfile)->builtin_int;
    type *range_type = create_range_type(nullptr, index_type, 0, -1);
    type *t = create_array_type(nullptr, element_type, range_type);
    return set_die_type(die, t, cu);
  }

  std::vector<type *> ranges;
  // A DIE with tag 0 ends a list of siblings, so the loop stops at either that or a null pointer.
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
    if (child->tag != DW_TAG_subrange_type)
      continue;
    // Goes through the cache, so a subrange that was read earlier through another reference is
    // used again.
    type *child_type = read_type_die(child, cu);
    if (child_type != nullptr)
      ranges.push_back(child_type);
  }

  enum language lang = dwarf2_cu_language(cu);
  bool column_major;
  // An explicit ordering decides, with 1 meaning column-major. Otherwise the language does, except
  // for one Fortran producer whose dimensions are taken as row-major.
  attribute *attr = dwarf2_attr(die, DW_AT_ordering, cu);
  if (attr != nullptr)
    column_major = attr->u.unsnd == 1;
  else if (lang == language_fortran && cu->producer != nullptr && strstr(cu->producer, "ZUK F77") != nullptr)
    column_major = false;
  else
    column_major = lang == language_fortran || dwarf2_cu_language_defn(cu)->la_array_ordering == array_column_major;

  type *type = element_type;
  // Types are built from the inside out. For int a[2][3] in row-major order the last range comes
  // first: an array of 3 ints, then 2 of those. In column-major order the first range is the
  // innermost: for a(2,3), an array of 2, then 3 of those.
  if (column_major) {
    for (struct type *r : ranges)
      type = create_array_type(nullptr, type, r);
  } else {
    for (size_t i = ranges.size(); i-- > 0;)
      type = create_array_type(nullptr, type, ranges[i]);
  }
  // Children were present but none gave a range, so the array gets the same unknown length as one
  // without children.
  if (ranges.empty()) {
    type = create_array_type(nullptr, element_type,
                             create_range_type(nullptr, objfile_type(objfile)->builtin_int, 0, -1));
  }

  if (dwarf2_attr(die, DW_AT_ZUK_vector, cu) != nullptr)
    make_vector_type(type);

  attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  if (attr != nullptr) {
    // The stated size may add padding to the computed one but not cut into it; a smaller one is
    // complained about and ignored.
    if (attr->u.unsnd >= TYPE_LENGTH(type))
      TYPE_LENGTH(type) = unsigned(attr->u.unsnd);
    else
      complaint(&symfile_complaints,
                _("DW_AT_byte_size for array type smaller than the total size of elements"));
  }
  if (const char *name = dwarf2_name(die, cu))
    TYPE_NAME(type) = name;
  set_die_type(die, type, cu);
  set_descriptive_type(type, die, cu);
  return type;
}

// For a DIE that merely names a type unit's type by signature. The type is read there and
// registered under this DIE too, so both offsets lead to the same type. Null tells the caller to
// read the DIE itself.
type *read_signatured_die_type(die_info *die, dwarf2_cu *cu) {
  attribute *sig = dwarf2_attr_no_follow(die, DW_AT_signature, cu);
  if (sig == nullptr)
    return nullptr;
  dwarf2_cu *type_cu = cu;
  die_info *type_die = follow_die_ref_or_sig(die, sig, &type_cu);
  type *t = read_type_die(type_die, type_cu);
  return t != nullptr ? set_die_type(die, t, cu) : nullptr;
}

// The integer type an enumeration is written over (DW_AT_type), or none.
static type *enumeration_underlying_type(die_info *die, dwarf2_cu *cu) {
  // Tested first because die_type would turn a missing attribute into void, which would then draw
  // the complaint below.
  if (dwarf2_attr(die, DW_AT_type, cu) == nullptr)
    return nullptr;
  type *t = check_typedef(die_type(die, cu));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT: case TYPE_CODE_CHAR: case TYPE_CODE_BOOL:
    return t;
  default:
    complaint(&symfile_complaints, _("enumeration over a type that is no integer"));
    return nullptr;
  }
}

static type *read_enumeration_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  // An enumeration given by signature is defined in a type unit; what follows is for one described
  // in place.
  if (type *t = read_signatured_die_type(die, cu))
    return t;
  type *type = alloc_type(objfile);
  TYPE_MAIN_TYPE(type)->code = TYPE_CODE_ENUM;
  if (const char *name = dwarf2_full_name(nullptr, die, cu))
    TYPE_TAG_NAME(type) = name;
  attribute *attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  TYPE_LENGTH(type) = attr != nullptr ? unsigned(attr->u.unsnd) : 0;
  // A declaration gives the name without the enumerators, so the type is marked as a stub.
  if (die_is_declaration(die, cu))
    TYPE_STUB(type) = 1;
  // Known before the underlying type is read, which a damaged file may
  // make this very enumeration.
  set_die_type(die, type, cu);
  // The underlying type fills the gaps: its length is used if the DIE has no byte size (attr still
  // holds that attribute), and its lack of a sign is passed on.
  if (struct type *underlying = enumeration_underlying_type(die, cu)) {
    if (attr == nullptr)
      TYPE_LENGTH(type) = TYPE_LENGTH(underlying);
    if (TYPE_UNSIGNED(underlying))
      TYPE_UNSIGNED(type) = 1;
  }
  return type;
}

// The value of an enumerator, all 64 bits of it; *NEGATIVE tells whether
// it is below zero.  A signed form gives the sign; an unsigned one never
// does; the bits of a data form are taken as they stand unless they fill
// a signed underlying type (SIGNED_LENGTH, 0 when there is none), whose
// sign they then carry.
static LONGEST enumerator_value(attribute *attr, unsigned signed_length, dwarf2_cu *cu, bool *negative) {
  *negative = false;
  // An enumerator without a value, or with a form not handled below, counts as 0 and not negative.
  if (attr == nullptr)
    return 0;
  ULONGEST bits;
  unsigned length;
  switch (attr->form) {
  case DW_FORM_sdata:
    *negative = attr->u.snd < 0;
    return attr->u.snd;
  case DW_FORM_udata:
    return LONGEST(attr->u.unsnd);
  case DW_FORM_data1: length = 1; bits = attr->u.unsnd; break;
  case DW_FORM_data2: length = 2; bits = attr->u.unsnd; break;
  case DW_FORM_data4: length = 4; bits = attr->u.unsnd; break;
  case DW_FORM_data8: length = 8; bits = attr->u.unsnd; break;
  case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block:
    length = unsigned(attr->u.blk->size);
    // A block must fit in 64 bits: one that is empty or longer than 8 bytes yields 0.
    if (length == 0 || length > sizeof(ULONGEST))
      return 0;
    bits = extract_unsigned_integer(attr->u.blk->data, int(length),
                                    abfd_big_endian(cu->objfile->obfd) ? OXL_ENDIAN_BIG : OXL_ENDIAN_LITTLE);
    break;
  default:
    return 0;
  }
  // Eight bytes need no mask, and building one would shift by 64, which is undefined.
  if (length < sizeof(ULONGEST))
    bits &= (ULONGEST(1) << (length * 8)) - 1;
  // The top bit is taken for a sign only if the form is exactly as wide as the signed type. The
  // data1 0xff is -1 over a 1-byte signed type, but 255 over a 4-byte one.
  if (length == signed_length) {
    ULONGEST sign = ULONGEST(1) << (length * 8 - 1);
    if (bits & sign) {
      *negative = true;
      // Sets the bits above the value: for one byte, sign is 0x80 and the mask covers everything
      // above 0xff. For eight bytes, the shift wraps to 0 and the mask becomes empty, which is
      // right because no bits are left above.
      bits |= ~((sign << 1) - 1);
    }
  }
  return LONGEST(bits);
}

// Adds what read_enumeration_type leaves out: the enumerators as fields and symbols, the sign
// worked out from their values, and a symbol for the enumeration itself. The type may already
// exist because something referred to it earlier.
void process_enumeration_scope(die_info *die, dwarf2_cu *cu) {
  type *this_type = get_die_type(die, cu);
  if (this_type == nullptr)
    this_type = read_enumeration_type(die, cu);
  if (die->child != nullptr) {
    type *underlying = enumeration_underlying_type(die, cu);
    // A length of 0 tells enumerator_value that there is no signed type to take a sign from; no
    // form it accepts has that length.
    unsigned signed_length = underlying != nullptr && !TYPE_UNSIGNED(underlying) ? TYPE_LENGTH(underlying) : 0;
    std::vector<field> fields;
    bool unsigned_enum = true;
    for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      if (child->tag != DW_TAG_enumerator) {
        process_die(child, cu);
        continue;
      }
      if (dwarf2_name(child, cu) == nullptr)
        continue;
      symbol *sym = new_symbol(child, this_type, cu);
      if (sym == nullptr)
        continue;
      bool negative;
      LONGEST value = enumerator_value(dwarf2_attr(child, DW_AT_const_value, cu), signed_length, cu, &negative);
      if (negative)
        unsigned_enum = false;
      field f{};
      // The field shares the name string of the symbol made above, which is why the symbol comes
      // first.
      f.name = SYMBOL_LINKAGE_NAME(sym);
      f.type = nullptr;
      // An enumeration has no bit positions, so this slot of the field holds the enumerator's
      // value.
      SET_FIELD_BITPOS(f, value);
      f.bitsize = 0;
      fields.push_back(f);
    }
    // Enumerations of another unit's DIE may already carry their fields.
    if (!fields.empty() && TYPE_NFIELDS(this_type) == 0) {
      TYPE_NFIELDS(this_type) = short(fields.size());
      // The vector is gone when the function returns, so the fields are copied to memory allocated
      // for the type.
      TYPE_FIELDS(this_type) = static_cast<field *>(TYPE_ALLOC(this_type, sizeof(field) * fields.size()));
      memcpy(TYPE_FIELDS(this_type), fields.data(), sizeof(field) * fields.size());
    }
    // Without a single negative enumerator the type is marked unsigned, whatever the underlying
    // type says.
    if (unsigned_enum)
      TYPE_UNSIGNED(this_type) = 1;
  }
  new_symbol(die, this_type, cu);
}

static type *read_subroutine_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  type *return_type = die_type(die, cu);
  if (type *t = get_die_type(die, cu))
    return t;
  type *ftype = lookup_function_type(return_type);
  enum language lang = dwarf2_cu_language(cu);
  // In these languages, and for that producer, parameter lists count as complete even if the DIE
  // does not say that it is prototyped.
  if (dwarf2_flag_true_p(die, DW_AT_prototyped, cu) || lang == language_cplus || lang == language_java ||
      lang == language_pascal || producer_is_realview(cu->producer))
    TYPE_PROTOTYPED(ftype) = 1;
  attribute *attr = dwarf2_attr(die, DW_AT_calling_convention, cu);
  TYPE_SPECIFIC_FIELD(ftype) = TYPE_SPECIFIC_CALLING_CONVENTION;
  // A missing attribute means the normal calling convention, which DWARF numbers 1.
  TYPE_CALLING_CONVENTION(ftype) = attr != nullptr ? int(attr->u.unsnd) : 1;

  // A parameter may refer back to the function.
  set_die_type(die, ftype, cu);

  if (die->child != nullptr) {
    type *void_type = objfile_type(objfile)->builtin_void;
    int nparams = 0;
    // A first pass counts the parameters, as the field array must have its full size before the
    // second pass fills it.
    for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      if (child->tag == DW_TAG_formal_parameter)
        nparams++;
      else if (child->tag == DW_TAG_unspecified_parameters)
        TYPE_VARARGS(ftype) = 1;
    }
    TYPE_NFIELDS(ftype) = short(nparams);
    TYPE_FIELDS(ftype) = static_cast<field *>(TYPE_ZALLOC(ftype, sizeof(field) * (nparams > 0 ? nparams : 1)));
    memset(TYPE_FIELDS(ftype), 0, sizeof(field) * (nparams > 0 ? nparams : 1));
    // Reading a parameter's type can lead back to this function while later fields are still open;
    // void gives such a reader a valid type in each of them.
    for (int i = 0; i < nparams; i++)
      TYPE_FIELD_TYPE(ftype, i) = void_type;
    attribute *object_pointer = dwarf2_attr(die, DW_AT_object_pointer, cu);
    int iparams = 0;
    for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      if (child->tag != DW_TAG_formal_parameter)
        continue;
      attribute *art = dwarf2_attr(child, DW_AT_artificial, cu);
      if (art != nullptr)
        TYPE_FIELD_ARTIFICIAL(ftype, iparams) = art->u.unsnd != 0;
      else if (lang == language_java) {
        const char *pname = dwarf2_name(child, cu);
        if (pname != nullptr && strcmp(pname, "this") == 0)
          TYPE_FIELD_ARTIFICIAL(ftype, iparams) = 1;
      }
      type *arg_type = die_type(child, cu);
      if (lang == language_cplus && !TYPE_CONST(arg_type) && TYPE_FIELD_ARTIFICIAL(ftype, iparams)) {
        bool is_this;
        const char *pname = dwarf2_name(child, cu);
        // The artificial parameter that is the object pointer is found by the best evidence there
        // is: the DIE's DW_AT_object_pointer, else the name "this", else the first position. It is
        // then made const, since C++ does not allow assigning to it.
        if (object_pointer != nullptr && is_ref_attr(object_pointer))
          is_this = dwarf2_get_ref_die_offset(object_pointer) == child->offset;
        else if (pname != nullptr)
          is_this = strcmp(pname, "this") == 0;
        else
          is_this = iparams == 0;
        if (is_this)
          arg_type = make_cv_type(1, TYPE_VOLATILE(arg_type), arg_type, nullptr);
      }
      TYPE_FIELD_TYPE(ftype, iparams) = arg_type;
      // Advanced for formal parameters alone, so it stays in step with the count made in the first
      // pass.
      iparams++;
    }
  }
  return ftype;
}

static type *read_unspecified_type(die_info *die, dwarf2_cu *cu) {
  // A void type with length 0 that carries the DIE's own name, so it can be told from the plain
  // void that die_type supplies.
  type *t = init_type(TYPE_CODE_VOID, 0, 0, nullptr, cu->objfile);
  TYPE_NAME(t) = dwarf2_name(die, cu);
  return set_die_type(die, t, cu);
}

static type *read_namespace_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  attribute *ext = dwarf2_attr_no_follow(die, DW_AT_extension, cu);
  // A namespace can be reopened, and each later piece points back to an earlier one. Sharing the
  // earlier type keeps a single type for all pieces; otherwise the code below would make a new
  // one.
  if (ext != nullptr) {
    dwarf2_cu *ext_cu = cu;
    die_info *ext_die = follow_die_ref(die, ext, &ext_cu);
    // An extension pointing to itself is passed over, and the namespace is read as if it had none.
    if (ext_die != die) {
      type *t = get_die_type(ext_die, ext_cu);
      // An unread target is read here only if it is not an extension in its turn, which keeps a
      // loop of extensions from recursing without end.
      if (t == nullptr && ext_die->tag == DW_TAG_namespace && dwarf2_attr_no_follow(ext_die, DW_AT_extension, ext_cu) == nullptr)
        t = read_type_die(ext_die, ext_cu);
      if (t != nullptr)
        return set_die_type(die, t, cu);
    }
  }
  int is_anonymous;
  const char *name = namespace_name(die, &is_anonymous, cu);
  // The prefix is that of the enclosing scopes. If it is not empty, the type gets the joined,
  // qualified name, so namespaces of the same name in different scopes stay distinct.
  const char *previous_prefix = determine_prefix(die, cu);
  if (previous_prefix[0] != '\0') {
    char *joined = typename_concat(previous_prefix, name, 0, cu);
    name = joined;
  }
  type *t = init_type(TYPE_CODE_NAMESPACE, 0, 0, nullptr, objfile);
  TYPE_NAME(t) = name;
  TYPE_TAG_NAME(t) = name;
  return set_die_type(die, t, cu);
}

static type *read_module_type(die_info *die, dwarf2_cu *cu) {
  const char *name = dwarf2_name(die, cu);
  // A nameless module is complained about, but its type is still built and cached with a null
  // name.
  if (name == nullptr)
    complaint(&symfile_complaints, _("DW_TAG_module has no name, offset 0x%x"), die->offset);
  type *t = init_type(TYPE_CODE_MODULE, 0, 0, nullptr, cu->objfile);
  TYPE_NAME(t) = name;
  TYPE_TAG_NAME(t) = name;
  return set_die_type(die, t, cu);
}

// Chooses the reader by tag without looking in the cache, so callers must have looked there first,
// as read_type_die and lookup_die_type do. The readers in this module register what they build
// through set_die_type.
static type *read_type_die_1(die_info *die, dwarf2_cu *cu) {
  switch (die->tag) {
  case DW_TAG_class_type: case DW_TAG_interface_type: case DW_TAG_structure_type: case DW_TAG_union_type:
    return read_structure_type(die, cu);
  case DW_TAG_enumeration_type: return read_enumeration_type(die, cu);
  case DW_TAG_subprogram: case DW_TAG_subroutine_type: case DW_TAG_inlined_subroutine:
    return read_subroutine_type(die, cu);
  case DW_TAG_array_type: return read_array_type(die, cu);
  case DW_TAG_set_type: return read_set_type(die, cu);
  case DW_TAG_pointer_type: return read_tag_pointer_type(die, cu);
  case DW_TAG_ptr_to_member_type: return read_tag_ptr_to_member_type(die, cu);
  case DW_TAG_reference_type:
  case DW_TAG_rvalue_reference_type: return read_tag_reference_type(die, cu);
  case DW_TAG_const_type: return read_tag_const_type(die, cu);
  case DW_TAG_volatile_type: return read_tag_volatile_type(die, cu);
  case DW_TAG_string_type: return read_tag_string_type(die, cu);
  case DW_TAG_typedef: return read_typedef(die, cu);
  case DW_TAG_subrange_type: return read_subrange_type(die, cu);
  case DW_TAG_base_type: return read_base_type(die, cu);
  case DW_TAG_unspecified_type: return read_unspecified_type(die, cu);
  case DW_TAG_namespace: return read_namespace_type(die, cu);
  case DW_TAG_module: return read_module_type(die, cu);
  default:
    // Nothing is cached for an unexpected tag, so each new request comes back here;
    // lookup_die_type turns the null into an error type.
    complaint(&symfile_complaints, _("unexpected tag in read_type_die: '%s'"), dwarf_tag_name(die->tag));
    return nullptr;
  }
}
