// Host callbacks for fuzzed programs: every file operation refused, the
// program's output and the simulator's messages dropped, so that a fuzzed
// program cannot touch the host's files.
#ifndef FUZZ_SIM_REFUSING_CALLBACKS_H
#define FUZZ_SIM_REFUSING_CALLBACKS_H

#include "sim/common/callback.h"

#include <cstdarg>

namespace fuzz_sim {

inline void Quiet(host_callback *, const char *, va_list) {}
inline int Refuse(host_callback *, const char *, int) { return -1; }
inline int RefuseName(host_callback *, const char *) { return -1; }
inline int RefuseRename(host_callback *, const char *, const char *) { return -1; }
inline int Discard(host_callback *, const char *, int len) { return len; }

inline host_callback RefusingCallbacks() {
  host_callback cb = default_callback;
  cb.vprintf_filtered = Quiet;
  cb.evprintf_filtered = Quiet;
  cb.open = Refuse;
  cb.unlink = RefuseName;
  cb.system = RefuseName;
  cb.rename = RefuseRename;
  cb.write_stdout = Discard;
  cb.write_stderr = Discard;
  cb.init(&cb);
  return cb;
}

} // namespace fuzz_sim

#endif
