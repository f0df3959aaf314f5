// Stab strings of any text read as symbols and types of a source file of
// the stabs fixture: a symbol, a null one or the error type, never a crash
// or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/stabs/stabs.h"
#include "kvt/stabs/stabsread.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"

namespace {

// Continuations of the fuzzed string: one more piece of text, then none.
char *no_more_text(objfile *) { return const_cast<char *>(""); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static objfile *o;
  if (o == nullptr) {
    start_batch_shell();
    std::string cmd = "file " KVT_FIXTURES "/stabs/stabs-arm4t.elf";
    kvt_catch(nullptr, mask_all, [&] { execute_command(cmd.data(), 0); });
    o = current_program_space->symfile_object_file;
    if (o == nullptr)
      __builtin_trap();
  }
  std::string text(reinterpret_cast<const char *>(data), size);
  // Each line is one stab of the same source file.
  next_symbol_text_func = no_more_text;
  // As in a real read: no other file's symbols are read meanwhile, which
  // would start the lists over under this one.
  ++currently_reading_symtab;
  start_stabs();
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    std::string one = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    kvt_catch(nullptr, mask_all, [&] { define_symbol(0x8000, one.c_str(), 1, N_LSYM, o); });
    if (nl == std::string::npos)
      break;
    at = nl + 1;
  }
  kvt_catch(nullptr, mask_all, [&] { cleanup_undefined_types(o); });
  really_free_pendings(nullptr);
  end_stabs();
  --currently_reading_symtab;
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
