// INTERIM: see interim.h.
#include "kvt/arm/interim.h"

#include <unordered_map>

#include "kvt/symtab/objfiles.h"

#define KVT_INTERIM __attribute__((weak))

KVT_INTERIM CORE_ADDR skip_prologue_using_sal(kvtarch *, CORE_ADDR) { return 0; }

const char *arm_interim_symtab_producer(CORE_ADDR, int *have_symtab) {
  *have_symtab = 0;
  return nullptr;
}

namespace {

// An object file freed and another made at the same address must not find
// the first one's record: the pool and the open file identify it too.
struct objfile_slot {
  objalloc *pool;
  oxl *obfd;
  void *data;
  void (*free_fn)(objfile *, void *);
};

std::unordered_map<objfile *, objfile_slot> &slots() {
  // Never destroyed: the records it holds live until their object files go.
  static auto *table = new std::unordered_map<objfile *, objfile_slot>;
  return *table;
}

} // namespace

void *arm_interim_objfile_data(objfile *objfile) {
  auto it = slots().find(objfile);
  if (it == slots().end())
    return nullptr;
  if (it->second.pool != objfile->objfile_obstack || it->second.obfd != objfile->obfd) {
    it->second.free_fn(nullptr, it->second.data);
    slots().erase(it);
    return nullptr;
  }
  return it->second.data;
}

void arm_interim_set_objfile_data(objfile *objfile, void *data,
                                  void (*free_fn)(struct objfile *, void *)) {
  arm_interim_objfile_data(objfile);
  slots()[objfile] = objfile_slot{objfile->objfile_obstack, objfile->obfd, data, free_fn};
}

KVT_INTERIM void insert_single_step_breakpoint(kvtarch *arch, address_space *, CORE_ADDR next_pc) {
  error(_("Could not insert single-step breakpoint at %s"),
        paddress(kvtarch_addr_bit(arch), next_pc));
}

KVT_INTERIM void dwarf2_append_unwinders(kvtarch *) {}
