// What run control and the breakpoint messages use of the machine
// interface: the names of stop reasons in "*stopped" records.
#ifndef KVT_MI_MI_COMMON_H
#define KVT_MI_MI_COMMON_H

enum async_reply_reason {
#define ASYNC_REASON(name, text) name,
#include "kvt/mi/mi-async-reasons.def"
#undef ASYNC_REASON
  EXEC_ASYNC_LAST
};

const char *async_reason_lookup(enum async_reply_reason reason);

#endif
