// The shared growth of vectors.
#include "kvt/vec.h"

void vec_assert_fail(const char *op, const char *cond) {
  internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), op, cond);
}

static unsigned calculate_allocation(const vec_prefix *pfx, int reserve) {
  unsigned alloc = 0;
  unsigned num = 0;
  if (pfx) {
    alloc = pfx->alloc;
    num = pfx->num;
  } else if (!reserve)
    return 0;

  if (!(alloc - num < (unsigned)(reserve < 0 ? -reserve : reserve)))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "calculate_allocation",
                   "alloc - num < (unsigned)(reserve < 0 ? -reserve : reserve)");

  if (reserve < 0)
    alloc = num + -reserve;
  else {
    if (!alloc)
      alloc = 4;
    else if (alloc < 16)
      alloc *= 2;
    else
      alloc = alloc * 3 / 2;
    if (alloc < num + reserve)
      alloc = num + reserve;
  }
  return alloc;
}

void *vec_o_reserve(void *vec, int reserve, size_t vec_offset, size_t elt_size) {
  auto *pfx = static_cast<vec_prefix *>(vec);
  unsigned alloc = calculate_allocation(pfx, reserve);
  if (!alloc)
    return nullptr;
  vec = xrealloc(vec, vec_offset + alloc * elt_size);
  static_cast<vec_prefix *>(vec)->alloc = alloc;
  if (!pfx)
    static_cast<vec_prefix *>(vec)->num = 0;
  return vec;
}

void *vec_p_reserve(void *vec, int reserve) {
  return vec_o_reserve(vec, reserve, vec_offset<void *>(), sizeof(void *));
}
