// Object-file records: life cycle, list order, separate debug files, the
// library handle's reference count and the sorted section map of a program
// space.
#include "kvt/symtab/objfiles.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/complaints.h"
#include "kvt/observer.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/bcache.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symtab.h"
#include "kvt/load/overlay.h"
#include "kvt/source/source.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/symfile.h"
#include "kvt/format.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/expression.h"
#include "kvt/target/exec.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"
#include "oxl/oxl.h"


objfile *current_objfile;

CORE_ADDR obj_section_addr(const obj_section *s) {
  const oxl_section *sect = s->the_oxl_section;
  return static_cast<CORE_ADDR>(sect->vma + s->objfile->section_offsets[sect->index]);
}

CORE_ADDR obj_section_endaddr(const obj_section *s) {
  return obj_section_addr(s) + static_cast<CORE_ADDR>(s->the_oxl_section->size);
}

// Keys in registration order; they live as long as the program.
struct objfile_data {
  unsigned index;
  objfile_data_cleanup save;
  objfile_data_cleanup free;
};

namespace {

struct objfile_pspace_info {
  int objfiles_changed_p = 0;
  std::vector<obj_section *> sections;
  // The section found last: listings and unwinders ask about many
  // addresses of one section in a row.
  obj_section *last = nullptr;
};

const program_space_key *objfiles_pspace_data;

void objfiles_pspace_data_cleanup(program_space *, void *arg) {
  delete static_cast<objfile_pspace_info *>(arg);
}

objfile_pspace_info *get_objfile_pspace_data(program_space *pspace) {
  auto *info = static_cast<objfile_pspace_info *>(program_space_data(pspace, objfiles_pspace_data));
  if (info == nullptr) {
    info = new objfile_pspace_info;
    set_program_space_data(pspace, objfiles_pspace_data, info);
  }
  return info;
}

void build_objfile_section_table(objfile *objfile) {
  std::vector<obj_section> sections;
  for (oxl_section *asect = objfile->obfd->sections; asect != nullptr; asect = asect->next) {
    if ((asect->flags & SEC_ALLOC) == 0 || asect->size == 0)
      continue;
    sections.push_back(obj_section{asect, objfile, 0});
  }
  objfile->sections = static_cast<obj_section *>(
      objfile_pool_alloc(objfile, sizeof(obj_section) * (sections.empty() ? 1 : sections.size())));
  std::copy(sections.begin(), sections.end(), objfile->sections);
  objfile->sections_end = objfile->sections + sections.size();
}

// Sections default to their file addresses until a reader's offsets say
// otherwise.
void init_default_offsets(objfile *objfile) {
  int n = objfile->obfd != nullptr ? static_cast<int>(objfile->obfd->section_count) : 0;
  objfile->num_sections = n;
  objfile->section_offsets = static_cast<CORE_ADDR *>(
      objfile_pool_alloc(objfile, sizeof(CORE_ADDR) * (n > 0 ? n : 1)));
  memset(objfile->section_offsets, 0, sizeof(CORE_ADDR) * (n > 0 ? n : 1));
}

std::vector<const struct objfile_data *> &objfile_data_registry() {
  // Never destroyed: the keys outlive every object file.
  static auto *registry = new std::vector<const struct objfile_data *>;
  return *registry;
}

void objfile_alloc_data(objfile *objfile) {
  kvt_assert(objfile->data == NULL);
  objfile->num_data = static_cast<unsigned>(objfile_data_registry().size());
  objfile->data = static_cast<void **>(xcalloc(objfile->num_data != 0 ? objfile->num_data : 1,
                                               sizeof(void *)));
}

void objfile_free_data(objfile *objfile) {
  kvt_assert(objfile->data != NULL);
  clear_objfile_data(objfile);
  xfree(objfile->data);
  objfile->data = nullptr;
}

} // namespace

const struct objfile_data *register_objfile_data_with_cleanup(objfile_data_cleanup save,
                                                              objfile_data_cleanup free) {
  std::vector<const struct objfile_data *> &registry = objfile_data_registry();
  auto *key = new (struct objfile_data){static_cast<unsigned>(registry.size()), save, free};
  registry.push_back(key);
  return key;
}

