// Names of the stop reasons.
#include "kvt/mi/mi-common.h"

#include "kvt/defs.h"

static const char *const async_reason_string_lookup[] = {
#define ASYNC_REASON(name, text) text,
#include "kvt/mi/mi-async-reasons.def"
#undef ASYNC_REASON
};

static_assert(sizeof async_reason_string_lookup / sizeof async_reason_string_lookup[0] ==
              EXEC_ASYNC_LAST);

const char *async_reason_lookup(enum async_reply_reason reason) {
  if (reason < 0 || reason >= EXEC_ASYNC_LAST)
    internal_error(__FILE__, __LINE__, _("async_reason_string_lookup is inconsistent"));
  return async_reason_string_lookup[reason];
}
