// Documents of the description readers.  The first byte chooses the
// reader; the rest is split at each 0x01 byte into the document and the
// texts a fetcher serves as "1.xml", "2.xml" ...  A target description is
// read through a target layer serving those texts, then installed in an
// ARM architecture whose register layout is built and every register's
// name, type and groups asked for.  Bad documents warn; nothing crashes,
// hangs or reports an internal problem (which ends the run).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/kvt/batch_shell.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/exceptions.h"
#include "kvt/target/target.h"
#include "kvt/tdesc/memory-map.h"
#include "kvt/tdesc/osdata.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/tdesc/xml-syscall.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/value/kvttypes.h"

namespace {

std::vector<std::string> parts;
std::string datadirs[2];
int datadir_turn;

LONGEST features_xfer(target_ops *, enum target_object object, const char *annex,
                      kvt_byte *readbuf, const kvt_byte *, ULONGEST offset, LONGEST len) {
  if (object != TARGET_OBJECT_AVAILABLE_FEATURES || annex == nullptr || readbuf == nullptr)
    return -1;
  size_t index;
  if (strcmp(annex, "target.xml") == 0)
    index = 0;
  else if ((index = strtoul(annex, nullptr, 10)) == 0 || index >= parts.size())
    return -1;
  const std::string &text = parts[index];
  if (offset >= text.size())
    return 0;
  LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(text.size() - offset));
  memcpy(readbuf, text.data() + offset, static_cast<size_t>(n));
  return n;
}
void no_close(int) {}
target_ops features;

void start(void) {
  start_batch_shell();
  uiout = cli_out_new(kvt_stdout);
  // An internal problem ends the run, so that it counts as a crash.
  char quit[] = "maintenance set internal-error quit yes";
  execute_command(quit, 0);
  features.to_shortname = features.to_longname = features.to_doc = "features";
  features.to_stratum = process_stratum;
  features.to_xfer_partial = features_xfer;
  features.to_close = no_close;
  features.to_magic = OPS_MAGIC;
  std::string base = "/tmp/kvt-tdesc-fuzz-" + std::to_string(getpid());
  datadirs[0] = base;
  datadirs[1] = base + "/.";
  if (system(("mkdir -p " + base).c_str()) != 0)
    abort();
  atexit([] {
    unlink((datadirs[0] + "/syscalls.xml").c_str());
    rmdir(datadirs[0].c_str());
  });
  set_xml_syscall_file_name("syscalls.xml");
}

void install(const target_desc *tdesc) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.oxl_arch_info = oxl_lookup_arch(oxl_arch_arm, 0);
  info.byte_order = OXL_ENDIAN_LITTLE;
  info.target_desc = tdesc;
  kvtarch *arch = kvtarch_find_by_info(info);
  if (arch == nullptr)
    return;
  int total = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
  for (int i = 0; i < total; i++) {
    kvtarch_register_name(arch, i);
    type *t = kvtarch_register_type(arch, i);
    if (static_cast<int>(TYPE_LENGTH(t)) != register_size(arch, i))
      abort();
    kvtarch_remote_register_number(arch, i);
    for (reggroup *g = reggroup_next(arch, nullptr); g != nullptr; g = reggroup_next(arch, g))
      kvtarch_register_reggroup_p(arch, i, g);
  }
}

void read_syscalls(const std::string &text) {
  // A data directory of another name each time, so the table is read again.
  datadir_turn ^= 1;
  kvt_datadir = const_cast<char *>(datadirs[datadir_turn].c_str());
  std::ofstream(datadirs[0] + "/syscalls.xml", std::ios::trunc) << text;
  struct syscall s;
  get_syscall_by_name("write", &s);
  get_syscall_by_number(4, &s);
  xfree(get_syscall_names());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (start(), true);
  (void)started;
  if (size == 0)
    return 0;
  parts.clear();
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  rest = rest.c_str();
  for (size_t at; (at = rest.find('\x01')) != std::string::npos; rest.erase(0, at + 1))
    parts.push_back(rest.substr(0, at));
  parts.push_back(rest);

  kvt_catch(uiout, mask_all, [&] {
    switch (data[0] % 4) {
    case 0: {
      const target_desc *tdesc = target_read_description_xml(&features);
      if (tdesc != nullptr)
        install(tdesc);
      break;
    }
    case 1:
      parse_memory_map(parts[0].c_str());
      break;
    case 2:
      osdata_free(osdata_parse(parts[0].c_str()));
      break;
    default:
      read_syscalls(parts[0]);
      break;
    }
  });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  return 0;
}
