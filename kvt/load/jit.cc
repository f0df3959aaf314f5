// The JIT registration interface: images read straight from target memory
// through an I/O vector of the object-file library, one object file each,
// named "<in-memory>".
#include "kvt/load/jit.h"

#include <sys/stat.h>

#include <set>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/defs.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/observer.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

static const char jit_break_name[] = "__jit_debug_register_code";
static const char jit_descriptor_name[] = "__jit_debug_descriptor";

// Target address of the descriptor, 0 when unknown.
static CORE_ADDR jit_descriptor_addr;
// Set while an image is being loaded: the breakpoint re-set that loading
// causes must not start over.
static int registering_code;
// A JIT object file's code-entry address (a heap copy); other object files
// carry none.
static const struct objfile_data *jit_objfile_data;

struct jit_descriptor {
  unsigned version;
  unsigned action_flag;
  CORE_ADDR relevant_entry;
  CORE_ADDR first_entry;
};

struct jit_code_entry {
  CORE_ADDR next_entry;
  CORE_ADDR prev_entry;
  CORE_ADDR symfile_addr;
  ULONGEST symfile_size;
};

static int ptr_size(kvtarch *arch) { return kvtarch_ptr_bit(arch) / TARGET_CHAR_BIT; }

static void jit_read_descriptor(kvtarch *arch, jit_descriptor *descriptor) {
  int ptr = ptr_size(arch);
  int order = kvtarch_byte_order(arch);
  std::vector<kvt_byte> buf(8 + 2 * ptr);
  if (target_read_memory(jit_descriptor_addr, buf.data(), static_cast<int>(buf.size())) != 0)
    error(_("Unable to read JIT descriptor from remote memory!"));
  descriptor->version = static_cast<unsigned>(extract_unsigned_integer(&buf[0], 4, order));
  descriptor->action_flag = static_cast<unsigned>(extract_unsigned_integer(&buf[4], 4, order));
  descriptor->relevant_entry = extract_unsigned_integer(&buf[8], ptr, order);
  descriptor->first_entry = extract_unsigned_integer(&buf[8 + ptr], ptr, order);
}

static void jit_read_code_entry(kvtarch *arch, CORE_ADDR code_addr, jit_code_entry *entry) {
  int ptr = ptr_size(arch);
  int order = kvtarch_byte_order(arch);
  std::vector<kvt_byte> buf(3 * ptr + 8);
  if (target_read_memory(code_addr, buf.data(), static_cast<int>(buf.size())) != 0)
    error(_("Unable to read JIT code entry from remote memory!"));
  entry->next_entry = extract_unsigned_integer(&buf[0], ptr, order);
  entry->prev_entry = extract_unsigned_integer(&buf[ptr], ptr, order);
  entry->symfile_addr = extract_unsigned_integer(&buf[2 * ptr], ptr, order);
  entry->symfile_size = extract_unsigned_integer(&buf[3 * ptr], 8, order);
}

// ---- Images in target memory ----

struct target_buffer {
  CORE_ADDR base;
  ULONGEST size;
};

static void *mem_oxl_iovec_open(oxl *, void *open_closure) { return open_closure; }

static int mem_oxl_iovec_close(oxl *, void *stream) {
  xfree(stream);
  return 1;
}

static file_ptr mem_oxl_iovec_pread(oxl *, void *stream, void *buf, file_ptr nbytes,
                                     file_ptr offset) {
  target_buffer *buffer = static_cast<target_buffer *>(stream);
  // Reads stop at the image's end; one at or past it reads nothing.
  if (offset < 0 || nbytes <= 0 || static_cast<ULONGEST>(offset) >= buffer->size)
    return 0;
  ULONGEST left = buffer->size - static_cast<ULONGEST>(offset);
  if (static_cast<ULONGEST>(nbytes) > left)
    nbytes = static_cast<file_ptr>(left);
  if (target_read_memory(buffer->base + static_cast<CORE_ADDR>(offset),
                         static_cast<kvt_byte *>(buf), static_cast<int>(nbytes)) != 0)
    return -1;
  return nbytes;
}

static int mem_oxl_iovec_stat(oxl *, void *stream, struct stat *sb) {
  sb->st_size = static_cast<off_t>(static_cast<target_buffer *>(stream)->size);
  return 0;
}

static oxl *oxl_open_from_target_memory(CORE_ADDR addr, ULONGEST size, const char *target) {
  target_buffer *buffer = static_cast<target_buffer *>(xmalloc(sizeof(target_buffer)));
  buffer->base = addr;
  // The size's low 32 bits, as the closure keeps it.
  buffer->size = size & 0xffffffffu;
  return oxl_openr_iovec(xstrdup("<in-memory>"), target, mem_oxl_iovec_open, buffer,
                         mem_oxl_iovec_pread, mem_oxl_iovec_close, mem_oxl_iovec_stat);
}

// ---- JIT object files ----

static objfile *jit_find_objf_with_entry_addr(CORE_ADDR entry_addr) {
  objfile *objf;
  ALL_OBJFILES(objf) {
    CORE_ADDR *addr = static_cast<CORE_ADDR *>(objfile_data(objf, jit_objfile_data));
    if (addr != nullptr && *addr == entry_addr)
      return objf;
  }
  return nullptr;
}

// Generated code comes in small images; a larger size read from the
// program's memory would have the object-file reader fetch gigabytes of
// it, so such an entry is passed over like any image that is no object
// file.
static const ULONGEST jit_image_size_limit = 16u << 20;

