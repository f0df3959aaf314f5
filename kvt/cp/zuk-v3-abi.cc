// The C++ ABI of programs whose symbols are mangled with "_Z" ("zuk-v3"):
// the Itanium C++ ABI with the ARM variant of member-function pointers.
#include "kvt/cp/zuk-v3-abi.h"

#include <cstring>
#include "kvt/lang/typeprint.h"
#include "kvt/lang/valprint.h"

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/lang/expression.h"
#include "kvt/cp/cp-support.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symtab.h"
#include "kvt/frame/frame.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/defs.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"

static cp_abi_ops zuk_v3_abi_ops;

static enum ctor_kinds zukv3_is_constructor_name(const char *name) {
  return static_cast<enum ctor_kinds>(is_zuk_v3_mangled_ctor(name));
}

static enum dtor_kinds zukv3_is_destructor_name(const char *name) {
  return static_cast<enum dtor_kinds>(is_zuk_v3_mangled_dtor(name));
}

static int zukv3_is_vtable_name(const char *name) {
  return strncmp(name, "_ZTV", 4) == 0;
}

static int zukv3_is_operator_name(const char *name) {
  return strncmp(name, "operator", 8) == 0;
}

// ---- The virtual table ----

static struct kvtarch_data *vtable_type_kvtarch_data;

// The virtual-table record as the ABI lays it out: the vcall and vbase
// offsets sit before it (negative indexes of the zero-length first array),
// the virtual functions after it (the zero-length last array), and an
// object's virtual-table pointer points at its end.
static void *build_kvt_vtable_type(kvtarch *arch) {
  const struct builtin_type *bt = builtin_type(arch);
  type *void_ptr_type = bt->builtin_data_ptr;
  type *ptr_to_void_fn_type = bt->builtin_func_ptr;
  type *ptrdiff_type = arch_integer_type(arch, kvtarch_ptr_bit(arch), 0, "ptrdiff_t");

  auto *fields = static_cast<field *>(xcalloc(4, sizeof(field)));
  int offset = 0;
  auto add = [&](int i, const char *name, type *t) {
    FIELD_NAME(fields[i]) = name;
    FIELD_TYPE(fields[i]) = t;
    SET_FIELD_BITPOS(fields[i], offset * TARGET_CHAR_BIT);
    offset += TYPE_LENGTH(t);
  };
  add(0, "vcall_and_vbase_offsets", lookup_array_range_type(ptrdiff_type, 0, -1));
  add(1, "offset_to_top", ptrdiff_type);
  add(2, "type_info", void_ptr_type);
  add(3, "virtual_functions", lookup_array_range_type(ptr_to_void_fn_type, 0, -1));

  type *t = arch_type(arch, TYPE_CODE_STRUCT, offset, "kvt_zuk_v3_abi_vtable");
  TYPE_NFIELDS(t) = 4;
  TYPE_FIELDS(t) = fields;
  INIT_CPLUS_SPECIFIC(t);
  return t;
}

type *zukv3_vtable_type(kvtarch *arch) {
  return static_cast<type *>(kvtarch_data(arch, vtable_type_kvtarch_data));
}

type *vtable_ptrdiff_type(kvtarch *arch) {
  return TYPE_FIELD_TYPE(zukv3_vtable_type(arch), 1);
}

int vtable_address_point_offset(kvtarch *arch) {
  return TYPE_FIELD_BITPOS(zukv3_vtable_type(arch), 3) / TARGET_CHAR_BIT;
}

int zukv3_dynamic_class(type *t) {
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    return 0;
  if (HAVE_CPLUS_STRUCT(t) && TYPE_CPLUS_SPECIFIC(t)->is_dynamic != 0)
    return TYPE_CPLUS_SPECIFIC(t)->is_dynamic == 1;
  // The answer is cached in the class's own data.
  if (!HAVE_CPLUS_STRUCT(t))
    ALLOCATE_CPLUS_STRUCT_TYPE(t);
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++)
    if (BASETYPE_VIA_VIRTUAL(t, i) || zukv3_dynamic_class(TYPE_FIELD_TYPE(t, i))) {
      TYPE_CPLUS_SPECIFIC(t)->is_dynamic = 1;
      return 1;
    }
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++)
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(t, i); j++) {
      fn_field *f = TYPE_FN_FIELDLIST1(t, i);
      if (f[j].voffset > 1) {
        TYPE_CPLUS_SPECIFIC(t)->is_dynamic = 1;
        return 1;
      }
    }
  TYPE_CPLUS_SPECIFIC(t)->is_dynamic = -1;
  return 0;
}

