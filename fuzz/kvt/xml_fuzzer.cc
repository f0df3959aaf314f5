// XML documents from a target: the first byte chooses between the
// inclusion pass (the fetcher hands out the same document a bounded
// number of times) and a library list served by a process layer and
// listed with "info sharedlibrary".  Bad documents warn; they never crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/load/solib.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/xml/xml-support.h"

namespace {

std::string document;
int fetches;

char *fetch_again(const char *, void *) {
  if (++fetches > 40)
    return nullptr;
  return xstrdup(document.c_str());
}

LONGEST libs_xfer(target_ops *, enum target_object object, const char *, kvt_byte *readbuf,
                  const kvt_byte *, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_LIBRARIES || readbuf == nullptr)
    return -1;
  if (offset >= document.size())
    return 0;
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(document.size() - offset));
  memcpy(readbuf, document.data() + offset, static_cast<size_t>(n));
  return n;
}
int no(target_ops *) { return 0; }
void no_close(int) {}
target_ops libs;

void start(void) {
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  libs.to_shortname = libs.to_longname = libs.to_doc = "libs";
  libs.to_stratum = process_stratum;
  libs.to_xfer_partial = libs_xfer;
  libs.to_has_all_memory = libs.to_has_memory = libs.to_has_stack = no;
  libs.to_has_registers = libs.to_has_execution = no;
  libs.to_close = no_close;
  libs.to_magic = OPS_MAGIC;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (start(), true);
  (void)started;
  if (size == 0)
    return 0;
  // Text up to the first NUL is the document.
  document.assign(reinterpret_cast<const char *>(data + 1), size - 1);
  document = document.c_str();
  kvt_catch(uiout, mask_all, [&] {
    if (data[0] & 1) {
      fetches = 0;
      xfree(xml_process_xincludes("fuzz", document.c_str(), fetch_again, nullptr, 0));
    } else {
      push_target(&libs);
      char cmd[] = "info sharedlibrary";
      execute_command(cmd, 0);
      char nosh[] = "nosharedlibrary";
      execute_command(nosh, 0);
    }
  });
  kvt_catch(uiout, mask_all, [] { pop_all_targets(0); });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
