// The architecture record: one target architecture as the debugger sees it
// (object-file architecture, byte orders, OS ABI, type sizes and float
// formats, register counts and the operations every architecture-dependent
// question goes through), the registry of architecture families that make
// records, the current target architecture and per-architecture data.
//
// Every module reads a record only through the accessors kvtarch_NAME, sets
// it only through set_kvtarch_NAME from a family initialiser, and asks
// kvtarch_NAME_p before calling an optional operation.  The fields are the
// rows of kvtarch.def.
#ifndef KVT_ARCH_KVTARCH_H
#define KVT_ARCH_KVTARCH_H

#include <cstddef>
#include <cstdint>

#include "kvt/arch/osabi.h"
#include "kvt/common/signals.h"
#include "kvt/defs.h"
#include "kvt/format.h"
#include "kvt/observer.h"
#include "oxl/oxl.h"

struct floatformat;
struct frame_id;
struct frame_record;
struct type;
struct value;
struct regcache;
struct reggroup;
struct regset;
struct core_regset_section;
struct objfile;
struct obj_section;
struct minimal_symbol;
struct target_ops;
struct target_desc;
struct bp_target_info;
struct disassemble_info;
struct displaced_step_closure;
struct objalloc;
struct kvtarch;
struct kvtarch_list;
// The family-private parts of a record and of a search key.
struct kvtarch_tdep;
struct kvtarch_tdep_info;

// The disassembler's address type.
typedef uint32_t dis_vma;

#define TARGET_CHAR_BIT 8

// How a function returns a value of a type (the return_value method).
enum return_value_convention {
  RETURN_VALUE_REGISTER_CONVENTION,
  RETURN_VALUE_STRUCT_CONVENTION,
  RETURN_VALUE_ABI_RETURNS_ADDRESS,
  RETURN_VALUE_ABI_PRESERVES_ADDRESS
};

// Where an inferior call returns to (call_dummy_location).
enum { ON_STACK = 1, AT_ENTRY_POINT = 4, AT_SYMBOL = 5 };

// ---- The search key ----

struct kvtarch_info {
  const struct oxl_arch_info *oxl_arch_info;
  int byte_order;          // OXL_ENDIAN_BIG, _LITTLE or _UNKNOWN
  int byte_order_for_code; // the same values
  oxl *aoxl;
  kvtarch_tdep_info *tdep_info;
  enum kvt_osabi osabi; // KVT_OSABI_UNINITIALIZED: not yet determined
  const struct target_desc *target_desc;
};

// Empties a key: pointers null, byte orders unknown, OS ABI undetermined.
void kvtarch_info_init(kvtarch_info *info);

// ---- Fields: operation types, accessors, setters, predicates ----

#define KVTARCH_UNPAREN(...) __VA_ARGS__
#define KVTARCH_DROP_FIRST(first, ...) __VA_ARGS__
#define KVTARCH_APPLY(macro, args) macro args

#define KVTARCH_DECL_value(name, type, params)                                 \
  type kvtarch_##name(kvtarch *arch);                                          \
  void set_kvtarch_##name(kvtarch *arch, type name);