const struct objfile_data *register_objfile_data(void) {
  return register_objfile_data_with_cleanup(nullptr, nullptr);
}

void *objfile_data(objfile *objfile, const struct objfile_data *data) {
  kvt_assert(data->index < objfile->num_data);
  return objfile->data[data->index];
}

void set_objfile_data(objfile *objfile, const struct objfile_data *data, void *value) {
  kvt_assert(data->index < objfile->num_data);
  objfile->data[data->index] = value;
}

// All saves before any free: a save may still look at another key's datum.
void clear_objfile_data(objfile *objfile) {
  const std::vector<const struct objfile_data *> &registry = objfile_data_registry();
  kvt_assert(objfile->num_data <= registry.size());
  for (unsigned i = 0; i < objfile->num_data; i++)
    if (objfile->data[i] != nullptr && registry[i]->save != nullptr)
      registry[i]->save(objfile, objfile->data[i]);
  for (unsigned i = 0; i < objfile->num_data; i++)
    if (objfile->data[i] != nullptr && registry[i]->free != nullptr)
      registry[i]->free(objfile, objfile->data[i]);
  std::fill(objfile->data, objfile->data + objfile->num_data, nullptr);
}

void objfiles_changed(void) { get_objfile_pspace_data(current_program_space)->objfiles_changed_p = 1; }

objfile *allocate_objfile(oxl *abfd, int flags) {
  objfile *objfile = static_cast<struct objfile *>(xcalloc(1, sizeof(struct objfile)));
  objfile->objfile_obstack = objalloc_create();
  if (objfile->objfile_obstack == nullptr)
    xmalloc_failed(OBJALLOC_CHUNK_SIZE);
  objfile->psymbol_cache = psymbol_bcache_init();
  objfile->macro_cache = bcache_xmalloc(nullptr, nullptr);
  objfile->filename_cache = bcache_xmalloc(nullptr, nullptr);
  terminate_minimal_symbol_table(objfile);
  objfile_alloc_data(objfile);
  objfile->obfd = kvt_oxl_ref(abfd);
  if (abfd != nullptr) {
    objfile->arch = kvtarch_from_oxl(abfd);
    objfile->name = xstrdup(abfd->filename);
    objfile->mtime = oxl_get_mtime(abfd);
    init_default_offsets(objfile);
    build_objfile_section_table(objfile);
  } else {
    objfile->name = xstrdup("<<anonymous objfile>>");
  }
  objfile->pspace = current_program_space;
  objfile->sect_index_text = -1;
  objfile->sect_index_data = -1;
  objfile->sect_index_bss = -1;
  objfile->sect_index_rodata = -1;
  objfile->next = nullptr;
  if (current_program_space->objfiles == nullptr)
    current_program_space->objfiles = objfile;
  else {
    struct objfile *last = current_program_space->objfiles;
    while (last->next != nullptr)
      last = last->next;
    last->next = objfile;
  }
  objfile->flags |= static_cast<unsigned short>(flags);
  get_objfile_pspace_data(objfile->pspace)->objfiles_changed_p = 1;
  return objfile;
}

kvtarch *get_objfile_arch(objfile *objfile) { return objfile->arch; }

void init_entry_point_info(objfile *objfile) {
  oxl *abfd = objfile->obfd;
  if ((abfd->flags & EXECUTABLE) != 0) {
    objfile->ei.entry_point = static_cast<CORE_ADDR>(abfd->start_address);
    objfile->ei.entry_point_p = 1;
  } else if ((abfd->flags & DYNAMIC) != 0 && abfd->start_address != 0) {
    objfile->ei.entry_point = static_cast<CORE_ADDR>(abfd->start_address);
    objfile->ei.entry_point_p = 1;
  } else {
    objfile->ei.entry_point_p = 0;
  }
}

int entry_point_address_query(CORE_ADDR *entry_p) {
  objfile *main = current_program_space->symfile_object_file;
  if (main == nullptr || !main->ei.entry_point_p)
    return 0;
  kvtarch *arch = get_objfile_arch(main);
  CORE_ADDR entry = main->ei.entry_point;
  entry = kvtarch_convert_from_func_ptr_addr(arch, entry, &current_target);
  entry = kvtarch_addr_bits_remove(arch, entry);
  *entry_p = entry;
  return 1;
}

