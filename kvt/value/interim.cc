// INTERIM: object files, symbol lookup and language questions for types and
// values until their subsystems land (see interim.h).
#include <cerrno>
#include <cstring>

#include "kvt/value/interim.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/objalloc.h"


type *(*interim_lookup_transparent_type_hook)(const char *name);

type *lookup_transparent_type(const char *name) {
  return interim_lookup_transparent_type_hook != nullptr
             ? interim_lookup_transparent_type_hook(name)
             : nullptr;
}

// The C primitive types by name, as the C language will register them.
type *language_lookup_primitive_type_by_name(const language_defn *, kvtarch *arch,
                                             const char *name) {
  const struct builtin_type *bt = builtin_type(arch);
  static const struct {
    const char *name;
    size_t offset;
  } prims[] = {
#define P(n, f) {n, offsetof(struct builtin_type, f)}
      P("int", builtin_int), P("long", builtin_long), P("short", builtin_short),
      P("char", builtin_char), P("float", builtin_float), P("double", builtin_double),
      P("void", builtin_void), P("long long", builtin_long_long),
      P("signed char", builtin_signed_char), P("unsigned char", builtin_unsigned_char),
      P("unsigned short", builtin_unsigned_short), P("unsigned int", builtin_unsigned_int),
      P("unsigned long", builtin_unsigned_long),
      P("unsigned long long", builtin_unsigned_long_long), P("long double", builtin_long_double),
      P("complex", builtin_complex), P("double complex", builtin_double_complex),
      P("_Decimal32", builtin_decfloat), P("_Decimal64", builtin_decdouble),
      P("_Decimal128", builtin_declong),
#undef P
  };
  for (const auto &p : prims)
    if (strcmp(p.name, name) == 0)
      return *reinterpret_cast<type *const *>(reinterpret_cast<const char *>(bt) + p.offset);
  return nullptr;
}

int interim_c_style_arrays = 1;
int interim_string_lower_bound = 0;

