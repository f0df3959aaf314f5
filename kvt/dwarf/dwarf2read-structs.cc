// DWARF structures, unions and classes: the type is made (and cached) first
// so members can refer back to it; data members, base classes, member
// functions, nested typedefs and template arguments are attached when the
// class's scope is processed.
#include "kvt/dwarf/dwarf2read-semantic.h"

#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/dwarf/dwarf2expr.h"
#include "kvt/source/symsearch.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/value/kvttypes.h"

namespace {

// The values are the codes DWARF gives DW_AT_accessibility, so an attribute's number can be cast
// and compared without a mapping. Zero is not among them, and a field carrying it ends in the
// complaint of dwarf2_attach_fields_to_type.
enum { ACCESS_PUBLIC = 1, ACCESS_PROTECTED = 2, ACCESS_PRIVATE = 3 };
// These match DWARF's DW_AT_virtuality codes. Zero also stands for a missing attribute.
enum { VIRTUALITY_NONE = 0, VIRTUALITY_VIRTUAL = 1, VIRTUALITY_PURE = 2 };

// A field together with what the final type keeps elsewhere: accessibility and virtuality end up
// as bits in the C++ part of the type, not in the field itself. Virtuality is acted on just for
// base classes.
struct field_node {
  int accessibility;
  int virtuality;
  field f;
};

// The overloads of one name. An entry's index here and the index of its list in fnfields are
// recorded for compute_delayed_physnames, so neither order may change after a method has been
// added.
struct method_list {
  const char *name;
  std::vector<fn_field> overloads; // in DIE order
};

// What one class's children give while its scope is processed.
struct field_info {
  // Data members and bases are collected apart because a type's field array must hold the bases
  // first, whatever order the DIEs come in.
  std::vector<field_node> fields;   // data members, DIE order
  std::vector<field_node> bases;    // base classes, DIE order
  // Set as soon as one field or base is not public. It decides whether the access bit vectors are
  // allocated at all, so a class with public fields alone carries none.
  bool non_public = false;
  std::vector<method_list> fnfields;
  std::vector<typedef_field> typedefs;
  std::vector<symbol *> template_args;
};

// Offsets and sizes come from the file and can be anything: bit
// positions are worked out modulo 2^32 rather than overflowing an int.
int wrapped_bits(unsigned bits) { return int(bits); }

// Turns a byte offset into a bit position, keeping the low 32 bits. Offset 12 gives 96; offset
// 0x20000000 gives 2^32 bits, which wraps to 0.
int member_bitpos(attribute *attr, dwarf2_cu *cu) {
  return wrapped_bits(unsigned(ULONGEST(dwarf2_member_location(attr, cu)) * 8u));
}

// The accessibility a member has without DW_AT_accessibility.  From DWARF
// 3 on, a class's members and bases are private and a structure's or
// union's public (compilers leave the attribute out when it is the
// default); DWARF 2 has members public and bases private.
int default_accessibility(die_info *die, dwarf2_cu *cu) {
  if (cu->header.version < 3)
    return die->tag == DW_TAG_inheritance ? ACCESS_PRIVATE : ACCESS_PUBLIC;
  // From version 3 on the enclosing DIE decides, not the member's own tag: a base listed under a
  // class is private, and the same base under a structure is public. A DIE without a parent counts
  // as public.
  die_info *parent = die->parent;
  if (parent != nullptr && parent->tag == DW_TAG_class_type)
    return ACCESS_PRIVATE;
  return ACCESS_PUBLIC;
}

// Sorts one child into fip by its tag and by whether it is a declaration. A member that is not a
// declaration has a place in the object; a member declaration or a variable is static and gets a
// physical name instead of a position; an inheritance entry becomes a base.
void dwarf2_add_field(field_info *fip, die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  kvtarch *arch = objfile->arch;
  field_node node{};
  node.accessibility = default_accessibility(die, cu);
  attribute *attr = dwarf2_attr(die, DW_AT_accessibility, cu);
  if (attr != nullptr)
    node.accessibility = int(attr->u.unsnd);
  attr = dwarf2_attr(die, DW_AT_virtuality, cu);
  node.virtuality = attr != nullptr ? int(attr->u.unsnd) : VIRTUALITY_NONE;
  field *fp = &node.f;

  if (die->tag == DW_TAG_member && !die_is_declaration(die, cu)) {
    fp->type = die_type(die, cu);
    // The position starts at 0 because the location attribute may be left out, as is usual for
    // union members. The bit offset handled below is added to whatever stands here.
    SET_FIELD_BITPOS(*fp, 0);
    attr = dwarf2_attr(die, DW_AT_bit_size, cu);
    // A bit size of 0 marks an ordinary member that is not a bit field.
    FIELD_BITSIZE(*fp) = attr != nullptr ? unsigned(attr->u.unsnd) : 0;
    attr = dwarf2_attr(die, DW_AT_data_member_location, cu);
    if (attr != nullptr)
      SET_FIELD_BITPOS(*fp, member_bitpos(attr, cu));
    attr = dwarf2_attr(die, DW_AT_bit_offset, cu);
    // DW_AT_bit_offset counts from the most significant bit of the storage unit. With big-endian
    // bit numbering it can simply be added: a unit at bit 32 with offset 3 gives 35.
    if (attr != nullptr) {
      int bit_offset = int(attr->u.unsnd);
      if (arch != nullptr && kvtarch_bits_big_endian(arch)) {
        FIELD_BITPOS(*fp) = wrapped_bits(unsigned(FIELD_BITPOS(*fp)) + unsigned(bit_offset));
      } else {
        int anonymous_size;
        // The storage unit's size is needed to count from the other end. An explicit
        // DW_AT_byte_size wins; without it the unit is as large as the member's declared type.
        attribute *size_attr = dwarf2_attr(die, DW_AT_byte_size, cu);
        if (size_attr != nullptr)
          anonymous_size = int(size_attr->u.unsnd);
        else
          anonymous_size = int(TYPE_LENGTH(fp->type));
        // Little-endian positions count from the least significant bit, so the distance from the
        // top is turned round. For a 3-bit field at byte 4 in a 4-byte unit with bit offset 24,
        // this is 32 + 32 - 24 - 3 = 37. The unsigned arithmetic lets odd input wrap rather than
        // overflow.
        FIELD_BITPOS(*fp) = wrapped_bits(unsigned(FIELD_BITPOS(*fp)) + unsigned(anonymous_size) * 8u -
                                         unsigned(bit_offset) - unsigned(FIELD_BITSIZE(*fp)));
      }
    }
    const char *fieldname = dwarf2_name(die, cu);
    fp->name = fieldname != nullptr ? fieldname : "";
    if (dwarf2_attr(die, DW_AT_artificial, cu) != nullptr) {
      FIELD_ARTIFICIAL(*fp) = 1;
      // Members the compiler made itself, such as a virtual table pointer, count as private
      // whatever the DIE says. This must come before the non_public test, or the bit vectors that
      // record it might not be allocated.
      node.accessibility = ACCESS_PRIVATE;
    }
    if (node.accessibility != ACCESS_PUBLIC)
      fip->non_public = true;
    fip->fields.push_back(node);
  } else if (die->tag == DW_TAG_member || die->tag == DW_TAG_variable) {
    // A static data member.  One without a name is left out: nothing could
    // name or print it.
    const char *fieldname = dwarf2_name(die, cu);
    if (fieldname == nullptr)
      return;
    // An external static member with a constant value gets its symbol here, because the later pass
    // over the children in process_structure_scope skips member and variable DIEs.
    attr = dwarf2_attr(die, DW_AT_const_value, cu);
    if (attr != nullptr && dwarf2_flag_true_p(die, DW_AT_external, cu))
      new_symbol(die, nullptr, cu);
    const char *physname = dwarf2_physname(fieldname, die, cu);
    // The physical name takes the place of the bit position, since a static member has no offset
    // in the object; its storage is found through this name.
    SET_FIELD_PHYSNAME(*fp, physname != nullptr ? physname : "");
    fp->type = die_type(die, cu);
    fp->name = fieldname;
    if (node.accessibility != ACCESS_PUBLIC)
      fip->non_public = true;
    fip->fields.push_back(node);
  } else if (die->tag == DW_TAG_inheritance) {
    attr = dwarf2_attr(die, DW_AT_data_member_location, cu);
    SET_FIELD_BITPOS(*fp, attr != nullptr ? member_bitpos(attr, cu) : 0);
    FIELD_BITSIZE(*fp) = 0;
    fp->type = die_type(die, cu);
    // A base class has no name of its own in the DIE, so its field takes the name of the base
    // type.
    fp->name = type_name_no_tag(fp->type);
    if (node.accessibility != ACCESS_PUBLIC)
      fip->non_public = true;
    fip->bases.push_back(node);
  }
}

// Lays out the final field array as bases, then data members. With two bases and three members,
// fields 0 and 1 are the bases and 2 to 4 the members. find_vptr_field relies on this when it
// stops its search at the number of bases.
void dwarf2_attach_fields_to_type(field_info *fip, type *type, dwarf2_cu *cu) {
  bool ada = dwarf2_cu_language(cu) == language_ada;
  int nfields = int(fip->bases.size() + fip->fields.size());
  int nbases = int(fip->bases.size());
  TYPE_NFIELDS(type) = short(nfields);
  TYPE_FIELDS(type) = static_cast<field *>(TYPE_ZALLOC(type, sizeof(field) * size_t(nfields)));
  memset(TYPE_FIELDS(type), 0, sizeof(field) * size_t(nfields));
  // The vectors have one bit per field, bases included, and start cleared, so a field without a
  // bit set reads as public. Ada types get no C++ part here.
  if (fip->non_public && !ada) {
    ALLOCATE_CPLUS_STRUCT_TYPE(type);
    cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
    for (unsigned char **bits : {&cp->private_field_bits, &cp->protected_field_bits, &cp->omitted_field_bits}) {
      *bits = static_cast<unsigned char *>(TYPE_ALLOC(type, B_BYTES(nfields)));
      B_CLRALL(*bits, nfields);
    }
  }
  if (nbases > 0 && !ada) {
    ALLOCATE_CPLUS_STRUCT_TYPE(type);
    cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
    // Sized by the number of bases, not of fields, so a bit may be set here just for an index
    // below nbases. The loop below tests that first.
    cp->virtual_field_bits = static_cast<unsigned char *>(TYPE_ALLOC(type, B_BYTES(nbases)));
    B_CLRALL(cp->virtual_field_bits, nbases);
    cp->n_baseclasses = short(nbases);
  }
  for (int i = 0; i < nfields; i++) {
    const field_node &node = i < nbases ? fip->bases[size_t(i)] : fip->fields[size_t(i - nbases)];
    TYPE_FIELD(type, i) = node.f;
    if (!ada) {
      switch (node.accessibility) {
      case ACCESS_PRIVATE:
        if (TYPE_FIELD_PRIVATE_BITS(type) != nullptr)
          B_SET(TYPE_CPLUS_SPECIFIC(type)->private_field_bits, i);
        break;
      case ACCESS_PROTECTED:
        if (TYPE_FIELD_PROTECTED_BITS(type) != nullptr)
          B_SET(TYPE_CPLUS_SPECIFIC(type)->protected_field_bits, i);
        break;
      case ACCESS_PUBLIC:
        break;
      default:
        // A code outside the three known ones, say 7, is reported and the field is kept with no
        // access bit, so it is treated as public.
        complaint(&symfile_complaints, _("unsupported accessibility %d"), node.accessibility);
        break;
      }
    }
    if (i < nbases && (node.virtuality == VIRTUALITY_VIRTUAL || node.virtuality == VIRTUALITY_PURE)) {
      if (ada)
        error(_("unexpected virtuality in component of Ada type"));
      B_SET(TYPE_CPLUS_SPECIFIC(type)->virtual_field_bits, i);
    }
  }
}

// Adds one member function to the overload list of its name, filling in its type, access and
// virtual table slot. The result stays in fip until dwarf2_attach_fn_fields_to_type copies it into
// the class type.
void dwarf2_add_member_fn(field_info *fip, die_info *die, type *type, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  enum language lang = dwarf2_cu_language(cu);
  if (lang == language_ada)
    error(_("unexpected member function in Ada type"));
  const char *fieldname = dwarf2_name(die, cu);
  if (fieldname == nullptr)
    return;

  // Looks for a list of the same name and otherwise points one past the end, which the test after
  // the loop takes as a request for a new list. Methods f, g, f give list 0 with two entries and
  // list 1 with one.
  size_t list_index = fip->fnfields.size();
  for (size_t i = 0; i < fip->fnfields.size(); i++)
    if (strcmp(fip->fnfields[i].name, fieldname) == 0) {
      list_index = i;
      break;
    }
  if (list_index == fip->fnfields.size())
    fip->fnfields.push_back({fieldname, {}});
  method_list &flp = fip->fnfields[list_index];
  flp.overloads.push_back(fn_field{});
  // This pointer and flp refer to vector elements and hold only until the next push_back on those
  // vectors. Anything that must outlive this call has to use the indices.
  fn_field *fnp = &flp.overloads.back();

  if (lang == language_cplus || lang == language_java) {
    if (cu->method_list == nullptr)
      cu->method_list = new std::vector<delayed_method_info>;
    // Naming is put off to compute_delayed_physnames. The entry records indices rather than fnp,
    // because the fn_field is later copied from this vector into the type's storage, and the name
    // must be written to that copy. Until then the physname is an empty string.
    cu->method_list->push_back({type, int(list_index), int(flp.overloads.size() - 1), fieldname, die});
    fnp->physname = "";
  } else {
    const char *physname = dwarf2_physname(fieldname, die, cu);
    fnp->physname = physname != nullptr ? physname : "";
  }

  // Allocated before the function type is known, so fnp->type is never null even when the DIE
  // gives no usable function type and the method stays with this blank one.
  fnp->type = alloc_type(objfile);
  struct type *this_type = read_type_die(die, cu);
  if (this_type != nullptr && TYPE_CODE(this_type) == TYPE_CODE_FUNC) {
    int nparams = TYPE_NFIELDS(this_type);
    smash_to_method_type(fnp->type, type, TYPE_TARGET_TYPE(this_type), TYPE_FIELDS(this_type), nparams,
                         TYPE_VARARGS(this_type));
    // Only the object pointer of a non-static member function is
    // artificial.
    if (nparams == 0 || !TYPE_FIELD_ARTIFICIAL(this_type, 0))
      fnp->voffset = VOFFSET_STATIC;
  } else {
    complaint(&symfile_complaints, _("member function type missing for '%s'"),
              dwarf2_full_name(fieldname, die, cu));
  }

  // An explicit containing type takes precedence. The fallback further down, which uses the class
  // the first parameter points to, applies when this has left fcontext null.
  if (dwarf2_attr(die, DW_AT_containing_type, cu) != nullptr)
    fnp->fcontext = die_containing_type(die, cu);

  attribute *attr = dwarf2_attr(die, DW_AT_accessibility, cu);
  int accessibility = attr != nullptr ? int(attr->u.unsnd) : default_accessibility(die, cu);
  if (accessibility == ACCESS_PRIVATE)
    fnp->is_private = 1;
  else if (accessibility == ACCESS_PROTECTED)
    fnp->is_protected = 1;
  if (dwarf2_flag_true_p(die, DW_AT_artificial, cu))
    fnp->is_artificial = 1;

  // Comes after the static test above, so a slot given here replaces VOFFSET_STATIC in voffset.
  attr = dwarf2_attr(die, DW_AT_vtable_elem_location, cu);
  if (attr != nullptr) {
    if (attr_form_is_block(attr) && attr->u.blk->size > 0) {
      const dwarf_block *blk = attr->u.blk;
      if (blk->data[0] == DW_OP_constu) {
        dwarf_block copy = *blk;
        // The constant is the slot number itself. Adding 2 keeps slot 0 apart from the zero that a
        // fresh fn_field holds: slot 3 is stored as 5.
        fnp->voffset = unsigned(decode_locdesc(&copy, cu) + 2);
      } else if (blk->data[0] == DW_OP_deref ||
                 (blk->size > 1 && blk->data[0] == DW_OP_deref_size && blk->data[1] == cu->header.addr_size)) {
        dwarf_block copy = *blk;
        CORE_ADDR v = decode_locdesc(&copy, cu);
        // In this form the value is a byte offset into the table and is divided by the address
        // size to give a slot. A decoded 16 with 8-byte addresses becomes slot 2, stored as 4.
        if (v % cu->header.addr_size != 0)
          dwarf2_complex_location_expr_complaint();
        else
          v /= cu->header.addr_size;
        fnp->voffset = unsigned(v + 2);
      } else {
        dwarf2_complex_location_expr_complaint();
      }
      if (fnp->fcontext == nullptr && TYPE_NFIELDS(fnp->type) > 0) {
        struct type *this_ptr = TYPE_FIELD_TYPE(fnp->type, 0);
        if (this_ptr != nullptr && TYPE_CODE(this_ptr) == TYPE_CODE_PTR)
          fnp->fcontext = TYPE_TARGET_TYPE(this_ptr);
      }
    } else if (attr_form_is_block(attr) || attr->form == DW_FORM_sec_offset) {
      dwarf2_complex_location_expr_complaint();
    } else {
      dwarf2_invalid_attrib_class_complaint("DW_AT_vtable_elem_location", fieldname);
    }
  } else {
    attr = dwarf2_attr(die, DW_AT_virtuality, cu);
    if (attr != nullptr && attr->u.unsnd != 0) {
      complaint(&symfile_complaints,
                _("Member function \"%s\" (offset %d) is virtual but the vtable offset is not specified"),
                fieldname, int(die->offset));
      // Without a slot the method cannot be marked through voffset, so the class is flagged as
      // dynamic instead. Allocation of the C++ part is requested at several steps, and the code
      // relies on a repeated request keeping what was filled in before.
      ALLOCATE_CPLUS_STRUCT_TYPE(type);
      TYPE_CPLUS_SPECIFIC(type)->is_dynamic = 1;
    }
  }
}

void dwarf2_attach_fn_fields_to_type(field_info *fip, type *type, dwarf2_cu *cu) {
  if (dwarf2_cu_language(cu) == language_ada)
    error(_("unexpected member functions in Ada type"));
  ALLOCATE_CPLUS_STRUCT_TYPE(type);
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
  size_t n = fip->fnfields.size();
  cp->fn_fieldlists = static_cast<fn_fieldlist *>(TYPE_ALLOC(type, sizeof(fn_fieldlist) * n));
  int total = 0;
  // Lists and overloads are copied in their collected order, so the index pairs queued by
  // dwarf2_add_member_fn fit the type's own arrays too.
  for (size_t i = 0; i < n; i++) {
    method_list &ml = fip->fnfields[i];
    fn_fieldlist &fl = cp->fn_fieldlists[i];
    fl.name = ml.name;
    fl.length = int(ml.overloads.size());
    fl.fn_fields = static_cast<fn_field *>(TYPE_ALLOC(type, sizeof(fn_field) * ml.overloads.size()));
    memcpy(fl.fn_fields, ml.overloads.data(), sizeof(fn_field) * ml.overloads.size());
    total += fl.length;
  }
  cp->nfn_fields = short(n);
  cp->nfn_fields_total = short(total);
}

// The virtual-table pointer of a class: its field, and the class whose
// table it is.
void find_vptr_field(die_info *die, type *type, dwarf2_cu *cu) {
  enum language lang = dwarf2_cu_language(cu);
  if (dwarf2_attr(die, DW_AT_containing_type, cu) != nullptr) {
    struct type *t = die_containing_type(die, cu);
    TYPE_VPTR_BASETYPE(type) = t;
    // When the class holds its own table pointer, the field is searched from the last one back to
    // the first after the bases. The fields must already be attached. The name has to continue
    // with a marker character after "_vptr", so a member called "_vptrs" does not match.
    if (t == type) {
      for (int i = TYPE_NFIELDS(type) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
        const char *fieldname = TYPE_FIELD_NAME(t, i);
        if (fieldname == nullptr)
          continue;
        if ((lang == language_java && strncmp(fieldname, "vtable", 6) == 0) ||
            (strncmp(fieldname, "_vptr", 5) == 0 && is_cplus_marker(fieldname[5]))) {
          TYPE_VPTR_FIELDNO(type) = short(i);
          return;
        }
      }
      complaint(&symfile_complaints, _("virtual function table pointer not found when defining class '%s'"),
                TYPE_TAG_NAME(type) != nullptr ? TYPE_TAG_NAME(type) : "");
    } else {
      // The table belongs to another class, so the number is taken from that class and indexes its
      // fields, not those of this type. It must be read together with the base type stored above.
      TYPE_VPTR_FIELDNO(type) = TYPE_VPTR_FIELDNO(t);
    }
  } else if (cu->producer != nullptr &&
             strncmp(cu->producer, "IBM(R) XL C/C++ Advanced Edition", 32) == 0) {
    // For this producer the pointer is recognized by the field name "__vfp" when the DIE names no
    // containing type. The producer string is compared by its first 32 characters, so text after
    // that does not matter.
    for (int i = TYPE_NFIELDS(type) - 1; i >= TYPE_N_BASECLASSES(type); i--) {
      const char *fieldname = TYPE_FIELD_NAME(type, i);
      if (fieldname != nullptr && strcmp(fieldname, "__vfp") == 0) {
        TYPE_VPTR_FIELDNO(type) = short(i);
        TYPE_VPTR_BASETYPE(type) = type;
        return;
      }
    }
  }
}

// A structure {__pfn, __delta} whose __pfn points to a function taking a
// class pointer is a pointer to a member function of that class.
void quirk_member_function_pointer(type *type, objfile *objfile) {
  if (TYPE_CODE(type) != TYPE_CODE_STRUCT || TYPE_NFIELDS(type) != 2)
    return;
  if (TYPE_FIELD_NAME(type, 0) == nullptr || strcmp(TYPE_FIELD_NAME(type, 0), "__pfn") != 0 ||
      TYPE_FIELD_NAME(type, 1) == nullptr || strcmp(TYPE_FIELD_NAME(type, 1), "__delta") != 0)
    return;
  struct type *pfn_type = TYPE_FIELD_TYPE(type, 0);
  if (pfn_type == nullptr || TYPE_CODE(pfn_type) != TYPE_CODE_PTR)
    return;
  pfn_type = TYPE_TARGET_TYPE(pfn_type);
  if (pfn_type == nullptr || TYPE_CODE(pfn_type) != TYPE_CODE_FUNC || TYPE_NFIELDS(pfn_type) == 0)
    return;
  // The function's first parameter must be the object pointer, since its target is what tells the
  // class. A structure that merely uses the same two member names is left as it is.
  struct type *self_type = TYPE_FIELD_TYPE(pfn_type, 0);
  if (self_type == nullptr || TYPE_CODE(self_type) != TYPE_CODE_PTR)
    return;
  struct type *method = alloc_type(objfile);
  smash_to_method_type(method, TYPE_TARGET_TYPE(self_type), TYPE_TARGET_TYPE(pfn_type), TYPE_FIELDS(pfn_type),
                       TYPE_NFIELDS(pfn_type), TYPE_VARARGS(pfn_type));
  // The type is rewritten in place, so whatever already refers to the structure sees the member
  // pointer without being updated.
  smash_to_methodptr_type(type, method);
}

} // namespace