CORE_ADDR entry_point_address(void) {
  CORE_ADDR retval;
  if (!entry_point_address_query(&retval))
    error(_("Entry point address is not known."));
  return retval;
}

void unlink_objfile(objfile *objfile) {
  for (struct objfile **objpp = &objfile->pspace->objfiles; *objpp != nullptr;
       objpp = &(*objpp)->next)
    if (*objpp == objfile) {
      *objpp = objfile->next;
      objfile->next = nullptr;
      return;
    }
  internal_error(__FILE__, __LINE__, _("unlink_objfile: objfile already unlinked"));
}

void put_objfile_before(objfile *objfile, struct objfile *before_this) {
  unlink_objfile(objfile);
  for (struct objfile **objp = &objfile->pspace->objfiles; *objp != nullptr; objp = &(*objp)->next)
    if (*objp == before_this) {
      objfile->next = *objp;
      *objp = objfile;
      return;
    }
  internal_error(__FILE__, __LINE__, _("put_objfile_before: before objfile not in list"));
}

void add_separate_debug_objfile(objfile *objfile, struct objfile *parent) {
  kvt_assert(objfile && parent);
  kvt_assert(objfile->separate_debug_objfile_backlink == NULL);
  kvt_assert(objfile->separate_debug_objfile_link == NULL);
  objfile->separate_debug_objfile_backlink = parent;
  objfile->separate_debug_objfile_link = parent->separate_debug_objfile;
  parent->separate_debug_objfile = objfile;
  put_objfile_before(objfile, parent);
}

objfile *objfile_separate_debug_iterate(const objfile *parent, const objfile *objfile) {
  struct objfile *res = objfile->separate_debug_objfile;
  if (res != nullptr)
    return res;
  if (objfile == parent)
    return nullptr;
  res = objfile->separate_debug_objfile_link;
  if (res != nullptr)
    return res;
  for (res = objfile->separate_debug_objfile_backlink; res != parent;
       res = res->separate_debug_objfile_backlink) {
    kvt_assert(res != NULL);
    if (res->separate_debug_objfile_link != nullptr)
      return res->separate_debug_objfile_link;
  }
  return nullptr;
}

// What an object file read from its file, apart from the record itself.
static void free_objfile_storage(objfile *objfile) {
  xfree(objfile->global_psymbols.list);
  xfree(objfile->static_psymbols.list);
  bcache_xfree(objfile->psymbol_cache);
  bcache_xfree(objfile->macro_cache);
  bcache_xfree(objfile->filename_cache);
  free_symbol_name_table(objfile->demangled_names_hash);
  objalloc_free(objfile->objfile_obstack);
}

static void free_objfile_separate_debug(objfile *objfile) {
  struct objfile *child = objfile->separate_debug_objfile;
  while (child != nullptr) {
    struct objfile *next_child = child->separate_debug_objfile_link;
    free_objfile(child);
    child = next_child;
  }
}

// Everything outside the record that may point into its pool lets go
// before the pool does: cached answers and parser scopes, the source
// position, the breakpoints' sections and expressions, and the frames,
// whose caches and inline states name the file's blocks and symbols.
static void forget_users_of_objfile(objfile *objfile) {
  breakpoint_free_objfile(objfile);
  overlay_forget_objfile(objfile);
  clear_pc_function_cache();
  innermost_block = nullptr;
  expression_context_block = nullptr;
  forget_source_of_objfile(objfile);
  clear_inline_frame_state(minus_one_ptid);
  reinit_frame_cache();
}

static unsigned long storage_frees;

unsigned long objfile_storage_frees(void) { return storage_frees; }

