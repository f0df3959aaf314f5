// C++ ABIs: how objects are laid out beyond what the debug information
// says.  Each supported ABI is one record of operations; the selected one
// answers every C++ layout question, and "auto" follows what the loaded
// program shows.
#ifndef KVT_CP_CP_ABI_H
#define KVT_CP_CP_ABI_H

#include "kvt/observer.h" // CORE_ADDR

struct fn_field;
struct frame_record;
struct type;
struct ui_file;
struct value;

enum ctor_kinds {
  complete_object_ctor = 1,
  base_object_ctor,
  complete_object_allocating_ctor
};

enum dtor_kinds {
  deleting_dtor = 1,
  complete_object_dtor,
  base_object_dtor
};

// One C++ ABI.  Any operation may be null; the dispatch functions below
// say what that means.
struct cp_abi_ops {
  const char *shortname;
  const char *longname;
  const char *doc;
  // 0 when the physical name is no constructor (destructor), else its kind.
  enum ctor_kinds (*is_constructor_name)(const char *name);
  enum dtor_kinds (*is_destructor_name)(const char *name);
  int (*is_vtable_name)(const char *name);
  int (*is_operator_name)(const char *name);
  value *(*virtual_fn_field)(value **arg1p, fn_field *f, int j, type *type, int offset);
  type *(*rtti_type)(value *v, int *full, int *top, int *using_enc);
  int (*baseclass_offset)(type *type, int index, const unsigned char *valaddr,
                          CORE_ADDR address);
  void (*print_method_ptr)(const unsigned char *contents, type *type, ui_file *stream);
  int (*method_ptr_size)(type *type);
  void (*make_method_ptr)(type *type, unsigned char *contents, CORE_ADDR value,
                          int is_virtual);
  value *(*method_ptr_to_value)(value **this_p, value *method_ptr);
  CORE_ADDR (*skip_trampoline)(frame_record *frame, CORE_ADDR stop_pc);
  int (*pass_by_reference)(type *type);
};

// Dispatch through the selected ABI.
enum ctor_kinds is_constructor_name(const char *name);
enum dtor_kinds is_destructor_name(const char *name);
int is_vtable_name(const char *name);
int is_operator_name(const char *name);
value *value_virtual_fn_field(value **arg1p, fn_field *f, int j, type *type, int offset);
// Null when the run-time type is unknown, errors included.
type *value_rtti_type(value *v, int *full, int *top, int *using_enc);
int baseclass_offset(type *type, int index, const unsigned char *valaddr, CORE_ADDR address);
// baseclass_offset for a part of the value OBJ (null: none known), whose
// bytes are VALADDR and address ADDRESS.  A virtual base of an object
// outside memory (in registers or pieces, or a copy held by a convenience
// variable) cannot be found: its virtual table would be looked for
// through an address the object does not have, and any offset found there
// would be another object's.  -1 then.
int value_baseclass_offset(type *type, int index, const value *obj, const unsigned char *valaddr,
                           CORE_ADDR address);
void cplus_print_method_ptr(const unsigned char *contents, type *type, ui_file *stream);
int cplus_method_ptr_size(type *to_type);
void cplus_make_method_ptr(type *type, unsigned char *contents, CORE_ADDR value,
                           int is_virtual);
value *cplus_method_ptr_to_value(value **this_p, value *method_ptr);
// The function a thunk at STOP_PC goes on to, or 0.
CORE_ADDR cplus_skip_trampoline(frame_record *frame, CORE_ADDR stop_pc);
int cp_pass_by_reference(type *type);

// The registry.
int register_cp_abi(cp_abi_ops *abi);
// Makes the ABI named SHORT_NAME the one "auto" stands for.
void set_cp_abi_as_auto_default(const char *short_name);

#endif
