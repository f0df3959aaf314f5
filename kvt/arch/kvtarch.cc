// The architecture record generated from kvtarch.def, its verification and
// dump, the registry of families with their most-recently-used lists, the
// current target architecture and per-architecture data.
#include "kvt/arch/kvtarch.h"

#include <cstring>

#include "kvt/arch/arch-utils.h"
#include "kvt/value/charset.h"
#include "kvt/value/value.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/frame/frame.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/target/ptid.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "libmerrow/floatformat.h"

int kvtarch_debug = 0;

// ---- The record ----

struct kvtarch {
  int initialized_p;
  objalloc *obstack;
  const struct oxl_arch_info *oxl_arch_info;
  int byte_order;
  int byte_order_for_code;
  enum kvt_osabi osabi;
  const struct target_desc *target_desc;
  struct kvtarch_tdep *tdep;
  kvtarch_dump_tdep_ftype *dump_tdep;
  unsigned nr_data;
  void **data;

#define KVTARCH_MEMBER_value(name, type) type name;
#define KVTARCH_MEMBER_method(name, type) kvtarch_##name##_ftype *name;
#define KVTARCH_MEMBER_function(name, type) kvtarch_##name##_ftype *name;
#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  KVTARCH_MEMBER_##kind(name, type)
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD
};

namespace {

[[noreturn]] __attribute__((cold, noinline)) void assertion_failed(const char *function,
                                                             const char *text) {
  internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), function, text);
}

__attribute__((cold, noinline)) void trace_call(const char *function) {
  fprintf_unfiltered(kvt_stdlog, "%s called\n", function);
}

#define KVTARCH_CHECK_RECORD(function)                                         \
  do {                                                                         \
    if (__builtin_expect(arch == nullptr, 0))                                  \
      assertion_failed(function, "kvtarch != NULL");                           \
  } while (0)
#define KVTARCH_TRACE(function)                                                \
  do {                                                                         \
    if (__builtin_expect(kvtarch_debug >= 2, 0))                               \
      trace_call(function);                                                    \
  } while (0)

const char *pformat(const struct floatformat **format) {
  return format == nullptr ? "(null)" : format[0]->name;
}

} // namespace