void free_objfile(objfile *objfile) {
  storage_frees++;
  free_objfile_separate_debug(objfile);
  forget_users_of_objfile(objfile);
  if (objfile->separate_debug_objfile_backlink != nullptr) {
    struct objfile *child = objfile->separate_debug_objfile_backlink->separate_debug_objfile;
    if (child == objfile)
      objfile->separate_debug_objfile_backlink->separate_debug_objfile =
          objfile->separate_debug_objfile_link;
    else {
      while (child != nullptr && child->separate_debug_objfile_link != objfile)
        child = child->separate_debug_objfile_link;
      kvt_assert(child);
      child->separate_debug_objfile_link = objfile->separate_debug_objfile_link;
    }
  }
  // Values in the history and convenience variables keep copies of this
  // file's types before they go with its pool.
  preserve_values(objfile);
  if (objfile->sf != nullptr)
    (*objfile->sf->sym_finish)(objfile);
  objfile_free_data(objfile);
  kvt_oxl_unref(objfile->obfd);
  unlink_objfile(objfile);
  if (objfile == objfile->pspace->symfile_object_file)
    objfile->pspace->symfile_object_file = nullptr;
  xfree(objfile->name);
  free_objfile_storage(objfile);
  get_objfile_pspace_data(objfile->pspace)->objfiles_changed_p = 1;
  xfree(objfile);
}

void objfile_start_reread(objfile *objfile, oxl *abfd) {
  storage_frees++;
  int num_offsets = objfile->num_sections;
  std::vector<CORE_ADDR> offsets(objfile->section_offsets, objfile->section_offsets + num_offsets);
  preserve_values(objfile);
  if (objfile->sf != nullptr)
    (*objfile->sf->sym_finish)(objfile);
  clear_objfile_data(objfile);
  // The reader finds them again.
  free_objfile_separate_debug(objfile);
  forget_users_of_objfile(objfile);
  // A shared-library record may still hold the old handle.
  kvt_oxl_unref(objfile->obfd);
  objfile->obfd = nullptr;

  free_objfile_storage(objfile);
  memset(&objfile->global_psymbols, 0, sizeof objfile->global_psymbols);
  memset(&objfile->static_psymbols, 0, sizeof objfile->static_psymbols);
  objfile->psymbol_cache = psymbol_bcache_init();
  objfile->macro_cache = bcache_xmalloc(nullptr, nullptr);
  objfile->filename_cache = bcache_xmalloc(nullptr, nullptr);
  objfile->demangled_names_hash = nullptr;
  objfile->sections = nullptr;
  objfile->sections_end = nullptr;
  objfile->symtabs = nullptr;
  objfile->psymtabs = nullptr;
  objfile->psymtabs_addrmap = nullptr;
  objfile->free_psymtabs = nullptr;
  objfile->cp_namespace_symtab = nullptr;
  objfile->msymbols = nullptr;
  objfile->minimal_symbol_count = 0;
  objfile->deprecated_sym_private = nullptr;
  memset(objfile->msymbol_hash, 0, sizeof objfile->msymbol_hash);
  memset(objfile->msymbol_demangled_hash, 0, sizeof objfile->msymbol_demangled_hash);
  memset(&objfile->stats, 0, sizeof objfile->stats);

  objfile->objfile_obstack = objalloc_create();
  if (objfile->objfile_obstack == nullptr)
    xmalloc_failed(OBJALLOC_CHUNK_SIZE);
  objfile->obfd = abfd;
  objfile->arch = kvtarch_from_oxl(abfd);
  build_objfile_section_table(objfile);
  terminate_minimal_symbol_table(objfile);
  // The old offsets, as many as the new file has room for.
  init_default_offsets(objfile);
  std::copy(offsets.begin(), offsets.begin() + std::min(num_offsets, objfile->num_sections),
            objfile->section_offsets);
  get_objfile_pspace_data(objfile->pspace)->objfiles_changed_p = 1;
}

static void do_free_objfile_cleanup(void *obj) { free_objfile(static_cast<objfile *>(obj)); }

cleanup *make_cleanup_free_objfile(objfile *obj) { return make_cleanup(do_free_objfile_cleanup, obj); }

void free_all_objfiles(void) {
  objfile *objfile, *temp;
  ALL_OBJFILES_SAFE(objfile, temp)
  free_objfile(objfile);
  clear_symtab_users(0);
}

void objfile_purge_solibs(void) {
  objfile *objf, *temp;
  ALL_OBJFILES_SAFE(objf, temp)
  if ((objf->flags & OBJF_SHARED) != 0 && (objf->flags & OBJF_USERLOADED) == 0)
    free_objfile(objf);
}

int objfile_has_partial_symbols(objfile *objfile) {
  if (objfile->sf == nullptr)
    return 0;
  return objfile->sf->qf->has_symbols(objfile);
}