// A lazy value of the virtual-table record of the object of class
// CONTAINER at ADDRESS, or null for a class without one.
static value *zukv3_get_vtable(kvtarch *arch, type *container, CORE_ADDR address) {
  type *vtable_type = zukv3_vtable_type(arch);
  container = check_typedef(container);
  if (!zukv3_dynamic_class(container))
    return nullptr;
  // The virtual-table pointer is the object's first word.
  value *vtable_pointer = value_at(lookup_pointer_type(vtable_type), address);
  CORE_ADDR vtable_address = value_as_address(vtable_pointer);
  return value_at_lazy(vtable_type, vtable_address - vtable_address_point_offset(arch));
}

static value *zukv3_get_virtual_fn(kvtarch *arch, value *container, type *fntype,
                                   int vtable_index) {
  value *vtable =
      zukv3_get_vtable(arch, value_type(container), value_as_address(value_addr(container)));
  kvt_assert(vtable != nullptr);
  value *vfn = value_subscript(value_field(vtable, 3), vtable_index);
  // With function descriptors the slot holds the descriptor itself.
  if (kvtarch_vtable_function_descriptors(arch))
    vfn = value_addr(vfn);
  return value_cast(lookup_pointer_type(fntype), vfn);
}

static value *zukv3_virtual_fn_field(value **value_p, fn_field *f, int j, type *vfn_base,
                                     int) {
  value *v = *value_p;
  type *values_type = check_typedef(value_type(v));
  if (TYPE_CODE(values_type) != TYPE_CODE_STRUCT)
    error(_("Only classes can have virtual functions."));
  kvtarch *arch = get_type_arch(values_type);
  // The method may belong to a base: "this" moves to that subobject.
  if (vfn_base != values_type) {
    v = value_cast(vfn_base, v);
    *value_p = v;
  }
  return zukv3_get_virtual_fn(arch, v, TYPE_FN_FIELD_TYPE(f, j), TYPE_FN_FIELD_VOFFSET(f, j));
}

static type *zukv3_rtti_type(value *v, int *full_p, int *top_p, int *using_enc_p) {
  type *values_type = check_typedef(value_type(v));
  if (TYPE_CODE(values_type) != TYPE_CODE_STRUCT)
    return nullptr;
  kvtarch *arch = get_type_arch(values_type);
  if (using_enc_p != nullptr)
    *using_enc_p = 0;
  value *vtable = zukv3_get_vtable(arch, value_type(v), value_as_address(value_addr(v)));
  if (vtable == nullptr)
    return nullptr;

  // The virtual table's own symbol names the object's run-time class;
  // no type information in the program is needed.
  minimal_symbol *vtable_symbol =
      lookup_minimal_symbol_by_pc(value_address(vtable) + value_embedded_offset(vtable));
  if (vtable_symbol == nullptr)
    return nullptr;
  char *demangled = cplus_demangle(vtable_symbol->name, DMGL_PARAMS | DMGL_ANSI);
  struct free_demangled {
    char *p;
    ~free_demangled() { free(p); }
  } guard{demangled};
  if (demangled == nullptr || strncmp(demangled, "vtable for ", 11) != 0) {
    warning(_("can't find linker symbol for virtual table for `%s' value"),
            TYPE_SAFE_NAME(values_type));
    if (demangled != nullptr)
      warning(_("  found `%s' instead"), demangled);
    return nullptr;
  }
  type *run_time_type = cp_lookup_rtti_type(demangled + 11, nullptr);
  if (run_time_type == nullptr)
    return nullptr;

  LONGEST offset_to_top = value_as_long(value_field(vtable, 1));
  if (full_p != nullptr)
    *full_p = -offset_to_top == value_embedded_offset(v) &&
              TYPE_LENGTH(value_enclosing_type(v)) >= TYPE_LENGTH(run_time_type);
  if (top_p != nullptr)
    *top_p = static_cast<int>(-offset_to_top);
  return run_time_type;
}

