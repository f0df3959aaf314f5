// cplus_demangle over every style of the style table and the option bits,
// with the operator-name helpers and the Ada decoder.
#include "libmerrow/demangle.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  static const int styles[] = {auto_demangling, zuk_demangling, lucid_demangling,
                               arm_demangling,  hp_demangling,  edg_demangling,
                               zuk_v3_demangling, java_demangling, kesh_demangling, 0};
  int style = styles[data[0] % (sizeof styles / sizeof styles[0])];
  int options = style | (data[1] & (DMGL_PARAMS | DMGL_ANSI | DMGL_JAVA | DMGL_VERBOSE |
                                    DMGL_TYPES | DMGL_RET_POSTFIX));
  std::string name(reinterpret_cast<const char *>(data + 2), size - 2);
  const char *s = name.c_str();

  free(cplus_demangle(s, options));
  free(ada_demangle(s, 0));
  char buf[64];
  cplus_demangle_opname(s, buf, sizeof buf, options);
  cplus_mangle_opname(s, options);
  return 0;
}