int objfile_has_full_symbols(objfile *objfile) { return objfile->symtabs != nullptr; }

int objfile_has_symbols(objfile *objfile) {
  for (struct objfile *o = objfile; o != nullptr; o = objfile_separate_debug_iterate(objfile, o))
    if (objfile_has_partial_symbols(o) || objfile_has_full_symbols(o))
      return 1;
  return 0;
}

int have_partial_symbols(void) {
  objfile *ofp;
  ALL_OBJFILES(ofp)
  if (objfile_has_partial_symbols(ofp))
    return 1;
  return 0;
}

int have_full_symbols(void) {
  objfile *ofp;
  ALL_OBJFILES(ofp)
  if (objfile_has_full_symbols(ofp))
    return 1;
  return 0;
}

int have_minimal_symbols(void) {
  objfile *ofp;
  ALL_OBJFILES(ofp)
  if (ofp->minimal_symbol_count > 0)
    return 1;
  return 0;
}

// The counter lives in the handle's user-data word.
oxl *kvt_oxl_ref(oxl *abfd) {
  if (abfd == nullptr)
    return nullptr;
  int *p_refcount = static_cast<int *>(abfd->user_data);
  if (p_refcount != nullptr) {
    *p_refcount += 1;
    return abfd;
  }
  p_refcount = static_cast<int *>(xmalloc(sizeof(int)));
  *p_refcount = 1;
  abfd->user_data = p_refcount;
  return abfd;
}

int kvt_oxl_close_or_warn(oxl *abfd) {
  char *name = const_cast<char *>(abfd->filename);
  int ret = oxl_close(abfd);
  if (!ret)
    warning(_("cannot close \"%s\": %s"), name, oxl_errmsg(oxl_get_error()));
  return ret;
}

void kvt_oxl_unref(oxl *abfd) {
  if (abfd == nullptr)
    return;
  int *p_refcount = static_cast<int *>(abfd->user_data);
  kvt_assert(*p_refcount == 1 || *p_refcount == 2);
  *p_refcount -= 1;
  if (*p_refcount > 0)
    return;
  xfree(p_refcount);
  abfd->user_data = nullptr;
  char *name = const_cast<char *>(abfd->filename);
  kvt_oxl_close_or_warn(abfd);
  xfree(name);
}

// Sections of two files at one address sort by list order, of one file by
// table order, so the overlap filter drops the later one.
static bool sort_before(const obj_section *a, const obj_section *b) {
  CORE_ADDR a_addr = obj_section_addr(a), b_addr = obj_section_addr(b);
  if (a_addr != b_addr)
    return a_addr < b_addr;
  const objfile *oa = a->objfile, *ob = b->objfile;
  if (oa->separate_debug_objfile == ob || ob->separate_debug_objfile == oa)
    return false;
  if (oa == ob)
    return a < b;
  for (const objfile *o = current_program_space->objfiles; o != nullptr; o = o->next) {
    if (o == oa)
      return true;
    if (o == ob)
      return false;
  }
  internal_error(__FILE__, __LINE__, _("objfile not found"));
}