// Makes the type with its name, kind and size but without members, and caches it for the DIE.
// process_structure_scope fills it later, so a caller may hold a type whose field list is still
// empty.
type *read_structure_type(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  enum language lang = dwarf2_cu_language(cu);
  if (type *t = read_signatured_die_type(die, cu))
    return t;

  type *type = alloc_type(objfile);
  INIT_CPLUS_SPECIFIC(type);
  const char *name = dwarf2_name(die, cu);
  if (name != nullptr) {
    if (lang == language_cplus || lang == language_java) {
      const char *full_name = dwarf2_full_name(name, die, cu);
      // Template arguments may have led back to this DIE.
      if (struct type *t = get_die_type(die, cu))
        return t;
      TYPE_TAG_NAME(type) = full_name;
      // In C++ and Java a structure or class can be named without its keyword, so it gets a plain
      // name as well as a tag name. In the branch for other languages this holds for class DIEs
      // alone.
      if (die->tag == DW_TAG_structure_type || die->tag == DW_TAG_class_type)
        TYPE_NAME(type) = full_name;
    } else {
      TYPE_TAG_NAME(type) = name;
      if (die->tag == DW_TAG_class_type)
        TYPE_NAME(type) = name;
    }
  }
  TYPE_MAIN_TYPE(type)->code = die->tag == DW_TAG_union_type ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;
  if (lang == language_cplus && die->tag == DW_TAG_class_type)
    TYPE_DECLARED_CLASS(type) = 1;

  attribute *attr = dwarf2_attr(die, DW_AT_byte_size, cu);
  // A missing size is stored as 0. That alone does not make the type a stub; the tests below
  // decide that.
  TYPE_LENGTH(type) = attr != nullptr ? unsigned(attr->u.unsnd) : 0;
  TYPE_STUB_SUPPORTED_P(type) = 1;
  if (die_is_declaration(die, cu))
    TYPE_STUB(type) = 1;
  else if (attr == nullptr && die->child == nullptr && producer_is_realview(cu->producer))
    TYPE_STUB(type) = 1;

  // The type must be cached before anything reads the members. For a structure node with a member
  // "node *next", reading the type of next comes back to this DIE and has to find this type, or it
  // would recurse without end.
  set_die_type(die, type, cu);
  set_descriptive_type(type, die, cu);
  return type;
}

