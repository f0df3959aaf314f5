// The registry of C++ ABIs, the selected ABI and the dispatch through it,
// and the "set cp-abi" and "show cp-abi" commands.
#include "kvt/cp/cp-abi.h"

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/ui-out.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

// Dispatches C++ layout questions through one selected record of function pointers. Records are
// registered by pointer, looked up by short name, and copied whole into the current record when
// selected, so the dispatch functions read that copy and not the registry. "auto" is itself a
// registered record, filled later from a real one. Where the selected record lacks an operation,
// the name tests and base offsets raise an error, the method-pointer calls raise another, and the
// remaining queries answer null or 0.
enum { CP_ABI_MAX = 8 };

// The table stores the pointers it is given, so a registered record must outlive its registration.
static cp_abi_ops *cp_abis[CP_ABI_MAX];
static int num_cp_abis;

// A copy of the selected record; empty until start-up selects "auto".
static cp_abi_ops current_cp_abi = {"", nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr};

// The record "auto" stands for, under the name "auto".
static cp_abi_ops auto_cp_abi = {"auto", nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr};

enum ctor_kinds is_constructor_name(const char *name) {
  if (current_cp_abi.is_constructor_name == nullptr)
    error(_("ABI doesn't define required function %s"), "is_constructor_name");
  return current_cp_abi.is_constructor_name(name);
}

enum dtor_kinds is_destructor_name(const char *name) {
  if (current_cp_abi.is_destructor_name == nullptr)
    error(_("ABI doesn't define required function %s"), "is_destructor_name");
  return current_cp_abi.is_destructor_name(name);
}

int is_vtable_name(const char *name) {
  if (current_cp_abi.is_vtable_name == nullptr)
    error(_("ABI doesn't define required function %s"), "is_vtable_name");
  return current_cp_abi.is_vtable_name(name);
}

int is_operator_name(const char *name) {
  if (current_cp_abi.is_operator_name == nullptr)
    error(_("ABI doesn't define required function %s"), "is_operator_name");
  return current_cp_abi.is_operator_name(name);
}

int baseclass_offset(type *type, int index, const unsigned char *valaddr, CORE_ADDR address) {
  if (current_cp_abi.baseclass_offset == nullptr)
    error(_("ABI doesn't define required function %s"), "baseclass_offset");
  return current_cp_abi.baseclass_offset(type, index, valaddr, address);
}

// Returns -1 as an ordinary result, so callers must test for it before using the offset. The
// missing-operation error can still come out of baseclass_offset.
int value_baseclass_offset(type *type, int index, const value *obj, const unsigned char *valaddr,
                           CORE_ADDR address) {
  // The null test must come first because VALUE_LVAL needs a real value. A null OBJ, a non-virtual
  // base or an object in memory goes on to the ABI; for example, a virtual base of a value held in
  // a register stops here.
  if (obj != nullptr && BASETYPE_VIA_VIRTUAL(type, index) &&
      VALUE_LVAL(const_cast<value *>(obj)) != lval_memory)
    return -1;
  return baseclass_offset(type, index, valaddr, address);
}

// A null result also covers an ABI without the operation, so callers cannot tell the two cases
// apart and no error is raised.
value *value_virtual_fn_field(value **arg1p, fn_field *f, int j, type *type, int offset) {
  if (current_cp_abi.virtual_fn_field == nullptr)
    return nullptr;
  return current_cp_abi.virtual_fn_field(arg1p, f, j, type, offset);
}

type *value_rtti_type(value *v, int *full, int *top, int *using_enc) {
  if (current_cp_abi.rtti_type == nullptr)
    return nullptr;
  // Assigned only when the operation returns normally, so an error part way through leaves it
  // null.
  type *result = nullptr;
  // An object whose virtual table cannot be read has no known run-time
  // type; callers never see the error.
  kvt_catch(uiout, mask_error,
            [&] { result = current_cp_abi.rtti_type(v, full, top, using_enc); });
  return result;
}

// Never returns, which lets the callers below go straight on to the pointer they have just tested.
[[noreturn]] static void no_method_pointers(void) {
  error(_("KVT does not support pointers to methods on this target"));
}

void cplus_print_method_ptr(const unsigned char *contents, type *type, ui_file *stream) {
  if (current_cp_abi.print_method_ptr == nullptr)
    no_method_pointers();
  current_cp_abi.print_method_ptr(contents, type, stream);
}

int cplus_method_ptr_size(type *to_type) {
  if (current_cp_abi.method_ptr_size == nullptr)
    no_method_pointers();
  return current_cp_abi.method_ptr_size(to_type);
}

void cplus_make_method_ptr(type *type, unsigned char *contents, CORE_ADDR value,
                           int is_virtual) {
  if (current_cp_abi.make_method_ptr == nullptr)
    no_method_pointers();
  current_cp_abi.make_method_ptr(type, contents, value, is_virtual);
}

value *cplus_method_ptr_to_value(value **this_p, value *method_ptr) {
  if (current_cp_abi.method_ptr_to_value == nullptr)
    no_method_pointers();
  return current_cp_abi.method_ptr_to_value(this_p, method_ptr);
}