static void jit_register_code(kvtarch *arch, CORE_ADDR entry_addr, const jit_code_entry *entry) {
  if ((entry->symfile_size & 0xffffffffu) > jit_image_size_limit) {
    printf_unfiltered(_("JITed symbol file is not an object file, ignoring it.\n"));
    return;
  }
  oxl *nbfd = oxl_open_from_target_memory(entry->symfile_addr, entry->symfile_size, nullptr);
  if (nbfd == nullptr)
    error(_("\"%s\": %s"), "<in-memory>", oxl_errmsg(oxl_get_error()));
  // This reference goes on every path; the object file takes its own, so
  // the handle closes with the object file, or here when none was made.
  kvt_oxl_ref(nbfd);
  if (!oxl_check_format(nbfd, oxl_object)) {
    printf_unfiltered(_("JITed symbol file is not an object file, ignoring it.\n"));
    kvt_oxl_unref(nbfd);
    return;
  }
  const oxl_arch_info *target_info = kvtarch_oxl_arch_info(arch);
  const oxl_arch_info *image_info = oxl_get_arch_info(nbfd);
  if (target_info != nullptr && image_info != nullptr &&
      target_info->compatible(target_info, image_info) != target_info)
    warning(_("JITed object file architecture %s is not compatible with target architecture %s."),
            image_info->printable_name, target_info->printable_name);

  section_addr_info *sai = build_section_addr_info_from_oxl(nbfd);
  objfile *objf = nullptr;
  registering_code = 1;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    objf = symbol_file_add_from_oxl(nbfd, 0, sai, OBJF_SHARED);
  });
  registering_code = 0;
  free_section_addr_info(sai);
  kvt_oxl_unref(nbfd);
  if (e.reason < 0)
    throw_exception(e);
  CORE_ADDR *entry_addr_ptr = static_cast<CORE_ADDR *>(xmalloc(sizeof(CORE_ADDR)));
  *entry_addr_ptr = entry_addr;
  set_objfile_data(objf, jit_objfile_data, entry_addr_ptr);
}

static void jit_objfile_data_free(objfile *, void *datum) { xfree(datum); }

// The event breakpoint at ADDR, in place of any earlier one, so repeated
// re-sets keep one.
static void place_jit_event_breakpoint(kvtarch *arch, CORE_ADDR addr) {
  breakpoint *b, *tmp;
  ALL_BREAKPOINTS_SAFE(b, tmp) {
    if (b->type == bp_jit_event && b->pspace == current_program_space)
      delete_breakpoint(b);
  }
  create_jit_event_breakpoint(arch, addr);
}

static void jit_inferior_init(kvtarch *arch) {
  if (registering_code)
    return;
  minimal_symbol *reg_symbol = lookup_minimal_symbol(jit_break_name, nullptr, nullptr);
  if (reg_symbol == nullptr)
    return;
  CORE_ADDR reg_addr = SYMBOL_VALUE_ADDRESS(reg_symbol);
  if (reg_addr == 0)
    return;
  minimal_symbol *desc_symbol =
      lookup_minimal_symbol(jit_descriptor_name, nullptr, nullptr);
  if (desc_symbol == nullptr)
    return;
  jit_descriptor_addr = SYMBOL_VALUE_ADDRESS(desc_symbol);
  if (jit_descriptor_addr == 0)
    return;

  jit_descriptor descriptor;
  jit_read_descriptor(arch, &descriptor);
  if (descriptor.version != 1)
    error(_("Unsupported JIT protocol version in descriptor!"));

  place_jit_event_breakpoint(arch, kvtarch_addr_bits_remove(arch, reg_addr));

  // The list lives in the program's memory: an entry seen before ends the
  // walk, so a cycle cannot hang it.
  std::set<CORE_ADDR> seen;
  for (CORE_ADDR cur = descriptor.first_entry; cur != 0 && seen.insert(cur).second;) {
    jit_code_entry entry;
    jit_read_code_entry(arch, cur, &entry);
    if (jit_find_objf_with_entry_addr(cur) == nullptr)
      jit_register_code(arch, cur, &entry);
    cur = entry.next_entry;
  }
}

void jit_inferior_created_hook(void) { jit_inferior_init(target_kvtarch); }

void jit_breakpoint_re_set(void) {
  if (!target_has_execution)
    return;
  jit_inferior_init(target_kvtarch);
}

static void jit_inferior_created_observer(target_ops *, int) { jit_inferior_created_hook(); }

// The program is gone: so are its images.
static void jit_inferior_exit_hook(inferior *) {
  jit_descriptor_addr = 0;
  objfile *objf, *tmp;
  ALL_OBJFILES_SAFE(objf, tmp) {
    if (objfile_data(objf, jit_objfile_data) != nullptr)
      free_objfile(objf);
  }
}

void jit_event_handler(kvtarch *arch) {
  if (jit_descriptor_addr == 0)
    return;
  jit_descriptor descriptor;
  jit_read_descriptor(arch, &descriptor);
  CORE_ADDR entry_addr = descriptor.relevant_entry;
  switch (descriptor.action_flag) {
  case 0:
    break;
  case 1: {
    jit_code_entry entry;
    jit_read_code_entry(arch, entry_addr, &entry);
    jit_register_code(arch, entry_addr, &entry);
    break;
  }
  case 2: {
    objfile *objf = jit_find_objf_with_entry_addr(entry_addr);
    if (objf == nullptr)
      printf_unfiltered(_("Unable to find JITed code entry at address: %s\n"),
                        paddress(kvtarch_addr_bit(arch), entry_addr));
    else
      free_objfile(objf);
    break;
  }
  default:
    error(_("Unknown action_flag value in JIT descriptor!"));
  }
}

void _initialize_jit(void) {
  observer_attach_inferior_created(jit_inferior_created_observer);
  observer_attach_inferior_exit(jit_inferior_exit_hook);
  jit_objfile_data = register_objfile_data_with_cleanup(nullptr, jit_objfile_data_free);
}
