// INTERIM: the machine interface's stop reasons, until the machine
// interface lands and owns them.
#ifndef KVT_BREAKPOINT_ASYNC_REASON_INTERIM_H
#define KVT_BREAKPOINT_ASYNC_REASON_INTERIM_H

enum async_reply_reason {
#define ASYNC_REASON(name, text) name,
#include "kvt/breakpoint/async-reasons.def"
#undef ASYNC_REASON
  EXEC_ASYNC_LAST
};

const char *async_reason_lookup(enum async_reply_reason reason);

#endif