// A missing operation gives the same 0 as an address that is no thunk.
CORE_ADDR cplus_skip_trampoline(frame_record *frame, CORE_ADDR stop_pc) {
  if (current_cp_abi.skip_trampoline == nullptr)
    return 0;
  return current_cp_abi.skip_trampoline(frame, stop_pc);
}

int cp_pass_by_reference(type *type) {
  if (current_cp_abi.pass_by_reference == nullptr)
    return 0;
  return current_cp_abi.pass_by_reference(type);
}

// Names are not compared with those already present; with two records of one name, the lookup
// finds the one registered first. The result is 1 whenever the function returns.
int register_cp_abi(cp_abi_ops *abi) {
  // "auto" takes a slot too, so the eight slots leave room for seven other ABIs.
  if (num_cp_abis == CP_ABI_MAX)
    internal_error(__FILE__, __LINE__, _("Too many C++ ABIs, please increase CP_ABI_MAX in cp-abi"));
  cp_abis[num_cp_abis++] = abi;
  return 1;
}

static cp_abi_ops *find_cp_abi(const char *short_name) {
  for (int i = 0; i < num_cp_abis; i++)
    if (strcmp(cp_abis[i]->shortname, short_name) == 0)
      return cp_abis[i];
  return nullptr;
}

// Returns 0 and leaves the selection alone when the name is unknown.
static int switch_to_cp_abi(const char *short_name) {
  cp_abi_ops *abi = find_cp_abi(short_name);
  if (abi == nullptr)
    return 0;
  // This is a copy, so a later change to the registered record has no effect until the ABI is
  // selected again.
  current_cp_abi = *abi;
  return 1;
}

// The named ABI must already be registered; an unknown name is an internal error, not a user
// error.
void set_cp_abi_as_auto_default(const char *short_name) {
  cp_abi_ops *abi = find_cp_abi(short_name);
  if (abi == nullptr)
    internal_error(__FILE__, __LINE__, _("Cannot find C++ ABI \"%s\" to set it as auto default."),
                   short_name);
  // The two strings belong to the "auto" record and are replaced on each call. They must be
  // released before the structure copy below overwrites the pointers.
  xfree(const_cast<char *>(auto_cp_abi.longname));
  xfree(const_cast<char *>(auto_cp_abi.doc));
  // The copy brings in the operations, but also the other ABI's name and texts. All three are
  // replaced at once, since otherwise the next call would free strings belonging to that ABI.
  auto_cp_abi = *abi;
  auto_cp_abi.shortname = "auto";
  auto_cp_abi.longname = xstrprintf("currently \"%s\"", abi->shortname);
  auto_cp_abi.doc = xstrprintf("Automatically selected; currently \"%s\"", abi->shortname);
  // The current copy follows while "auto" is selected.
  if (strcmp(current_cp_abi.shortname, "auto") == 0)
    switch_to_cp_abi("auto");
}

static void list_cp_abis(int) {
  ui_out_text(uiout, "The available C++ ABIs are:\n");
  cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "cp-abi-list");
  for (int i = 0; i < num_cp_abis; i++) {
    ui_out_text(uiout, "  ");
    ui_out_field_string(uiout, "cp-abi", cp_abis[i]->shortname);
    // Pads names to a column of 14: "auto" has 4 characters and gets 10 spaces, while a name of 14
    // or more gets none.
    int pad = 14 - static_cast<int>(strlen(cp_abis[i]->shortname));
    if (pad > 0)
      ui_out_spaces(uiout, pad);
    ui_out_field_string(uiout, "doc", cp_abis[i]->doc);
    ui_out_text(uiout, "\n");
  }
  do_cleanups(tuple);
}

// The whole argument must equal a short name exactly. On a mismatch the error leaves the earlier
// selection in force.
static void set_cp_abi_cmd(char *args, int from_tty) {
  if (args == nullptr) {
    list_cp_abis(from_tty);
    return;
  }
  if (!switch_to_cp_abi(args))
    error(_("Could not find \"%s\" in ABI list"), args);
}

static void show_cp_abi_cmd(char *, int) {
  ui_out_text(uiout, "The currently selected C++ ABI is \"");
  ui_out_field_string(uiout, "cp-abi", current_cp_abi.shortname);
  ui_out_text(uiout, "\" (");
  ui_out_field_string(uiout, "longname", current_cp_abi.longname);
  ui_out_text(uiout, ").\n");
}

// Registration has to precede the switch, which finds "auto" through the table. Its operations are
// still null at this point, so required ones raise errors until set_cp_abi_as_auto_default fills
// the record and refreshes the current copy.
void _initialize_cp_abi(void) {
  register_cp_abi(&auto_cp_abi);
  switch_to_cp_abi("auto");
  add_cmd("cp-abi", class_obscure, set_cp_abi_cmd,
          _("Set the ABI used for inspecting C++ objects.\n\"set cp-abi\" with no arguments will "
            "list the available ABIs."),
          &setlist);
  add_cmd("cp-abi", class_obscure, show_cp_abi_cmd,
          _("Show the ABI used for inspecting C++ objects."), &showlist);
}
