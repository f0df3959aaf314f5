// The symbol reader of the ECOFF object flavour: the file's back end reads
// its symbolic information and the ECOFF reader builds the partial tables.
#include "kvt/defs.h"
#include "kvt/mdebug/mdebugread.h"
#include "kvt/stabs/stabs.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "oxl/ecoff.h"

namespace {

void mipscoff_new_init(objfile *) {
  stabsread_new_init();
  buildsym_new_init();
}

void mipscoff_symfile_init(objfile *) {}

// What the stabs of stabs-in-ECOFF files left behind.
void mipscoff_symfile_finish(objfile *objfile) {
  if (dbx_objfile_state(objfile) != nullptr)
    dbx_symfile_finish(objfile);
}

void mipscoff_symfile_read(objfile *objfile, int) {
  oxl *abfd = objfile->obfd;
  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  const ecoff_backend_data *backend = ecoff_backend(abfd);
  ecoff_file_data *data = ecoff_data(abfd);
  if (backend == nullptr || data == nullptr || backend->debug_swap.read_debug_info == nullptr ||
      !backend->debug_swap.read_debug_info(abfd, nullptr, &data->debug_info))
    error(_("Error reading symbol table: %s"), oxl_errmsg(oxl_get_error()));
  mdebug_build_psymtabs(objfile, &backend->debug_swap, &data->debug_info);
  install_minimal_symbols(objfile);
  do_cleanups(back_to);
}

} // namespace

const sym_fns ecoff_sym_fns = {
    oxl_target_ecoff_flavour, mipscoff_new_init, mipscoff_symfile_init, mipscoff_symfile_read,
    mipscoff_symfile_finish, default_symfile_offsets, default_symfile_segments, nullptr,
    default_symfile_relocate, &psym_functions,
};

void _initialize_mipsread(void) { add_symtab_fns(&ecoff_sym_fns); }