static void update_section_map(program_space *pspace, objfile_pspace_info *info) {
  kvt_assert(info->objfiles_changed_p != 0);
  std::vector<obj_section *> map;
  for (objfile *objfile = pspace->objfiles; objfile != nullptr; objfile = objfile->next) {
    obj_section *s;
    ALL_OBJFILE_OSECTIONS(objfile, s) {
      const oxl_section *sect = s->the_oxl_section;
      // A load address apart from the run address is an overlay only while
      // overlay debugging is on; else ROM-style data would lose its section.
      if (overlay_debugging != ovly_off && sect->lma != 0 && sect->lma != sect->vma &&
          (objfile->obfd->flags & IN_MEMORY) == 0)
        continue;
      if ((sect->flags & SEC_THREAD_LOCAL) != 0)
        continue;
      map.push_back(s);
    }
  }
  std::stable_sort(map.begin(), map.end(), sort_before);
  // A main file and its debug file at one address: keep the main file's.
  std::vector<obj_section *> kept;
  for (size_t i = 0; i < map.size(); i++) {
    if (i + 1 < map.size() && obj_section_addr(map[i]) == obj_section_addr(map[i + 1])) {
      objfile *a = map[i]->objfile, *b = map[i + 1]->objfile;
      if (a->separate_debug_objfile == b || b->separate_debug_objfile == a) {
        kept.push_back(a->separate_debug_objfile == b ? map[i] : map[i + 1]);
        i++;
        continue;
      }
    }
    kept.push_back(map[i]);
  }
  std::vector<obj_section *> result;
  for (size_t i = 0; i < kept.size();) {
    obj_section *sect1 = kept[i];
    result.push_back(sect1);
    CORE_ADDR sect1_end = obj_section_endaddr(sect1);
    size_t k = i + 1;
    for (; k < kept.size() && obj_section_addr(kept[k]) < sect1_end; k++) {
      obj_section *sect2 = kept[k];
      kvtarch *arch = get_objfile_arch(sect1->objfile);
      complaint(&symfile_complaints,
                _("unexpected overlap between:\n (A) section `%s' from `%s' [%s, %s)\n (B) "
                  "section `%s' from `%s' [%s, %s).\nWill ignore section B"),
                sect1->the_oxl_section->name, sect1->objfile->name,
                paddress(kvtarch_addr_bit(arch), obj_section_addr(sect1)), paddress(kvtarch_addr_bit(arch), sect1_end),
                sect2->the_oxl_section->name, sect2->objfile->name,
                paddress(kvtarch_addr_bit(arch), obj_section_addr(sect2)), paddress(kvtarch_addr_bit(arch), obj_section_endaddr(sect2)));
    }
    i = k;
  }
  info->sections = std::move(result);
  info->last = nullptr;
  info->objfiles_changed_p = 0;
}

obj_section *find_pc_section(CORE_ADDR pc) {
  objfile_pspace_info *info = get_objfile_pspace_data(current_program_space);
  if (info->objfiles_changed_p != 0)
    update_section_map(current_program_space, info);
  // The map's sections do not overlap, so one that holds pc is the answer.
  if (info->last != nullptr && obj_section_addr(info->last) <= pc &&
      pc < obj_section_endaddr(info->last))
    return info->last;
  auto it = std::upper_bound(info->sections.begin(), info->sections.end(), pc,
                             [](CORE_ADDR a, const obj_section *s) { return a < obj_section_addr(s); });
  if (it == info->sections.begin())
    return nullptr;
  obj_section *s = *(it - 1);
  if (pc < obj_section_endaddr(s))
    return info->last = s;
  return nullptr;
}

int in_plt_section(CORE_ADDR pc, const char *) {
  obj_section *s = find_pc_section(pc);
  return s != nullptr && s->the_oxl_section->name != nullptr &&
         strcmp(s->the_oxl_section->name, ".plt") == 0;
}

const char *symfile_objfile_name(void) {
  objfile *main = current_program_space->symfile_object_file;
  return main != nullptr ? main->name : nullptr;
}

const char *program_space_symfile_name(program_space *pspace) {
  return pspace->symfile_object_file != nullptr ? pspace->symfile_object_file->name : nullptr;
}

// ------------------------------------------------------------ relocation