// Accessors, setters and predicates.
#define KVTARCH_ACCESS_value(name, type, params, args, check, marker)          \
  type kvtarch_##name(kvtarch *arch) {                                         \
    KVTARCH_CHECK_RECORD("kvtarch_" #name);                                    \
    KVTARCH_MARKER_##check(name, marker)                                       \
    KVTARCH_TRACE("kvtarch_" #name);                                           \
    return arch->name;                                                         \
  }                                                                            \
  void set_kvtarch_##name(kvtarch *arch, type name) { arch->name = name; }
#define KVTARCH_ACCESS_method(name, type, params, args, check, marker)         \
  type kvtarch_##name(kvtarch *arch KVTARCH_UNPAREN params) {                  \
    KVTARCH_CHECK_RECORD("kvtarch_" #name);                                    \
    if (__builtin_expect(arch->name == nullptr, 0))                            \
      assertion_failed("kvtarch_" #name, "kvtarch->" #name " != NULL");        \
    KVTARCH_TRACE("kvtarch_" #name);                                           \
    return arch->name(arch KVTARCH_UNPAREN args);                              \
  }                                                                            \
  void set_kvtarch_##name(kvtarch *arch, kvtarch_##name##_ftype *name) { arch->name = name; }
#define KVTARCH_ACCESS_function(name, type, params, args, check, marker)       \
  type kvtarch_##name(kvtarch *arch KVTARCH_UNPAREN params) {                  \
    KVTARCH_CHECK_RECORD("kvtarch_" #name);                                    \
    if (__builtin_expect(arch->name == nullptr, 0))                            \
      assertion_failed("kvtarch_" #name, "kvtarch->" #name " != NULL");        \
    KVTARCH_TRACE("kvtarch_" #name);                                           \
    return arch->name(KVTARCH_APPLY(KVTARCH_DROP_FIRST, args));                \
  }                                                                            \
  void set_kvtarch_##name(kvtarch *arch, kvtarch_##name##_ftype *name) { arch->name = name; }
#define KVTARCH_MARKER_none(name, marker)
#define KVTARCH_MARKER_required(name, marker)
#define KVTARCH_MARKER_filled(name, marker)
#define KVTARCH_MARKER_paired(name, marker)
#define KVTARCH_MARKER_predicate(name, marker)
#define KVTARCH_MARKER_test(name, marker)                                      \
  if (__builtin_expect(arch->name == (marker), 0))                             \
    assertion_failed("kvtarch_" #name, "kvtarch->" #name " != " #marker);
#define KVTARCH_MARKER_filled_marker(name, marker) KVTARCH_MARKER_test(name, marker)
#define KVTARCH_MARKER_required_marker(name, marker) KVTARCH_MARKER_test(name, marker)
#define KVTARCH_MARKER_predicate_marker(name, marker) KVTARCH_MARKER_test(name, marker)
#define KVTARCH_PREDICATE_none(name, marker)
#define KVTARCH_PREDICATE_required(name, marker)
#define KVTARCH_PREDICATE_filled(name, marker)
#define KVTARCH_PREDICATE_paired(name, marker)
#define KVTARCH_PREDICATE_filled_marker(name, marker)
#define KVTARCH_PREDICATE_required_marker(name, marker)
#define KVTARCH_PREDICATE_predicate(name, marker)                              \
  int kvtarch_##name##_p(kvtarch *arch) {                                      \
    KVTARCH_CHECK_RECORD("kvtarch_" #name "_p");                               \
    return arch->name != (marker);                                             \
  }
#define KVTARCH_PREDICATE_predicate_marker(name, marker) KVTARCH_PREDICATE_predicate(name, marker)
#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  KVTARCH_ACCESS_##kind(name, type, params, args, check, marker)                     \
      KVTARCH_PREDICATE_##check(name, marker)
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD

const struct oxl_arch_info *kvtarch_oxl_arch_info(kvtarch *arch) {
  KVTARCH_CHECK_RECORD("kvtarch_oxl_arch_info");
  KVTARCH_TRACE("kvtarch_oxl_arch_info");
  return arch->oxl_arch_info;
}

int kvtarch_byte_order(kvtarch *arch) {
  KVTARCH_CHECK_RECORD("kvtarch_byte_order");
  KVTARCH_TRACE("kvtarch_byte_order");
  return arch->byte_order;
}

int kvtarch_byte_order_for_code(kvtarch *arch) {
  KVTARCH_CHECK_RECORD("kvtarch_byte_order_for_code");
  KVTARCH_TRACE("kvtarch_byte_order_for_code");
  return arch->byte_order_for_code;
}

enum kvt_osabi kvtarch_osabi(kvtarch *arch) {
  KVTARCH_CHECK_RECORD("kvtarch_osabi");
  KVTARCH_TRACE("kvtarch_osabi");
  return arch->osabi;
}

const struct target_desc *kvtarch_target_desc(kvtarch *arch) {
  KVTARCH_CHECK_RECORD("kvtarch_target_desc");
  KVTARCH_TRACE("kvtarch_target_desc");
  return arch->target_desc;
}

struct kvtarch_tdep *kvtarch_tdep(kvtarch *arch) {
  KVTARCH_TRACE("kvtarch_tdep");
  return arch->tdep;
}

int kvtarch_initialized_p(kvtarch *arch) { return arch->initialized_p; }

// ---- Allocation ----

namespace {

unsigned data_registry_count;

void set_defaults(kvtarch *arch) {
#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  arch->name = dflt;
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD
}

void *pool_alloc(objalloc *pool, long size) {
  void *p = objalloc_alloc(pool, size);
  if (p == nullptr)
    nomem(size);
  memset(p, 0, size);
  return p;
}

// The start-up record: the table's defaults for a big-endian record of the
// unknown architecture, with the differences that make it usable before any
// family has run.
kvtarch make_startup(void) {
  kvtarch arch{};
  arch.initialized_p = 1;
  arch.oxl_arch_info = &oxl_default_arch_struct;
  arch.byte_order = OXL_ENDIAN_BIG;
  arch.byte_order_for_code = OXL_ENDIAN_BIG;
  arch.osabi = KVT_OSABI_UNKNOWN;
  set_defaults(&arch);
  arch.bits_big_endian = 1;
  arch.long_double_bit = 16 * TARGET_CHAR_BIT;
  arch.addr_bit = 32;
  arch.dwarf2_addr_size = 4;
  arch.char_signed = 1;
  arch.num_regs = 0;
  arch.fp0_regnum = 0;
  arch.call_dummy_location = 0;
  arch.value_from_register = nullptr;
  arch.skip_trampoline_code = nullptr;
  arch.elf_make_msymbol_special = nullptr;
  arch.coff_make_msymbol_special = nullptr;
  return arch;
}

} // namespace

kvtarch startup_kvtarch = make_startup();
kvtarch *target_kvtarch = &startup_kvtarch;

kvtarch *kvtarch_alloc(const kvtarch_info *info, struct kvtarch_tdep *tdep) {
  objalloc *pool = objalloc_create();
  if (pool == nullptr)
    nomem(sizeof(objalloc));
  kvtarch *arch = static_cast<kvtarch *>(pool_alloc(pool, sizeof(kvtarch)));
  arch->obstack = pool;
  arch->nr_data = data_registry_count;
  arch->data = static_cast<void **>(pool_alloc(pool, sizeof(void *) * (arch->nr_data + 1)));
  arch->tdep = tdep;
  arch->oxl_arch_info = info->oxl_arch_info;
  arch->byte_order = info->byte_order;
  arch->byte_order_for_code = info->byte_order_for_code;
  arch->osabi = info->osabi;
  arch->target_desc = info->target_desc;
  set_defaults(arch);
  return arch;
}

void kvtarch_free(kvtarch *arch) {
  kvt_assert(arch != NULL);
  kvt_assert(!arch->initialized_p);
  objalloc_free(arch->obstack);
}

void *kvtarch_obstack_zalloc(kvtarch *arch, long size) { return pool_alloc(arch->obstack, size); }

char *kvtarch_obstack_strdup(kvtarch *arch, const char *string) {
  size_t n = strlen(string) + 1;
  char *copy = static_cast<char *>(kvtarch_obstack_zalloc(arch, n));
  memcpy(copy, string, n);
  return copy;
}

// ---- Verification ----

void verify_kvtarch(kvtarch *arch) {
  ui_file *log = mem_fileopen();
  cleanup *cleanups = make_cleanup_ui_file_delete(log);
  if (arch->byte_order == OXL_ENDIAN_UNKNOWN)
    fprintf_unfiltered(log, "\n\tbyte-order");
  if (arch->oxl_arch_info == nullptr)
    fprintf_unfiltered(log, "\n\toxl_arch_info");
  // In table order, which puts every fill before the required fields that
  // may depend on them and the pairing last.
#define KVTARCH_VERIFY_none(name, marker, fill)
#define KVTARCH_VERIFY_predicate(name, marker, fill)
#define KVTARCH_VERIFY_predicate_marker(name, marker, fill)
#define KVTARCH_VERIFY_filled(name, marker, fill)                              \
  if (arch->name == (marker))                                                  \
    arch->name = (fill);
#define KVTARCH_VERIFY_filled_marker(name, marker, fill) KVTARCH_VERIFY_filled(name, marker, fill)
#define KVTARCH_VERIFY_required(name, marker, fill)                            \
  if (arch->name == (marker))                                                  \
    fprintf_unfiltered(log, "\n\t%s", #name);
#define KVTARCH_VERIFY_required_marker(name, marker, fill)                     \
  KVTARCH_VERIFY_required(name, marker, fill)
#define KVTARCH_VERIFY_paired(name, marker, fill)                              \
  if ((arch->name == nullptr) != (arch->displaced_step_copy_insn == nullptr))  \
    fprintf_unfiltered(log, "\n\t%s", #name);
#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  KVTARCH_VERIFY_##check(name, marker, fill)
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD
  long length;
  char *buf = ui_file_xstrdup(log, &length);
  make_cleanup(xfree, buf);
  if (length > 0)
    internal_error(__FILE__, __LINE__, _("verify_kvtarch: the following are invalid ...%s"), buf);
  do_cleanups(cleanups);
}

// ---- Dump ----

namespace {

// Field indices, the dumped header fields after the table's.
enum kvtarch_field_index : int {
#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  KVTARCH_INDEX_##name,
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD
  KVTARCH_INDEX_oxl_arch_info,
  KVTARCH_INDEX_byte_order,
  KVTARCH_INDEX_byte_order_for_code,
  KVTARCH_INDEX_osabi,
  KVTARCH_INDEX_target_desc,
  KVTARCH_INDEX_COUNT
};

constexpr kvtarch_field_index dump_order[] = {
#define KVTARCH_DUMP(name) KVTARCH_INDEX_##name,
#include "kvt/arch/kvtarch-dump.def"
#undef KVTARCH_DUMP
};

constexpr int times_dumped(int field) {
  int seen = 0;
  for (kvtarch_field_index i : dump_order)
    seen += i == field;
  return seen;
}
// One check per field, so that the build names the field missing from the
// dump order or listed there twice.
#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  static_assert(times_dumped(KVTARCH_INDEX_##name) == 1,                             \
                "kvtarch-dump.def must list " #name " exactly once");
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD
#define KVTARCH_HEADER_DUMPED(name)                                                  \
  static_assert(times_dumped(KVTARCH_INDEX_##name) == 1,                             \
                "kvtarch-dump.def must list " #name " exactly once");
KVTARCH_HEADER_DUMPED(oxl_arch_info)
KVTARCH_HEADER_DUMPED(byte_order)
KVTARCH_HEADER_DUMPED(byte_order_for_code)
KVTARCH_HEADER_DUMPED(osabi)
KVTARCH_HEADER_DUMPED(target_desc)
#undef KVTARCH_HEADER_DUMPED
static_assert(sizeof(dump_order) / sizeof(dump_order[0]) == KVTARCH_INDEX_COUNT,
              "kvtarch-dump.def must list every field of kvtarch.def once");

const char *dump_text_int(LONGEST v) { return plongest(v); }
const char *dump_text_addr(CORE_ADDR v) { return core_addr_to_string_nz(v); }
const char *dump_text_fmt(const struct floatformat **v) { return pformat(v); }
const char *dump_text_str(const char *v) { return v == nullptr ? "(null)" : v; }
const char *dump_text_ptr(const void *v) { return host_address_to_string(v); }

#define KVTARCH_DUMP_LINE_value(name, dump)                                    \
  fprintf_unfiltered(file, "kvtarch_dump: " #name " = %s\n", dump_text_##dump(arch->name));
#define KVTARCH_DUMP_LINE_method(name, dump)                                   \
  fprintf_unfiltered(file, "kvtarch_dump: " #name " = <%s>\n",               \
                     host_address_to_string(reinterpret_cast<const void *>(arch->name)));
#define KVTARCH_DUMP_LINE_function(name, dump) KVTARCH_DUMP_LINE_method(name, dump)
#define KVTARCH_DUMP_PRED_none(name)
#define KVTARCH_DUMP_PRED_required(name)
#define KVTARCH_DUMP_PRED_filled(name)
#define KVTARCH_DUMP_PRED_paired(name)
#define KVTARCH_DUMP_PRED_filled_marker(name)
#define KVTARCH_DUMP_PRED_required_marker(name)
#define KVTARCH_DUMP_PRED_predicate(name)                                      \
  fprintf_unfiltered(file, "kvtarch_dump: kvtarch_" #name "_p() = %d\n", kvtarch_##name##_p(arch));
#define KVTARCH_DUMP_PRED_predicate_marker(name) KVTARCH_DUMP_PRED_predicate(name)

#define KVTARCH_FIELD(kind, name, type, params, args, dflt, check, marker, fill, dump) \
  void dump_##name(kvtarch *arch, ui_file *file) {                                   \
    KVTARCH_DUMP_PRED_##check(name) KVTARCH_DUMP_LINE_##kind(name, dump)             \
  }
#include "kvt/arch/kvtarch.def"
#undef KVTARCH_FIELD

void dump_oxl_arch_info(kvtarch *arch, ui_file *file) {
  fprintf_unfiltered(file, "kvtarch_dump: oxl_arch_info = %s\n",
                     kvtarch_oxl_arch_info(arch)->printable_name);
}
void dump_byte_order(kvtarch *arch, ui_file *file) {
  fprintf_unfiltered(file, "kvtarch_dump: byte_order = %s\n", plongest(arch->byte_order));
}
void dump_byte_order_for_code(kvtarch *arch, ui_file *file) {
  fprintf_unfiltered(file, "kvtarch_dump: byte_order_for_code = %s\n",
                     plongest(arch->byte_order_for_code));
}
void dump_osabi(kvtarch *arch, ui_file *file) {
  fprintf_unfiltered(file, "kvtarch_dump: osabi = %s\n", plongest(arch->osabi));
}
void dump_target_desc(kvtarch *arch, ui_file *file) {
  fprintf_unfiltered(file, "kvtarch_dump: target_desc = %s\n",
                     host_address_to_string(arch->target_desc));
}

} // namespace

void kvtarch_dump(kvtarch *arch, ui_file *file) {
  fprintf_unfiltered(file, "kvtarch_dump: KVT_NM_FILE = %s\n", "<not-defined>");
#define KVTARCH_DUMP(name) dump_##name(arch, file);
#include "kvt/arch/kvtarch-dump.def"
#undef KVTARCH_DUMP
  if (arch->dump_tdep != nullptr)
    arch->dump_tdep(arch, file);
}

// ---- Per-architecture data ----

struct kvtarch_data {
  unsigned index;
  int init_p;
  kvtarch_data_pre_init_ftype *pre_init;
  kvtarch_data_post_init_ftype *post_init;
};

namespace {

struct kvtarch_data *data_register(kvtarch_data_pre_init_ftype *pre_init,
                            kvtarch_data_post_init_ftype *post_init) {
  struct kvtarch_data *data = static_cast<struct kvtarch_data *>(xzalloc(sizeof(struct kvtarch_data)));
  data->index = data_registry_count++;
  data->init_p = 1;
  data->pre_init = pre_init;
  data->post_init = post_init;
  return data;
}

} // namespace

struct kvtarch_data *kvtarch_data_register_pre_init(kvtarch_data_pre_init_ftype *pre_init) {
  return data_register(pre_init, nullptr);
}

struct kvtarch_data *kvtarch_data_register_post_init(kvtarch_data_post_init_ftype *post_init) {
  return data_register(nullptr, post_init);
}

void deprecated_set_kvtarch_data(kvtarch *arch, struct kvtarch_data *data, void *pointer) {
  if (!(data->index < arch->nr_data))
    assertion_failed("deprecated_set_kvtarch_data", "data->index < kvtarch->nr_data");
  if (arch->data[data->index] != nullptr)
    assertion_failed("deprecated_set_kvtarch_data", "kvtarch->data[data->index] == NULL");
  if (data->pre_init != nullptr)
    assertion_failed("deprecated_set_kvtarch_data", "data->pre_init == NULL");
  arch->data[data->index] = pointer;
}

void *kvtarch_data(kvtarch *arch, struct kvtarch_data *data) {
  if (!(data->index < arch->nr_data))
    assertion_failed("kvtarch_data", "data->index < kvtarch->nr_data");
  void *slot = arch->data[data->index];
  if (slot != nullptr)
    return slot;
  if (data->pre_init != nullptr) {
    slot = data->pre_init(arch->obstack);
  } else if (arch->initialized_p && data->post_init != nullptr) {
    if (!data->init_p)
      assertion_failed("kvtarch_data", "data->init_p");
    data->init_p = 0;
    try {
      slot = data->post_init(arch);
    } catch (...) {
      data->init_p = 1;
      throw;
    }
    data->init_p = 1;
  } else {
    return nullptr;
  }
  arch->data[data->index] = slot;
  if (slot == nullptr)
    assertion_failed("kvtarch_data", "kvtarch->data[data->index] != NULL");
  return slot;
}

// ---- Families ----

namespace {

struct kvtarch_registration {
  int oxl_architecture;
  kvtarch_init_ftype *init;
  kvtarch_dump_tdep_ftype *dump_tdep;
  kvtarch_list *arches;
  kvtarch_registration *next;
};

kvtarch_registration *kvtarch_registry;

const char *byte_order_name(int byte_order) {
  return byte_order == OXL_ENDIAN_BIG ? "big" : byte_order == OXL_ENDIAN_LITTLE ? "little"
                                                                               : "default";
}

} // namespace

void kvtarch_register(int oxl_architecture, kvtarch_init_ftype *init,
                      kvtarch_dump_tdep_ftype *dump_tdep) {
  const struct oxl_arch_info *info = oxl_lookup_arch(oxl_architecture, 0);
  if (info == nullptr)
    internal_error(__FILE__, __LINE__, _("kvtarch: Attempt to register unknown architecture (%d)"),
                   oxl_architecture);
  kvtarch_registration **curr = &kvtarch_registry;
  for (; *curr != nullptr; curr = &(*curr)->next)
    if ((*curr)->oxl_architecture == oxl_architecture)
      internal_error(__FILE__, __LINE__,
                     _("kvtarch: Duplicate registraration of architecture (%s)"),
                     info->printable_name);
  if (kvtarch_debug)
    fprintf_unfiltered(kvt_stdlog, "register_kvtarch_init (%s, %s)\n", info->printable_name,
                       host_address_to_string(reinterpret_cast<const void *>(init)));
  kvtarch_registration *reg = static_cast<kvtarch_registration *>(xzalloc(sizeof(kvtarch_registration)));
  reg->oxl_architecture = oxl_architecture;
  reg->init = init;
  reg->dump_tdep = dump_tdep;
  reg->arches = nullptr;
  reg->next = nullptr;
  *curr = reg;
}

void register_kvtarch_init(int oxl_architecture, kvtarch_init_ftype *init) {
  kvtarch_register(oxl_architecture, init, nullptr);
}

const char **kvtarch_printable_names(void) {
  size_t count = 0;
  const char **names = static_cast<const char **>(xmalloc(sizeof(const char *)));
  for (kvtarch_registration *reg = kvtarch_registry; reg != nullptr; reg = reg->next) {
    const struct oxl_arch_info *ap = oxl_lookup_arch(reg->oxl_architecture, 0);
    if (ap == nullptr)
      internal_error(__FILE__, __LINE__, _("kvtarch_architecture_names: multi-arch unknown"));
    for (; ap != nullptr; ap = ap->next) {
      names = static_cast<const char **>(xrealloc(names, sizeof(const char *) * (count + 2)));
      names[count++] = ap->printable_name;
    }
  }
  names[count] = nullptr;
  return names;
}

void kvtarch_info_init(kvtarch_info *info) {
  memset(info, 0, sizeof(*info));
  info->byte_order = OXL_ENDIAN_UNKNOWN;
  info->byte_order_for_code = OXL_ENDIAN_UNKNOWN;
  info->osabi = KVT_OSABI_UNINITIALIZED;
}

kvtarch_list *kvtarch_list_lookup_by_info(kvtarch_list *arches, const kvtarch_info *info) {
  for (; arches != nullptr; arches = arches->next) {
    kvtarch *arch = arches->kvtarch;
    // A record that failed verification is never handed out again.
    if (!arch->initialized_p)
      continue;
    if (info->oxl_arch_info != arch->oxl_arch_info)
      continue;
    if (info->byte_order != arch->byte_order)
      continue;
    if (info->osabi != arch->osabi)
      continue;
    if (info->target_desc != arch->target_desc)
      continue;
    return arches;
  }
  return nullptr;
}

kvtarch *kvtarch_find_by_info(kvtarch_info info) {
  kvtarch_info_fill(&info);
  if (info.oxl_arch_info == nullptr)
    assertion_failed("kvtarch_find_by_info", "info.oxl_arch_info != NULL");
  if (kvtarch_debug) {
    fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: info.oxl_arch_info %s\n",
                       info.oxl_arch_info->printable_name);
    fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: info.byte_order %d (%s)\n",
                       info.byte_order, byte_order_name(info.byte_order));
    fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: info.osabi %d (%s)\n", info.osabi,
                       kvtarch_osabi_name(info.osabi));
    fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: info.aoxl %s\n",
                       host_address_to_string(info.aoxl));
    fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: info.tdep_info %s\n",
                       host_address_to_string(info.tdep_info));
  }
  kvtarch_registration *rego = kvtarch_registry;
  for (; rego != nullptr; rego = rego->next)
    if (rego->oxl_architecture == info.oxl_arch_info->arch)
      break;
  if (rego == nullptr) {
    if (kvtarch_debug)
      fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: No matching architecture\n");
    return nullptr;
  }
  kvtarch *new_kvtarch = rego->init(info, rego->arches);
  if (new_kvtarch == nullptr) {
    if (kvtarch_debug)
      fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: Target rejected architecture\n");
    return nullptr;
  }
  if (new_kvtarch->initialized_p) {
    if (kvtarch_debug)
      fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: Previous architecture %s (%s) selected\n",
                         host_address_to_string(new_kvtarch),
                         new_kvtarch->oxl_arch_info->printable_name);
    kvtarch_list **list = &rego->arches;
    while (*list != nullptr && (*list)->kvtarch != new_kvtarch)
      list = &(*list)->next;
    if (!((*list) != nullptr && (*list)->kvtarch == new_kvtarch))
      assertion_failed("kvtarch_find_by_info", "(*list) != NULL && (*list)->kvtarch == new_kvtarch");
    kvtarch_list *node = *list;
    *list = node->next;
    node->next = rego->arches;
    rego->arches = node;
    return new_kvtarch;
  }
  if (kvtarch_debug)
    fprintf_unfiltered(kvt_stdlog, "kvtarch_find_by_info: New architecture %s (%s) selected\n",
                       host_address_to_string(new_kvtarch),
                       new_kvtarch->oxl_arch_info->printable_name);
  kvtarch_list *node = static_cast<kvtarch_list *>(xzalloc(sizeof(kvtarch_list)));
  node->kvtarch = new_kvtarch;
  node->next = rego->arches;
  rego->arches = node;
  new_kvtarch->dump_tdep = rego->dump_tdep;
  verify_kvtarch(new_kvtarch);
  new_kvtarch->initialized_p = 1;
  if (kvtarch_debug)
    kvtarch_dump(new_kvtarch, kvt_stdlog);
  return new_kvtarch;
}

void deprecated_target_kvtarch_select_hack(kvtarch *new_kvtarch) {
  if (new_kvtarch == nullptr)
    assertion_failed("deprecated_target_kvtarch_select_hack", "new_kvtarch != NULL");
  if (!new_kvtarch->initialized_p)
    assertion_failed("deprecated_target_kvtarch_select_hack", "new_kvtarch->initialized_p");
  target_kvtarch = new_kvtarch;
  observer_notify_architecture_changed(target_kvtarch);
  registers_changed();
}

// ---- Commands ----

static void maintenance_print_architecture(char *args, int) {
  print_to_stdout_or_file(
      args, "maintenance print architecture",
      [](void *arch, ui_file *file) { kvtarch_dump(static_cast<kvtarch *>(arch), file); },
      get_current_arch());
}

static void show_kvtarch_debug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Architecture debugging is %s.\n"), value);
}

void _initialize_kvtarch(void) {
  add_setshow_zinteger_cmd("arch", class_maintenance, &kvtarch_debug,
                           _("Set architecture debugging."), _("Show architecture debugging."),
                           _("When non-zero, architecture debugging is enabled."), nullptr,
                           show_kvtarch_debug, &setdebuglist, &showdebuglist);
  add_cmd("architecture", class_maintenance, maintenance_print_architecture,
          _("Print the internal architecture configuration.\nTakes an optional file parameter."),
          &maintenanceprintlist);
}