#define KVTARCH_DECL_method(name, type, params)                                \
  typedef type(kvtarch_##name##_ftype)(kvtarch * arch KVTARCH_UNPAREN params); \
  type kvtarch_##name(kvtarch *arch KVTARCH_UNPAREN params);                   \
  void set_kvtarch_##name(kvtarch *arch, kvtarch_##name##_ftype *name);
#define KVTARCH_DECL_function(name, type, params)                              \
  typedef type(kvtarch_##name##_ftype)(KVTARCH_APPLY(KVTARCH_DROP_FIRST, params)); \
  type kvtarch_##name(kvtarch *arch KVTARCH_UNPAREN params);                   \
  void set_kvtarch_##name(kvtarch *arch, kvtarch_##name##_ftype *name);
#define KVTARCH_PRED_none(name)
#define KVTARCH_PRED_required(name)
#define KVTARCH_PRED_filled(name)
#define KVTARCH_PRED_paired(name)
#define KVTARCH_PRED_filled_marker(name)
#define KVTARCH_PRED_required_marker(name)
#define KVTARCH_PRED_predicate(name) int kvtarch_##name##_p(kvtarch *arch);
#define KVTARCH_PRED_predicate_marker(name) int kvtarch_##name##_p(kvtarch *arch);

#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  KVTARCH_DECL_##kind(name, type, params) KVTARCH_PRED_##check(name)
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD

// Header fields, fixed from the key when the record is allocated.
const struct oxl_arch_info *kvtarch_oxl_arch_info(kvtarch *arch);
inline const char *kvtarch_printable_name(kvtarch *arch) {
  return kvtarch_oxl_arch_info(arch)->printable_name;
}
int kvtarch_byte_order(kvtarch *arch);
int kvtarch_byte_order_for_code(kvtarch *arch);
enum kvt_osabi kvtarch_osabi(kvtarch *arch);
const struct target_desc *kvtarch_target_desc(kvtarch *arch);
struct kvtarch_tdep *kvtarch_tdep(kvtarch *arch);

// ---- Records ----

typedef void(kvtarch_dump_tdep_ftype)(kvtarch *arch, ui_file *file);

// A new record under construction, with the table's defaults, for a family
// initialiser to fill.
kvtarch *kvtarch_alloc(const kvtarch_info *info, struct kvtarch_tdep *tdep);
// Abandons a record that was never initialised.
void kvtarch_free(kvtarch *arch);
// Zero-filled memory living as long as the record.
void *kvtarch_obstack_zalloc(kvtarch *arch, long size);
#define KVTARCH_OBSTACK_ZALLOC(arch, type)                                     \
  ((type *)kvtarch_obstack_zalloc((arch), sizeof(type)))
#define KVTARCH_OBSTACK_CALLOC(arch, number, type)                             \
  ((type *)kvtarch_obstack_zalloc((arch), (number) * sizeof(type)))
char *kvtarch_obstack_strdup(kvtarch *arch, const char *string);
// Every field, then the family's own dump.
void kvtarch_dump(kvtarch *arch, ui_file *file);
// Checks and completes a new record; an internal error lists what is
// missing.
void verify_kvtarch(kvtarch *arch);
int kvtarch_initialized_p(kvtarch *arch);

// Architecture debugging: 1 traces selection, 2 every accessor call.
extern int kvtarch_debug;

// ---- Families and selection ----

// A node of a family's most-recently-used list of the records it made.
struct kvtarch_list {
  struct kvtarch *kvtarch;
  kvtarch_list *next;
};

typedef kvtarch *(kvtarch_init_ftype)(kvtarch_info info, kvtarch_list *arches);

void kvtarch_register(int oxl_architecture, kvtarch_init_ftype *init,
                      kvtarch_dump_tdep_ftype *dump_tdep);
void register_kvtarch_init(int oxl_architecture, kvtarch_init_ftype *init);
// Printable names of every machine of every family, null-ended; the
// caller frees the array (not the names).
const char **kvtarch_printable_names(void);

// Completes a key from the user's settings, the file, the description and
// the defaults.
void kvtarch_info_fill(kvtarch_info *info);
// The first initialised record of the list made for an equal key (same
// entry, byte order, OS ABI and description), or null.
kvtarch_list *kvtarch_list_lookup_by_info(kvtarch_list *arches, const kvtarch_info *info);
// Finds or makes (and verifies) the record for a key; null when no family
// takes it.
kvtarch *kvtarch_find_by_info(kvtarch_info info);
kvtarch *kvtarch_from_oxl(oxl *abfd);
void set_kvtarch_from_file(oxl *abfd);
int kvtarch_update_p(kvtarch_info info);
void deprecated_target_kvtarch_select_hack(kvtarch *new_kvtarch);
// The architecture of the selected frame, or the target architecture.
kvtarch *get_current_arch(void);
// Start-up selection, after every module initialiser has run.
void initialize_current_architecture(void);

// The current target architecture; the start-up record until the first
// selection.
extern kvtarch *target_kvtarch;
extern kvtarch startup_kvtarch;
// The default entry and byte order filling keys.
extern const struct oxl_arch_info *default_oxl_arch;
extern int default_byte_order;

// ---- Per-architecture data ----

struct kvtarch_data;
typedef void *(kvtarch_data_pre_init_ftype)(objalloc *obstack);
typedef void *(kvtarch_data_post_init_ftype)(kvtarch *arch);

// Built from the record's pool alone; may be asked for during the family
// initialiser.
struct kvtarch_data *kvtarch_data_register_pre_init(kvtarch_data_pre_init_ftype *init);
// Built from the finished record on first request.
struct kvtarch_data *kvtarch_data_register_post_init(kvtarch_data_post_init_ftype *init);
// The slot's data, built on first request; null while a post-init key is
// asked for during the family initialiser.
void *kvtarch_data(kvtarch *arch, struct kvtarch_data *data);
void deprecated_set_kvtarch_data(kvtarch *arch, struct kvtarch_data *data, void *pointer);

#endif