// Moves OBJFILE's own symbols to NEW_OFFSETS; true when any offset changed.
static bool objfile_relocate1(objfile *objfile, const CORE_ADDR *new_offsets) {
  std::vector<CORE_ADDR> delta(objfile->num_sections);
  bool something_changed = false;
  for (int i = 0; i < objfile->num_sections; i++) {
    delta[i] = new_offsets[i] - objfile->section_offsets[i];
    if (delta[i] != 0)
      something_changed = true;
  }
  if (!something_changed)
    return false;

  // The section a block, line or symbol moves with must be known.
  auto section_delta = [&](int index) -> CORE_ADDR {
    if (index < 0 || index >= objfile->num_sections)
      internal_error(__FILE__, __LINE__, _("Section index is uninitialized"));
    return delta[index];
  };

  for (symtab *s = objfile->symtabs; s != nullptr; s = s->next) {
    if (s->linetable != nullptr && s->linetable->nitems > 0) {
      CORE_ADDR d = section_delta(s->block_line_section);
      for (int i = 0; i < s->linetable->nitems; i++)
        s->linetable->item[i].pc += d;
    }
    // Blocks are shared by a unit's files: only the main one moves them.
    if (!s->primary || s->blockvector == nullptr)
      continue;
    blockvector *bv = s->blockvector;
    CORE_ADDR d = section_delta(s->block_line_section);
    if (BLOCKVECTOR_MAP(bv) != nullptr)
      addrmap_relocate(BLOCKVECTOR_MAP(bv), d);
    for (int i = 0; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
      block *b = BLOCKVECTOR_BLOCK(bv, i);
      BLOCK_START(b) += d;
      BLOCK_END(b) += d;
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(b, iter, sym) {
        fixup_symbol_section(sym, objfile);
        if ((SYMBOL_CLASS(sym) == LOC_LABEL || SYMBOL_CLASS(sym) == LOC_STATIC) &&
            SYMBOL_SECTION(sym) >= 0)
          SYMBOL_VALUE_ADDRESS(sym) += delta[SYMBOL_SECTION(sym)];
      }
    }
  }

  if (objfile->psymtabs_addrmap != nullptr) {
    if (objfile->sect_index_text < 0)
      internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
    addrmap_relocate(objfile->psymtabs_addrmap, delta[objfile->sect_index_text]);
  }
  if (objfile->sf != nullptr && objfile->sf->qf != nullptr && objfile->sf->qf->relocate != nullptr)
    objfile->sf->qf->relocate(objfile, const_cast<CORE_ADDR *>(new_offsets), delta.data());

  minimal_symbol *msym;
  ALL_OBJFILE_MSYMBOLS(objfile, msym)
  if (SYMBOL_SECTION(msym) >= 0 && SYMBOL_SECTION(msym) < objfile->num_sections)
    SYMBOL_VALUE_ADDRESS(msym) += delta[SYMBOL_SECTION(msym)];
  msymbols_sort(objfile);

  // The entry point moves with the section holding it, found at the old
  // offsets.
  if (objfile->ei.entry_point_p) {
    obj_section *s = find_pc_section(objfile->ei.entry_point);
    if (s != nullptr && s->objfile == objfile)
      objfile->ei.entry_point += delta[s->the_oxl_section->index];
    else if (objfile->sect_index_text >= 0)
      objfile->ei.entry_point += delta[objfile->sect_index_text];
  }

  for (int i = 0; i < objfile->num_sections; i++)
    objfile->section_offsets[i] = new_offsets[i];
  get_objfile_pspace_data(objfile->pspace)->objfiles_changed_p = 1;

  // The executable's section table follows, so memory reads from the file
  // find the moved sections.
  std::vector<section_move> moves;
  obj_section *s;
  ALL_OBJFILE_OSECTIONS(objfile, s) {
    moves.push_back({static_cast<int>(s->the_oxl_section->index), obj_section_addr(s)});
  }
  exec_set_section_addresses(objfile->obfd->filename, moves);
  return true;
}

void objfile_relocate(objfile *objfile, const CORE_ADDR *new_offsets) {
  bool changed = objfile_relocate1(objfile, new_offsets);

  for (struct objfile *debug_objfile = objfile->separate_debug_objfile; debug_objfile != nullptr;
       debug_objfile = objfile_separate_debug_iterate(objfile, debug_objfile)) {
    // The debug file's sections go where the parent's same-named ones now are.
    std::unique_ptr<section_addr_info, void (*)(section_addr_info *)> objfile_addrs(
        build_section_addr_info_from_objfile(objfile), free_section_addr_info);
    addr_info_make_relative(objfile_addrs.get(), debug_objfile->obfd);
    if (debug_objfile->num_sections != static_cast<int>(debug_objfile->obfd->section_count))
      internal_error(__FILE__, __LINE__,
                     _("debug_objfile->num_sections == oxl_count_sections (debug_objfile->obfd)"));
    std::vector<CORE_ADDR> new_debug_offsets(debug_objfile->num_sections);
    relative_addr_info_to_section_offsets(new_debug_offsets.data(), debug_objfile->num_sections,
                                          objfile_addrs.get());
    if (objfile_relocate1(debug_objfile, new_debug_offsets.data()))
      changed = true;
  }

  if (changed)
    breakpoint_re_set();
}

void _initialize_objfiles(void) {
  objfiles_pspace_data = register_program_space_data_with_cleanup(objfiles_pspace_data_cleanup);
}