// Works in two passes over the children. The first collects what belongs to the class type and
// attaches it; the second hands the remaining children to process_die. The second pass also runs
// for declarations and for types filled earlier.
void process_structure_scope(die_info *die, dwarf2_cu *cu) {
  objfile *objfile = cu->objfile;
  type *type = get_die_type(die, cu);
  if (type == nullptr)
    type = read_structure_type(die, cu);

  // Members of a type unit's class seen again through another unit are
  // attached once.
  bool filled = TYPE_NFIELDS(type) != 0 || (HAVE_CPLUS_STRUCT(type) && TYPE_NFN_FIELDS(type) != 0);
  if (die->child != nullptr && !die_is_declaration(die, cu) && !filled) {
    field_info fi;
    // A child with tag 0 is the null entry that ends a sibling list, so the walk stops there as
    // well as at a null pointer.
    for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      switch (child->tag) {
      case DW_TAG_member: case DW_TAG_variable: case DW_TAG_inheritance:
        dwarf2_add_field(&fi, child, cu);
        break;
      case DW_TAG_subprogram:
        dwarf2_add_member_fn(&fi, child, type, cu);
        break;
      case DW_TAG_typedef:
        if (const char *tname = dwarf2_name(child, cu))
          fi.typedefs.push_back({tname, read_type_die(child, cu)});
        break;
      case DW_TAG_template_type_param: case DW_TAG_template_value_param:
        if (symbol *arg = new_symbol(child, nullptr, cu))
          fi.template_args.push_back(arg);
        break;
      default:
        break;
      }
    }
    if (!fi.template_args.empty()) {
      ALLOCATE_CPLUS_STRUCT_TYPE(type);
      cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
      cp->n_template_args = static_cast<unsigned short>(fi.template_args.size());
      // The vector in fi dies with this block, so the symbol pointers are copied to an array on
      // the object file's pool, which the type can keep pointing to.
      cp->template_arguments =
          static_cast<symbol **>(dwarf2_objfile_zalloc(objfile, sizeof(symbol *) * fi.template_args.size()));
      memcpy(cp->template_arguments, fi.template_args.data(), sizeof(symbol *) * fi.template_args.size());
    }
    if (!fi.fields.empty() || !fi.bases.empty())
      dwarf2_attach_fields_to_type(&fi, type, cu);
    if (!fi.fnfields.empty()) {
      dwarf2_attach_fn_fields_to_type(&fi, type, cu);
      // Must follow the attaching of fields, as it searches the type's field array. It runs just
      // for classes that have member functions.
      find_vptr_field(die, type, cu);
    }
    if (!fi.typedefs.empty()) {
      ALLOCATE_CPLUS_STRUCT_TYPE(type);
      cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
      cp->typedef_field =
          static_cast<typedef_field *>(TYPE_ALLOC(type, sizeof(typedef_field) * fi.typedefs.size()));
      memcpy(cp->typedef_field, fi.typedefs.data(), sizeof(typedef_field) * fi.typedefs.size());
      cp->typedef_field_count = unsigned(fi.typedefs.size());
    }
  }

  // Needs the two fields and their types in place, so it comes after the attaching steps.
  quirk_member_function_pointer(type, objfile);

  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
    if (child->tag == DW_TAG_member || child->tag == DW_TAG_variable || child->tag == DW_TAG_inheritance ||
        child->tag == DW_TAG_template_type_param || child->tag == DW_TAG_template_value_param)
      continue;
    // Member functions and nested types are processed here in their own right, after the class is
    // filled. A subprogram is thus visited twice: once as a method of the class and once as a DIE
    // with its own scope.
    process_die(child, cu);
  }

  // A bare declaration without a size gets no symbol, while a definition, or a declaration that
  // states a size, does.
  if (dwarf2_attr(die, DW_AT_byte_size, cu) != nullptr || !die_is_declaration(die, cu))
    new_symbol(die, type, cu);
}