static int zukv3_baseclass_offset(type *t, int index, const unsigned char *,
                                  CORE_ADDR address) {
  if (!BASETYPE_VIA_VIRTUAL(t, index))
    return TYPE_BASECLASS_BITPOS(t, index) / 8;

  kvtarch *arch = get_type_arch(t);
  // A virtual base's recorded position is that of its vbase offset,
  // counted back from the address point.
  int cur_base_offset = TYPE_BASECLASS_BITPOS(t, index) / 8;
  if (cur_base_offset >= -vtable_address_point_offset(arch))
    error(_("Expected a negative vbase offset (old compiler?)"));
  cur_base_offset = cur_base_offset + vtable_address_point_offset(arch);
  int ptr_size = TYPE_LENGTH(builtin_type(arch)->builtin_data_ptr);
  if ((-cur_base_offset) % ptr_size != 0)
    error(_("Misaligned vbase offset."));
  cur_base_offset = cur_base_offset / ptr_size;

  value *vtable = zukv3_get_vtable(arch, t, address);
  kvt_assert(vtable != nullptr);
  value *offset_val = value_subscript(value_field(vtable, 0), cur_base_offset);
  return static_cast<int>(value_as_long(offset_val));
}

// ---- Pointers to member functions ----

static int zukv3_method_ptr_size(type *t) {
  return 2 * TYPE_LENGTH(builtin_type(get_type_arch(t))->builtin_data_ptr);
}

// Where the virtual flag lives depends on the architecture: bit 0 of the
// address word, or (ARM) bit 0 of the adjustment word, which then holds
// twice the adjustment.
static void zukv3_make_method_ptr(type *t, unsigned char *contents, CORE_ADDR value,
                                  int is_virtual) {
  kvtarch *arch = get_type_arch(t);
  int size = TYPE_LENGTH(builtin_type(arch)->builtin_data_ptr);
  int byte_order = kvtarch_byte_order(arch);
  if (!kvtarch_vbit_in_delta(arch)) {
    store_unsigned_integer(contents, size, byte_order, value | is_virtual);
    store_unsigned_integer(contents + size, size, byte_order, 0);
  } else {
    store_unsigned_integer(contents, size, byte_order, value);
    store_unsigned_integer(contents + size, size, byte_order, is_virtual);
  }
}

int zukv3_decode_method_ptr(kvtarch *arch, const unsigned char *contents, CORE_ADDR *value_p,
                            LONGEST *adjustment_p) {
  type *funcptr_type = builtin_type(arch)->builtin_func_ptr;
  type *offset_type = vtable_ptrdiff_type(arch);
  int byte_order = kvtarch_byte_order(arch);
  CORE_ADDR ptr_value = extract_typed_address(contents, funcptr_type);
  LONGEST voffset = extract_signed_integer(contents, TYPE_LENGTH(funcptr_type), byte_order);
  contents += TYPE_LENGTH(funcptr_type);
  LONGEST adjustment = extract_signed_integer(contents, TYPE_LENGTH(offset_type), byte_order);
  int vbit;
  if (!kvtarch_vbit_in_delta(arch)) {
    vbit = voffset & 1;
    voffset = voffset ^ vbit;
  } else {
    vbit = adjustment & 1;
    adjustment = adjustment >> 1;
  }
  *value_p = vbit ? static_cast<CORE_ADDR>(voffset) : ptr_value;
  *adjustment_p = adjustment;
  return vbit;
}

const char *zukv3_find_method_in(type *domain, CORE_ADDR voffset, LONGEST adjustment) {
  domain = check_typedef(domain);
  if (adjustment == 0) {
    for (int i = 0; i < TYPE_NFN_FIELDS(domain); i++) {
      fn_field *f = TYPE_FN_FIELDLIST1(domain, i);
      check_stub_method_group(domain, i);
      for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(domain, i); j++)
        if (TYPE_FN_FIELD_VIRTUAL_P(f, j) &&
            static_cast<CORE_ADDR>(TYPE_FN_FIELD_VOFFSET(f, j)) == voffset)
          return TYPE_FN_FIELD_PHYSNAME(f, j);
    }
  }
  // The slot may belong to a non-virtual base whose subobject holds the
  // adjusted "this".
  for (int i = 0; i < TYPE_N_BASECLASSES(domain); i++) {
    if (BASETYPE_VIA_VIRTUAL(domain, i))
      continue;
    type *basetype = TYPE_FIELD_TYPE(domain, i);
    int pos = TYPE_BASECLASS_BITPOS(domain, i) / 8;
    int len = TYPE_LENGTH(basetype);
    if (adjustment >= pos && adjustment < pos + len)
      return zukv3_find_method_in(basetype, voffset, adjustment - pos);
  }
  return nullptr;
}

