// The symbol-reader fuzz targets' common step: an object file of the
// input's bytes read as the program's symbols, a list of commands run over
// them, and everything thrown away again.
#ifndef FUZZ_KVT_SYMBOLS_INPUT_H
#define FUZZ_KVT_SYMBOLS_INPUT_H

#include <initializer_list>
#include <string>

#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

// Reads ABFD (renamed "fuzz.o") as the program's symbols and runs COMMANDS,
// each error caught; then frees the object files and empties the collected
// output.  A fuzz target's return value.
inline int read_symbols_and_run(oxl *abfd, std::initializer_list<const char *> commands) {
  // The debugger owns (and frees) the names of the files it keeps.
  abfd->filename = xstrdup("fuzz.o");
  kvt_catch(nullptr, mask_all, [&] { symbol_file_add_from_oxl(abfd, SYMFILE_MAINLINE, nullptr, 0); });
  for (const char *c : commands) {
    std::string cmd = c;
    kvt_catch(nullptr, mask_all, [&] { execute_command(cmd.data(), 0); });
  }
  kvt_catch(nullptr, mask_all, [] { free_all_objfiles(); });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}

#endif
