// INTERIM: object files, symbol lookup and language questions for types and
// values until their subsystems land (see interim.h).
#include <cerrno>
#include <cstring>

#include "kvt/value/interim.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/objalloc.h"

objfile *interim_objfile_new(kvtarch *arch) {
  objfile *o = static_cast<objfile *>(xzalloc(sizeof(objfile)));
  o->objfile_obstack = objalloc_create();
  if (o->objfile_obstack == nullptr)
    nomem(0);
  o->arch = arch;
  return o;
}

void interim_objfile_free(objfile *o) {
  if (o == nullptr)
    return;
  objalloc_free(o->objfile_obstack);
  xfree(o);
}

kvtarch *get_objfile_arch(objfile *o) { return o->arch; }

struct objfile_data {
  unsigned index;
};
static unsigned objfile_data_count;

const struct objfile_data *register_objfile_data(void) {
  kvt_assert(objfile_data_count < 16);
  auto *d = static_cast<struct objfile_data *>(xmalloc(sizeof(struct objfile_data)));
  d->index = objfile_data_count++;
  return d;
}

void *objfile_data(objfile *o, const struct objfile_data *key) { return o->data[key->index]; }

void set_objfile_data(objfile *o, const struct objfile_data *key, void *data) {
  o->data[key->index] = data;
}

int currently_reading_symtab;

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