static void zukv3_print_method_ptr(const unsigned char *contents, type *t, ui_file *stream) {
  type *domain = TYPE_DOMAIN_TYPE(t);
  kvtarch *arch = get_type_arch(domain);
  CORE_ADDR ptr_value;
  LONGEST adjustment;
  int vbit = zukv3_decode_method_ptr(arch, contents, &ptr_value, &adjustment);

  if (ptr_value == 0 && vbit == 0) {
    fprintf_filtered(stream, "NULL");
    return;
  }
  if (vbit) {
    CORE_ADDR voffset = ptr_value / TYPE_LENGTH(vtable_ptrdiff_type(arch));
    if (const char *physname = zukv3_find_method_in(domain, voffset, adjustment)) {
      char *demangled_name = cplus_demangle(physname, DMGL_ANSI | DMGL_PARAMS);
      fprintf_filtered(stream, "&virtual ");
      fputs_filtered(demangled_name != nullptr ? demangled_name : physname, stream);
      free(demangled_name);
      return;
    }
    fprintf_filtered(stream, "&virtual table offset ");
    fprintf_filtered(stream, "%lld", static_cast<long long>(ptr_value));
  } else {
    fprintf_filtered(stream, "(");
    type_print(t, "", stream, -1);
    fprintf_filtered(stream, ") ");
    print_address_demangle(arch, ptr_value, stream, demangle);
  }
  if (adjustment) {
    fprintf_filtered(stream, ", this adjustment ");
    fprintf_filtered(stream, "%lld", static_cast<long long>(adjustment));
  }
}

static value *zukv3_method_ptr_to_value(value **this_p, value *method_ptr) {
  type *method_type = TYPE_TARGET_TYPE(check_typedef(value_type(method_ptr)));
  type *domain = TYPE_DOMAIN_TYPE(check_typedef(value_type(method_ptr)));
  kvtarch *arch = get_type_arch(domain);
  CORE_ADDR ptr_value;
  LONGEST adjustment;
  int vbit = zukv3_decode_method_ptr(arch, value_contents(method_ptr), &ptr_value, &adjustment);

  // "this" moves to the class of the pointer, then by the adjustment.
  value *self = value_cast(lookup_pointer_type(domain), *this_p);
  self = value_cast(builtin_type(arch)->builtin_data_ptr, self);
  self = value_ptradd(self, adjustment);
  self = value_cast(lookup_pointer_type(domain), self);
  *this_p = self;

  if (vbit) {
    LONGEST voffset = ptr_value / TYPE_LENGTH(vtable_ptrdiff_type(arch));
    return zukv3_get_virtual_fn(arch, value_ind(self), method_type, static_cast<int>(voffset));
  }
  return value_from_pointer(lookup_pointer_type(method_type), ptr_value);
}

// ---- Passing by invisible reference ----

// Whether a method group named NAME holds constructors of class T.  Names
// read from DWARF are not mangled, so the ABI's constructor test cannot
// tell; the group then carries the class's own name, without its scope
// and without template arguments ("Box" in "ns::Box<int>").
static bool names_constructor(const char *name, type *t) {
  const char *class_name = TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : TYPE_TAG_NAME(t);
  if (name == nullptr || class_name == nullptr)
    return false;
  unsigned int prefix = cp_entire_prefix_len(class_name);
  const char *last = class_name + prefix + (prefix != 0 ? 2 : 0);
  size_t len = strcspn(last, "<");
  while (len > 0 && last[len - 1] == ' ')
    len--;
  return len > 0 && strlen(name) == len && strncmp(name, last, len) == 0;
}

