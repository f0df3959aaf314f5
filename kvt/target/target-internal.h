// Shared inside the target folder only.
#ifndef KVT_TARGET_TARGET_INTERNAL_H
#define KVT_TARGET_TARGET_INTERNAL_H

#include "kvt/defs.h"
#include "kvt/target/target.h"

// Consistency checks report the module (KVT_MODULE, "kvt/" and its name)
// as their source position.
#define target_assert(expr)                                                    \
  ((expr) ? (void)0                                                            \
          : internal_error(KVT_MODULE, __LINE__, _("%s: Assertion `%s' failed."), __func__, \
                           #expr))

// The first layer under the current target that has MEMBER, or null.
template <auto member> target_ops *find_layer() {
  for (target_ops *t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->*member != nullptr)
      return t;
  return nullptr;
}

// One line of the target debug log.
void target_log(const char *fmt, ...) KVT_PRINTF(1, 2);

#endif