// Gives the queued C++ and Java methods their physical names. It has to run after the classes'
// scopes are processed, because it writes into the method arrays attached there.
void compute_delayed_physnames(dwarf2_cu *cu) {
  if (cu->method_list == nullptr)
    return;
  for (const delayed_method_info &mi : *cu->method_list) {
    // A class whose scope failed part way has no methods to name.
    type *t = mi.class_type;
    if (!HAVE_CPLUS_STRUCT(t) || TYPE_FN_FIELDLISTS(t) == nullptr || mi.fnfield_index >= TYPE_NFN_FIELDS(t) ||
        mi.index >= TYPE_FN_FIELDLIST_LENGTH(t, mi.fnfield_index))
      continue;
    const char *physname = dwarf2_physname(mi.name, mi.die, cu);
    fn_field *fns = TYPE_FN_FIELDLIST1(mi.class_type, mi.fnfield_index);
    fns[mi.index].physname = physname != nullptr ? physname : "";
    if (cu->method_definitions != nullptr) {
      // The map is keyed by the offset of the method's DIE within the class, which links the entry
      // to the definition recorded for it. Without a match the definition field is left alone.
      auto it = cu->method_definitions->find(mi.die->offset);
      if (it != cu->method_definitions->end())
        fns[mi.index].definition = it->second;
    }
  }
  // The vector is emptied but kept for reuse, so a second call does not name the same methods
  // again.
  cu->method_list->clear();
}
