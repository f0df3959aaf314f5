// Every global of the Ada types fixture printed and its type printed, in
// Ada, with target memory made of the input: the byte at address A is
// input[A % size], so descriptors, discriminants, tags, bounds and packed
// data take any value.  The printers must end in their errors, never a
// crash, a hang or a read past what exists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/ada/ada-types.h"
#include "kvt/exceptions.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/inferior.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/value/value.h"

namespace {

// Points at the bytes of the current run, which belong to the fuzzer, and is set again at the
// start of each run.
const uint8_t *input;
size_t input_size;

// Answers a read at any address by repeating the input. With 4 bytes of input, reading 3 at
// address 6 gives input[2], input[3] and input[0]. Other objects and writes get -1.
LONGEST xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
             const kvt_byte *, ULONGEST offset, LONGEST len) {
  // The test for an empty input also keeps the modulo below from dividing by zero.
  if (object != TARGET_OBJECT_MEMORY || readbuf == nullptr || input_size == 0)
    return -1;
  for (LONGEST i = 0; i < len; i++)
    readbuf[i] = input[(offset + i) % input_size];
  return len;
}
int one(target_ops *) { return 1; }

// Static because it stays on the target stack from one run to the next.
target_ops fake{};

const char *const globals[] = {
    "pkg__small_v", "pkg__r10_v",    "pkg__dyn_v",     "pkg__vr_v",      "pkg__byte_v",
    "pkg__fix_v",   "pkg__fixbad_v", "pkg__ch",        "pkg__lf",        "pkg__ok",
    "pkg__f3",      "pkg__big_f",    "pkg__inf",       "pkg__color_v",   "pkg__stub_v",
    "pkg__level_v", "pkg__mark_a",   "pkg__mark_lf",   "pkg__arr5",      "pkg__s11",
    "pkg__xyz",     "pkg__ws",       "pkg__colarr",    "pkg__mat",       "pkg__flags8_v",
    "pkg__flags12_v", "pkg__tri10_v", "pkg__vec_v",    "pkg__vec_null",  "pkg__str_v",
    "pkg__bogus_v", "pkg__origin",   "pkg__nothing",   "pkg__sr2",       "pkg__sr4",
    "pkg__sr9",     "pkg__sh",       "pkg__circ",      "pkg__circ_tag",  "pkg__oddx",
    "pkg__pad_v",   "pkg__dr3",      "pkg__drbig",
};

// Works on a copy because execute_command takes a writable string. An error in the command is
// caught here and does not reach the caller.
void run(const std::string &command) {
  std::string copy = command;
  kvt_catch(uiout, mask_all, [&] { execute_command(copy.data(), 0); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The shell, the symbols and the target are set up on the first input and kept; later inputs
  // change only the memory contents.
  static bool ready;
  static std::vector<symbol *> symbols;
  if (!ready) {
    start_batch_shell();
    run(std::string("file ") + KVT_FIXTURES + "/ada-types/types-arm4t.elf");
    // Needs the symbols of the file loaded just above. A name that is not found is left out, so
    // the loop below never meets a null symbol.
    for (const char *name : globals)
      if (symbol *s = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr))
        symbols.push_back(s);
    fake.to_shortname = "adafake";
    fake.to_longname = "adafake";
    fake.to_doc = "";
    fake.to_stratum = process_stratum;
    fake.to_xfer_partial = xfer;
    fake.to_has_all_memory = one;
    fake.to_has_memory = one;
    // Memory is all this target claims to have: no stack, no registers and no running program.
    fake.to_has_stack = return_zero_ops;
    fake.to_has_registers = return_zero_ops;
    fake.to_has_execution = return_zero_ops;
    fake.to_magic = OPS_MAGIC;
    // Pushed once its fields are filled in. On this first run input_size is still 0 here, so a
    // memory read made during the push is refused.
    push_target(&fake);
    ready = true;
  }
  input = data;
  input_size = size;
  value_print_options opts;
  get_user_print_options(&opts);
  for (symbol *s : symbols) {
    // The value and its type are printed under separate catches, so an error from odd contents
    // does not keep the type from being printed.
    kvt_catch(uiout, mask_all, [&] {
      value *mark = value_mark();
      // Lazy, so the contents are fetched through xfer only when the printer needs them.
      value *v = value_at_lazy(SYMBOL_TYPE(s), SYMBOL_VALUE_ADDRESS(s));
      ada_value_print(v, kvt_stdout, &opts);
      value_free_to_mark(mark);
    });
    kvt_catch(uiout, mask_all, [&] { ada_print_type(SYMBOL_TYPE(s), "", kvt_stdout, 1, 0); });
    // Empties the output after each symbol, so that it does not grow over the symbols and runs.
    ui_file_rewind(kvt_stdout);
    ui_file_rewind(kvt_stderr);
  }
  return 0;
}