static int zukv3_pass_by_reference(type *t) {
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    return 0;
  // A user-declared destructor or copy constructor keeps the object in
  // memory.
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++)
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(t, i); j++) {
      fn_field *fn = TYPE_FN_FIELDLIST1(t, i);
      const char *name = TYPE_FN_FIELDLIST_NAME(t, i);
      const char *physname = TYPE_FN_FIELD_PHYSNAME(fn, j);
      if (TYPE_FN_FIELD_ARTIFICIAL(fn, j))
        continue;
      if (name[0] == '~')
        return 1;
      if (is_constructor_name(physname) || names_constructor(name, t)) {
        type *fieldtype = TYPE_FN_FIELD_TYPE(fn, j);
        if (TYPE_NFIELDS(fieldtype) == 2) {
          type *arg_type = TYPE_FIELD_TYPE(fieldtype, 1);
          // The reference is usually to the const variant, which shares
          // the class's main type.
          if (TYPE_CODE(arg_type) == TYPE_CODE_REF &&
              TYPE_MAIN_TYPE(check_typedef(TYPE_TARGET_TYPE(arg_type))) == TYPE_MAIN_TYPE(t))
            return 1;
        }
      }
    }
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (!field_is_static(&TYPE_FIELD(t, i)) && zukv3_pass_by_reference(TYPE_FIELD_TYPE(t, i)))
      return 1;
  return 0;
}

// A thunk adjusts "this" and jumps to the method: stepping goes on into
// the method it names.
static CORE_ADDR zukv3_skip_trampoline(frame_record *frame, CORE_ADDR stop_pc) {
  kvtarch *arch = get_frame_arch(frame);
  CORE_ADDR real_stop_pc = kvtarch_skip_trampoline_code(arch, frame, stop_pc);
  if (real_stop_pc == 0)
    real_stop_pc = stop_pc;
  minimal_symbol *thunk_sym = lookup_minimal_symbol_by_pc(real_stop_pc);
  obj_section *section = find_pc_section(real_stop_pc);
  if (thunk_sym == nullptr || section == nullptr)
    return 0;
  const char *thunk_name = SYMBOL_DEMANGLED_NAME(thunk_sym);
  const char *to = thunk_name != nullptr ? strstr(thunk_name, " thunk to ") : nullptr;
  if (to == nullptr)
    return 0;
  minimal_symbol *fn_sym =
      lookup_minimal_symbol(to + strlen(" thunk to "), nullptr, section->objfile);
  if (fn_sym == nullptr)
    return 0;
  CORE_ADDR method_stop_pc = SYMBOL_VALUE_ADDRESS(fn_sym);
  real_stop_pc = kvtarch_skip_trampoline_code(arch, frame, method_stop_pc);
  return real_stop_pc != 0 ? real_stop_pc : method_stop_pc;
}

void _initialize_zuk_v3_abi(void) {
  vtable_type_kvtarch_data = kvtarch_data_register_post_init(build_kvt_vtable_type);

  zuk_v3_abi_ops.shortname = "zuk-v3";
  zuk_v3_abi_ops.longname = "ZUK MORVIK Version 3 ABI";
  zuk_v3_abi_ops.doc = "MORVIK Version 3 ABI";
  zuk_v3_abi_ops.is_constructor_name = zukv3_is_constructor_name;
  zuk_v3_abi_ops.is_destructor_name = zukv3_is_destructor_name;
  zuk_v3_abi_ops.is_vtable_name = zukv3_is_vtable_name;
  zuk_v3_abi_ops.is_operator_name = zukv3_is_operator_name;
  zuk_v3_abi_ops.virtual_fn_field = zukv3_virtual_fn_field;
  zuk_v3_abi_ops.rtti_type = zukv3_rtti_type;
  zuk_v3_abi_ops.baseclass_offset = zukv3_baseclass_offset;
  zuk_v3_abi_ops.print_method_ptr = zukv3_print_method_ptr;
  zuk_v3_abi_ops.method_ptr_size = zukv3_method_ptr_size;
  zuk_v3_abi_ops.make_method_ptr = zukv3_make_method_ptr;
  zuk_v3_abi_ops.method_ptr_to_value = zukv3_method_ptr_to_value;
  zuk_v3_abi_ops.skip_trampoline = zukv3_skip_trampoline;
  zuk_v3_abi_ops.pass_by_reference = zukv3_pass_by_reference;
  register_cp_abi(&zuk_v3_abi_ops);
}
