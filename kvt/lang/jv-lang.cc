// The Java language record, its evaluator and primitive types, type
// signatures and method names, and the classes of the running program:
// a class object read out of target memory becomes a structure type with
// its superclass, fields and methods, owned by a private object file that
// goes with the program's shared libraries.
#include "kvt/lang/jv-lang.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-valops.h"
#include "kvt/lang/c-lang.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/op-print-rows.h"
#include "kvt/lang/parser-defs.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/dictionary.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "libmerrow/demangle.h"
#include "libmerrow/objalloc.h"

// ---- Primitive types ----

static struct kvtarch_data *java_type_data;

// Not the architecture's C sizes: Java fixes the width of each type.
static void *build_java_types(kvtarch *arch) {
  // The table sits on the architecture's own obstack and starts out zeroed, so it lives as long as
  // the architecture and has no separate free. The width and signedness arguments follow Java: the
  // integers are signed and char is an unsigned 16-bit type.
  auto *bt = static_cast<struct builtin_java_type *>(
      kvtarch_obstack_zalloc(arch, sizeof(struct builtin_java_type)));
  bt->builtin_int = arch_integer_type(arch, 32, 0, "int");
  bt->builtin_byte = arch_integer_type(arch, 8, 0, "byte");
  bt->builtin_short = arch_integer_type(arch, 16, 0, "short");
  bt->builtin_long = arch_integer_type(arch, 64, 0, "long");
  bt->builtin_boolean = arch_boolean_type(arch, 8, 0, "boolean");
  bt->builtin_char = arch_character_type(arch, 16, 1, "char");
  bt->builtin_float = arch_float_type(arch, 32, "float", nullptr);
  bt->builtin_double = arch_float_type(arch, 64, "double", nullptr);
  bt->builtin_void = arch_type(arch, TYPE_CODE_VOID, 1, "void");
  return bt;
}

// There is one table per architecture, so types from this table must not be compared by pointer
// across architectures.
const struct builtin_java_type *builtin_java_type(kvtarch *arch) {
  return static_cast<const struct builtin_java_type *>(kvtarch_data(arch, java_type_data));
}

// Takes one letter of a type descriptor, as in "I" for int or "J" for long. Class and array
// descriptors, which start with 'L' or '[', end in the error, so callers have to peel those off
// first. type_from_class passes a number read from the target, so damaged data can also arrive
// here.
type *java_primitive_type(kvtarch *arch, int signature) {
  const struct builtin_java_type *bt = builtin_java_type(arch);
  switch (signature) {
  case 'B':
    return bt->builtin_byte;
  case 'S':
    return bt->builtin_short;
  case 'I':
    return bt->builtin_int;
  case 'J':
    return bt->builtin_long;
  case 'Z':
    return bt->builtin_boolean;
  case 'C':
    return bt->builtin_char;
  case 'F':
    return bt->builtin_float;
  case 'D':
    return bt->builtin_double;
  case 'V':
    return bt->builtin_void;
  default:
    break;
  }
  error(_("unknown signature '%c' for primitive type"), static_cast<char>(signature));
}

// Accepts the same nine letters as java_primitive_type, and the spellings must agree with the
// names given in build_java_types. It needs no architecture, which lets the signature functions
// below work on bare strings. An unknown letter raises an error, so the result is never null.
const char *java_primitive_type_name(int signature) {
  switch (signature) {
  case 'B':
    return "byte";
  case 'C':
    return "char";
  case 'D':
    return "double";
  case 'F':
    return "float";
  case 'I':
    return "int";
  case 'J':
    return "long";
  case 'S':
    return "short";
  case 'V':
    return "void";
  case 'Z':
    return "boolean";
  default:
    break;
  }
  error(_("unknown signature '%c' for primitive type"), static_cast<char>(signature));
}

// NAME need not end in a null character, since it may point into the middle of a parsed line.
// Comparing the lengths first keeps a prefix from matching: "in" with length 2 does not find
// "int". The result is null for a name that is not primitive.
type *java_primitive_type_from_name(kvtarch *arch, const char *name, int namelen) {
  const struct builtin_java_type *bt = builtin_java_type(arch);
  type *const all[] = {bt->builtin_byte,  bt->builtin_short,   bt->builtin_int,
                       bt->builtin_long,  bt->builtin_boolean, bt->builtin_char,
                       bt->builtin_float, bt->builtin_double,  bt->builtin_void};
  for (type *t : all)
    if (static_cast<int>(strlen(TYPE_NAME(t))) == namelen && strncmp(TYPE_NAME(t), name, namelen) == 0)
      return t;
  return nullptr;
}

// Each round wraps the type once more, so two dimensions give an array of arrays. The bounds 0 to
// 0 are placeholders, as a Java array type does not carry its length. With DIMS zero or below, T
// comes back unchanged.
type *java_array_type(type *t, int dims) {
  while (dims-- > 0)
    t = lookup_array_range_type(t, 0, 0);
  return t;
}

// ---- Signatures and names ----

int java_demangled_signature_length(const char *signature) {
  // Counts the characters of the source spelling without the final null. For "[[I" the brackets
  // give 4 and "int" gives 3, so the result is 7 for "int[][]". For a class, the 2 taken off are
  // the leading 'L' and the closing ';'.
  int array = 0;
  for (; *signature == '['; signature++)
    array += 2; // "[]"
  if (signature[0] == 'L')
    return array + static_cast<int>(strlen(signature)) - 2;
  return array + static_cast<int>(strlen(java_primitive_type_name(signature[0])));
}

// Writes the source spelling of a signature into RESULT, which the caller must have made large
// enough, including the final null. The brackets lead in the signature but trail in the spelling,
// so they are counted first and written last: "[Ljava/lang/String;" becomes "java.lang.String[]".
void java_demangled_signature_copy(char *result, const char *signature) {
  int array = 0;
  while (*signature == '[') {
    array++;
    signature++;
  }
  int len;
  if (signature[0] == 'L') {
    // The class name runs to ';' (or the end), with '/' between packages.
    signature++;
    const char *end = strchr(signature, ';');
    len = end == nullptr ? static_cast<int>(strlen(signature)) : static_cast<int>(end - signature);
    for (int i = 0; i < len; i++)
      result[i] = signature[i] == '/' ? '.' : signature[i];
  } else {
    const char *ptr = java_primitive_type_name(signature[0]);
    len = static_cast<int>(strlen(ptr));
    memcpy(result, ptr, len);
  }
  while (--array >= 0) {
    result[len++] = '[';
    result[len++] = ']';
  }
  result[len] = '\0';
}

// The result is allocated with xmalloc and belongs to the caller, who frees it with xfree.
char *java_demangle_type_signature(const char *signature) {
  // A class name cut short by a missing ';' copies fewer characters than
  // the length counts: the buffer is at least as long as the copy.
  size_t length = static_cast<size_t>(java_demangled_signature_length(signature));
  size_t room = length + strlen(signature) + 1;
  char *result = static_cast<char *>(xmalloc(room));
  java_demangled_signature_copy(result, signature);
  return result;
}

char *java_demangle(const char *mangled, int options) {
  return cplus_demangle(mangled, options | DMGL_JAVA);
}

// Demangles with parameters so that a '(' marks the end of the method name, then walks back to the
// dot before that name. "java.lang.Object.wait(long)" gives "java.lang.Object". Dots inside the
// parameter list do no harm, because the search starts at the first parenthesis. The result is
// null when demangling fails or no class precedes the method; otherwise it is a new string for the
// caller to free.
char *java_class_name_from_physname(const char *physname) {
  char *demangled = cplus_demangle(physname, DMGL_PARAMS | DMGL_ANSI | DMGL_JAVA);
  if (demangled == nullptr)
    return nullptr;
  char *ret = nullptr;
  const char *paren = strchr(demangled, '(');
  if (paren != nullptr) {
    const char *dot = paren;
    while (dot > demangled && *dot != '.')
      dot--;
    if (*dot == '.' && dot != demangled)
      ret = savestring(demangled, dot - demangled);
  }
  xfree(demangled);
  return ret;
}

void java_emit_char(int c, type *, ui_file *stream, int) {
  switch (c) {
  case '\\':
  case '\'':
    fprintf_filtered(stream, "\\%c", c);
    break;
  case '\b':
    fputs_filtered("\\b", stream);
    break;
  case '\t':
    fputs_filtered("\\t", stream);
    break;
  case '\n':
    fputs_filtered("\\n", stream);
    break;
  case '\f':
    fputs_filtered("\\f", stream);
    break;
  case '\r':
    fputs_filtered("\\r", stream);
    break;
  default:
    if (c >= 0 && c < 256 && isprint(c))
      fputc_filtered(c, stream);
    else
      fprintf_filtered(stream, "\\u%.4x", static_cast<unsigned int>(c));
    break;
  }
}

// ---- The recorded java.lang.Object ----

static type *java_object_type;

// The internal problem of a broken expectation, named as the C spelling
// of the condition that failed.
#define jv_check(expr, text)                                                   \
  ((expr) ? (void)0                                                            \
          : internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, text))
// There are two keys because the recorded java.lang.Object may belong to one of the program's own
// object files, while the class table belongs to the private one. Each cleanup therefore runs with
// the object file that owns its data.
static const struct objfile_data *jv_dynamics_objfile_data_key;
static const struct objfile_data *jv_type_objfile_data_key;

// Records the type once; a second call before the record is cleared is an internal error, so
// callers test for null first. The data attached to the object file is just a marker: it makes
// jv_clear_object_type run when that file is freed, which keeps java_object_type from pointing at
// a freed type.
static void set_java_object_type(type *t) {
  jv_check(java_object_type == nullptr, "java_object_type == NULL");
  java_object_type = t;
  if (objfile *o = TYPE_OBJFILE(t))
    set_objfile_data(o, jv_type_objfile_data_key, o);
}

static void jv_clear_object_type(objfile *, void *) { java_object_type = nullptr; }

// Looks the class up on first use and keeps it until its object file goes. Without a symbol for
// java.lang.Object this raises an error and does not return null.
type *get_java_object_type(void) {
  if (java_object_type == nullptr) {
    symbol *sym = lookup_symbol("java.lang.Object", nullptr, STRUCT_DOMAIN, nullptr);
    if (sym == nullptr)
      error(_("cannot find java.lang.Object"));
    set_java_object_type(SYMBOL_TYPE(sym));
  }
  return java_object_type;
}

// The evaluator adds this to an array's address to reach its length word, so it has to be the size
// of the structure and not of a pointer to it.
int get_java_object_header_size(kvtarch *) {
  return static_cast<int>(TYPE_LENGTH(check_typedef(get_java_object_type())));
}

// True for a pointer to a structure whose inheritance chain ends in java.lang.Object, or in a root
// whose first field is "vtable". The second case has a side effect: it fills in java_object_type
// if that is still unset. A structure passed by value gives 0, even if its class would qualify.
int is_object_type(type *t) {
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_PTR)
    return 0;
  t = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return 0;
  // The root of the inheritance chain; the classes read from the program
  // have no cycles, but a chain is walked only so far.
  for (int steps = 0; TYPE_N_BASECLASSES(t) > 0 && steps < 10000; steps++) {
    type *base = TYPE_BASECLASS(t, 0);
    if (base == nullptr)
      break;
    t = check_typedef(base);
  }
  const char *name = TYPE_TAG_NAME(t);
  if (name != nullptr && strcmp(name, "java.lang.Object") == 0)
    return 1;
  name = TYPE_NFIELDS(t) > 0 ? TYPE_FIELD_NAME(t, 0) : nullptr;
  if (name != nullptr && strcmp(name, "vtable") == 0) {
    // The structure, not the pointer, is what an object's header is; the
    // program's own java.lang.Object is preferred to this root.
    if (java_object_type == nullptr) {
      symbol *sym = lookup_symbol("java.lang.Object", nullptr, STRUCT_DOMAIN, nullptr);
      set_java_object_type(sym != nullptr ? SYMBOL_TYPE(sym) : t);
    }
    return 1;
  }
  return 0;
}

// The run time's data is read through the target's memory cache, each
// record whole: a remote target is asked for lines, not for members.
static value *fetched(value *v) {
  // Values that are already read, or that do not live in memory, pass through unchanged, so this
  // may be applied to anything.
  if (value_lazy(v) && VALUE_LVAL(v) == lval_memory) {
    set_value_stack(v, 1);
    value_fetch_lazy(v);
  }
  return v;
}

// Callers may hold either the structure or a pointer to it; both come back as a structure whose
// contents have been read.
static value *deref(value *v) {
  if (TYPE_CODE(check_typedef(value_type(v))) == TYPE_CODE_PTR)
    v = value_ind(v);
  return fetched(v);
}

// Follows the object's vtable to the class object, which gives the class at run time and not the
// declared one. The result is the "class" member itself, a pointer that may be null.
value *java_class_from_object(value *obj_val) {
  type *t = check_typedef(value_type(obj_val));
  // A pointer to an opaque class has a target of length zero and so has no "vtable" member to look
  // up. The object is then viewed as a java.lang.Object, whose header supplies that member.
  if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(t))) == 0)
    obj_val = value_at(get_java_object_type(), value_as_address(obj_val));
  obj_val = deref(obj_val);
  value *vtable_val = value_struct_elt(&obj_val, nullptr, "vtable", nullptr, "structure");
  vtable_val = deref(vtable_val);
  return value_struct_elt(&vtable_val, nullptr, "class", nullptr, "structure");
}

// ---- The private object file and its class table ----

static objfile *dynamics_objfile;
// Built on demand, and dropped together with dynamics_objfile in jv_per_objfile_free; the two have
// to be reset together, or the next class would be added to freed memory.
static symtab *class_symtab;

static void jv_per_objfile_free(objfile *o, void *) {
  jv_check(o == dynamics_objfile, "objfile == dynamics_objfile");
  // The global dictionary is expandable and was not made on the object file's pool, so it needs
  // its own free. The blocks, the symbols and the static block's dictionary were allocated from
  // the pool and go with it.
  if (class_symtab != nullptr)
    dict_free(BLOCK_DICT(BLOCKVECTOR_BLOCK(BLOCKVECTOR(class_symtab), GLOBAL_BLOCK)));
  dynamics_objfile = nullptr;
  class_symtab = nullptr;
}

static objfile *get_dynamics_objfile(kvtarch *arch) {
  if (dynamics_objfile == nullptr) {
    // Marked as a shared library's: purged with them when the program
    // is run again.
    dynamics_objfile = allocate_objfile(nullptr, OBJF_SHARED);
    dynamics_objfile->arch = arch;
    set_objfile_data(dynamics_objfile, jv_dynamics_objfile_data_key, dynamics_objfile);
  }
  return dynamics_objfile;
}

// Makes the symbol table that holds the classes read from the target, one for all of them, so that
// ordinary symbol lookup can find them by name.
static symtab *get_java_class_symtab(kvtarch *arch) {
  if (class_symtab == nullptr) {
    objfile *o = get_dynamics_objfile(arch);
    objalloc *pool = o->objfile_obstack;
    symtab *st = allocate_symtab("<java-classes>", o);
    st->language = language_java;
    st->primary = 1;
    st->free_code = free_nothing;
    auto *bv = static_cast<blockvector *>(
        objalloc_alloc(pool, sizeof(blockvector) + sizeof(block *)));
    bv->nblocks = 1;
    bv->map = nullptr;
    // The global block comes first because the static block's superblock points to it. Only the
    // global block's dictionary has to grow: add_class_symbol puts every class there.
    for (int i = GLOBAL_BLOCK; i <= STATIC_BLOCK; i++) {
      block *b = new (objalloc_alloc(pool, sizeof(block))) block();
      b->dict = i == GLOBAL_BLOCK ? dict_create_hashed_expandable() : dict_create_linear(pool, nullptr);
      b->superblock = i == GLOBAL_BLOCK ? nullptr : bv->block[GLOBAL_BLOCK];
      bv->block[i] = b;
    }
    st->blockvector = bv;
    class_symtab = st;
  }
  return class_symtab;
}

// Enters the class as a structure tag, the domain java_lookup_class searches. The symbol shares
// the type's name string instead of copying it, so that string must live at least as long as the
// private object file; type_from_class takes it from the same pool.
static void add_class_symbol(kvtarch *arch, type *t, CORE_ADDR addr) {
  objfile *o = get_dynamics_objfile(arch);
  symbol *sym = new (objalloc_alloc(o->objfile_obstack, sizeof(symbol))) symbol();
  sym->language = language_java;
  sym->name = TYPE_TAG_NAME(t);
  sym->aclass = LOC_TYPEDEF;
  sym->domain = STRUCT_DOMAIN;
  sym->type = t;
  sym->address = addr;
  symtab *st = get_java_class_symtab(arch);
  sym->symtab = st;
  dict_add_symbol(BLOCK_DICT(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), GLOBAL_BLOCK)), sym);
}

// Finds a class by its dotted name, whether it was entered here or comes from other symbols. An
// unknown class gives null, not an error, which type_from_class takes as the sign to read it from
// the target.
type *java_lookup_class(const char *name) {
  symbol *sym = lookup_symbol(name, expression_context_block, STRUCT_DOMAIN, nullptr);
  return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
}

// ---- Reading class objects ----

// Counts and lengths from program memory are those of class files; above
// them the data is damaged, and nothing is sized by it.
static int checked_count(value *v, const char *what, long limit) {
  // The test is made on the wide value before the cast to int, so a huge count cannot wrap into a
  // small valid one. LIMIT itself is still accepted.
  LONGEST n = value_as_long(v);
  if (n < 0 || n > limit)
    error(_("Invalid Java class data: %s %s is out of range"), what, plongest(n));
  return static_cast<int>(n);
}

// The largest instance: values of a class are read whole.
constexpr long instance_size_limit = 1 << 20;

static value *member(value *v, const char *name) {
  return value_struct_elt(&v, nullptr, name, nullptr, "structure");
}

// Reads a name record: a length, then that many bytes. The result is null-terminated and lies on
// POOL, so callers do not free it.
char *get_java_utf8_name(objalloc *pool, value *name) {
  value *temp = deref(name);
  value *length_val = value_struct_elt(&temp, nullptr, "length", nullptr, "structure");
  int name_length = checked_count(length_val, "name length", 65535);
  // The characters begin right behind the length member: with a 4-byte length at 0x2000 they start
  // at 0x2004.
  CORE_ADDR data_addr = value_address(length_val) + TYPE_LENGTH(value_type(length_val));
  char *chrs = static_cast<char *>(objalloc_alloc(pool, name_length + 1));
  chrs[name_length] = '\0';
  read_stack(data_addr, reinterpret_cast<kvt_byte *>(chrs), name_length);
  return chrs;
}

// Record I of the consecutive records from FIRST on, each one the
// record type's length further.
static value *record_at(value *first, int i) {
  // The stride comes from the type of FIRST, so FIRST must be the structure itself and not a
  // pointer to it.
  type *t = value_type(first);
  return fetched(value_at_lazy(t, value_address(first) + static_cast<CORE_ADDR>(i) * TYPE_LENGTH(t)));
}

static type *java_link_class_type(kvtarch *arch, type *t, value *clas);

// A chain of superclasses and element classes read in one go goes only
// this deep: damaged data cannot exhaust the stack.
static int class_read_depth;

// Turns a class object in target memory into a type. A primitive class yields its built-in type, a
// known name yields the type already on record, and any other class is built and linked. CLAS may
// be the structure or a pointer to it. A null pointer gives null, which is how the recursion over
// superclasses comes to an end.
type *type_from_class(kvtarch *arch, value *clas) {
  if (TYPE_CODE(check_typedef(value_type(clas))) == TYPE_CODE_PTR) {
    if (value_as_address(clas) == 0)
      return nullptr;
    clas = value_ind(clas);
  }
  clas = fetched(clas);
  CORE_ADDR addr = value_address(clas);
  objfile *o = get_dynamics_objfile(arch);

  // This test comes before the name is read, as a primitive class is recognised by its vtable
  // pointer alone. Only the low 31 bits count, so 0xffffffff and a 64-bit value of all ones match
  // as well.
  if ((value_as_address(value_struct_elt(&clas, nullptr, "vtable", nullptr, "struct")) & 0x7fffffff) ==
      0x7fffffff) {
    // A primitive class: its signature character stands in its method count.
    LONGEST sig = value_as_long(value_struct_elt(&clas, nullptr, "method_count", nullptr, "struct"));
    return java_primitive_type(arch, static_cast<int>(sig));
  }

  // Slashes become dots before the lookup, because symbols carry the dotted spelling. The name
  // lies on the private object file's pool and ends up as the type's tag name.
  char *name = get_java_utf8_name(o->objfile_obstack, member(clas, "name"));
  for (char *p = name; *p != '\0'; p++)
    if (*p == '/')
      *p = '.';
  if (type *known = java_lookup_class(name))
    return known;

  // The test follows the lookup, so a class that is already known is found at any depth. The
  // guard's destructor lowers the count on each way out of the function, an exception included; a
  // count left raised would add up until valid classes were refused.
  if (class_read_depth >= 1000)
    error(_("Invalid Java class data: classes nested too deep at %s"),
          paddress(kvtarch_addr_bit(arch), addr));
  struct depth_guard {
    depth_guard() { class_read_depth++; }
    ~depth_guard() { class_read_depth--; }
  } guard;

  type *t = alloc_type(o);
  TYPE_MAIN_TYPE(t)->code = TYPE_CODE_STRUCT;
  INIT_CPLUS_SPECIFIC(t);

  if (name[0] == '[') {
    // The source spelling may be longer or shorter than the signature. "[I" has 2 characters and
    // "int[]" has 5, so a new buffer is needed. "[Ljava.lang.String;" has 19 and
    // "java.lang.String[]" has 18, so the old buffer is reused and the signature is copied aside
    // first, as the copy must not read what it has overwritten.
    int len = java_demangled_signature_length(name);
    char *signature = name;
    if (len > static_cast<int>(strlen(name)))
      name = static_cast<char *>(objalloc_alloc(o->objfile_obstack, len + strlen(signature) + 1));
    else {
      signature = static_cast<char *>(objalloc_alloc(o->objfile_obstack, strlen(name) + 1));
      strcpy(signature, name);
    }
    java_demangled_signature_copy(name, signature);
    // The element class stands in the method pointer.
    value *element = value_from_pointer(lookup_pointer_type(value_type(clas)),
                                        value_as_address(member(clas, "methods")));
    // The element class is read through the same function, so an array of arrays recurses once per
    // dimension.
    TYPE_TARGET_TYPE(t) = type_from_class(arch, element);
  }

  ALLOCATE_CPLUS_STRUCT_TYPE(t);
  TYPE_TAG_NAME(t) = name;
  // In the table before any member is read: a class that refers back to
  // itself finds the type being built.
  add_class_symbol(arch, t, addr);
  return java_link_class_type(arch, t, clas);
}

// Whether T is among the superclasses of BASE (or BASE itself).
static bool inherits_from(type *base, type *t) {
  for (int steps = 0; base != nullptr && steps < 10000; steps++) {
    base = check_typedef(base);
    if (base == t)
      return true;
    if (TYPE_CODE(base) != TYPE_CODE_STRUCT || TYPE_N_BASECLASSES(base) == 0)
      return false;
    base = TYPE_BASECLASS(base, 0);
  }
  return base != nullptr;
}

namespace {
struct method_group {
  const char *name;
  int count;
  int first;
};
} // namespace

// Fills in a type that is already in the class table: superclass first, then fields, then methods.
// Reading superclasses and field types can come back through type_from_class and meet this type
// unfinished, so nothing on that path may depend on its fields or length.
static type *java_link_class_type(kvtarch *arch, type *t, value *clas) {
  const char *name = TYPE_TAG_NAME(t);
  jv_check(name != nullptr, "name != NULL");
  const char *dot = strrchr(name, '.');
  // The last part of the name, such as "Vector" in "java.util.Vector", is what constructors are
  // listed under.
  const char *unqualified_name = dot != nullptr ? dot + 1 : name;
  objfile *o = get_dynamics_objfile(arch);
  objalloc *pool = o->objfile_obstack;

  type *tsuper = nullptr;
  bool is_object = false;
  // The root class has no superclass to read. The recorded java.lang.Object is taken as its base
  // instead; if that is this very type, the inheritance check below drops it again.
  if (strcmp(name, "java.lang.Object") == 0) {
    tsuper = get_java_object_type();
    if (tsuper != nullptr && TYPE_CODE(tsuper) == TYPE_CODE_PTR)
      tsuper = TYPE_TARGET_TYPE(tsuper);
    is_object = true;
  } else
    tsuper = type_from_class(arch, member(clas, "superclass"));
  // A superclass chain that comes back to this class has no root: the
  // class is taken as having none.
  if (tsuper != nullptr && inherits_from(tsuper, t))
    tsuper = nullptr;
  int nbases = tsuper != nullptr ? 1 : 0;

  int nfields = checked_count(member(clas, "field_count"), "field count", 65535);
  // The type's counts are 16-bit signed: the record holds the fields, the
  // superclass and the class object.
  if (nfields + nbases + 1 > SHRT_MAX)
    error(_("Invalid Java class data: field count %d is out of range"), nfields);
  // Layout of the field array: the superclass in slot 0 if there is one, then the declared fields,
  // then the class object in the last slot. Two declared fields and a superclass give 4 slots,
  // with the fields in 1 and 2 and the class object in 3.
  nfields += nbases + 1;
  // The counts and the length are set last: a read that fails half way
  // leaves the class without members, never with members half read.
  TYPE_FIELDS(t) = static_cast<field *>(objalloc_alloc(pool, sizeof(field) * nfields));
  // Cleared because the array is reachable from the type while field types are still being read.
  memset(TYPE_FIELDS(t), 0, sizeof(field) * nfields);
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(t);
  auto bits = [&](int n) {
    auto *b = static_cast<unsigned char *>(objalloc_alloc(pool, B_BYTES(n)));
    B_CLRALL(b, n);
    return b;
  };
  cp->private_field_bits = bits(nfields);
  cp->protected_field_bits = bits(nfields);
  cp->omitted_field_bits = bits(nfields);
  cp->virtual_field_bits = bits(nbases);

  if (tsuper != nullptr) {
    TYPE_FIELD_TYPE(t, 0) = tsuper;
    // Named as the class it is, which front ends show as the child.
    TYPE_FIELD_NAME(t, 0) = TYPE_NAME(tsuper) != nullptr ? TYPE_NAME(tsuper) : TYPE_TAG_NAME(tsuper);
    if (is_object)
      B_SET(cp->private_field_bits, 0);
  }

  unsigned length;
  size_t name_len = strlen(name);
  // The name has been turned into source form by now, so an array is known by its closing bracket.
  // Its length covers the header and the 4-byte element count but not the elements, whose number
  // differs from one array to the next.
  if (name_len > 2 && name[name_len - 1] == ']' && tsuper != nullptr)
    length = TYPE_LENGTH(tsuper) + 4; // the array length
  else
    length = static_cast<unsigned>(
        checked_count(member(clas, "size_in_bytes"), "instance size", instance_size_limit));

  // The class object appears as a static member: it has the address of the structure in the
  // target, not an offset within the instance.
  int i = nfields - 1;
  TYPE_FIELD_NAME(t, i) = "class";
  SET_FIELD_PHYSADDR(TYPE_FIELD(t, i), value_address(clas));
  TYPE_FIELD_TYPE(t, i) = value_type(clas);
  B_SET(cp->private_field_bits, i);

  // The pointer to the field records is followed only if the class declares fields, so its value
  // does not matter when there are none.
  if (nfields > nbases + 1) {
    value *first = value_ind(member(clas, "fields"));
    for (i = nbases; i < nfields - 1; i++) {
      value *f = record_at(first, i - nbases);
      TYPE_FIELD_NAME(t, i) = get_java_utf8_name(pool, member(f, "name"));
      int accflags = static_cast<int>(value_as_long(member(f, "accflags")));
      value *boffset = member(member(f, "info"), "boffset");
      if (accflags & 0x0002)
        B_SET(cp->private_field_bits, i);
      if (accflags & 0x0004)
        B_SET(cp->protected_field_bits, i);
      // A member lies within the instance (checked again with its length
      // below).
      LONGEST offset = value_as_long(boffset);
      // This must precede the conversion to int and the multiplication by 8 below. With an
      // instance of at most 1048576 bytes, the largest bit position is 8388608, which fits an int.
      // Static fields are exempt, as their word holds an address and not an offset.
      if (!(accflags & 0x0008) && (offset < 0 || offset > length))
        error(_("Invalid Java class data: field %s at offset %s is out of range"),
              TYPE_FIELD_NAME(t, i), plongest(offset));
      if (accflags & 0x0008)
        SET_FIELD_PHYSADDR(TYPE_FIELD(t, i), value_as_address(boffset));
      else
        SET_FIELD_BITPOS(TYPE_FIELD(t, i), 8 * static_cast<int>(offset));
      type *ftype;
      // With this flag set, the record's type member is not followed as a class; a plain object
      // reference stands in for the field's type.
      if (accflags & 0x8000)
        ftype = lookup_pointer_type(get_java_object_type());
      else {
        ftype = type_from_class(arch, member(f, "type"));
        // A Java variable of class type holds a reference, so a structure becomes a pointer here,
        // while primitive types stay as they are. It also means the field's size is known even if
        // the class it refers to is still being built.
        if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_STRUCT)
          ftype = lookup_pointer_type(ftype);
      }
      TYPE_FIELD_TYPE(t, i) = ftype;
      if (!(accflags & 0x0008) && ftype != nullptr) {
        // The earlier check covered only where the field starts. A 4-byte field at offset 14 of a
        // 16-byte instance passes that one and is refused here, since 14 + 4 is 18.
        if (offset + TYPE_LENGTH(check_typedef(ftype)) > length)
          error(_("Invalid Java class data: field %s at offset %s is out of range"),
                TYPE_FIELD_NAME(t, i), plongest(offset));
      }
    }
  }

  int nmethods = checked_count(member(clas, "method_count"), "method count", 65535);
  if (nmethods > SHRT_MAX)
    error(_("Invalid Java class data: method count %d is out of range"), nmethods);
  // The extra entry keeps the allocation from being empty when a class has no methods.
  auto *entries = static_cast<fn_field *>(objalloc_alloc(pool, sizeof(fn_field) * (nmethods + 1)));
  memset(entries, 0, sizeof(fn_field) * (nmethods + 1));

  // Methods of one name are grouped in the order of their first
  // appearance, each group in the run time's order.
  std::vector<method_group> groups;
  std::vector<int> group_of(nmethods);
  std::unordered_map<std::string, int> group_index;
  if (nmethods > 0) {
    value *first = value_ind(member(clas, "methods"));
    for (i = 0; i < nmethods; i++) {
      value *m = record_at(first, i);
      const char *mname = get_java_utf8_name(pool, member(m, "name"));
      // The run time calls each constructor "<init>"; listing it under the class's own simple name
      // lets it be found the way it is written in source.
      if (strcmp(mname, "<init>") == 0)
        mname = unqualified_name;
      // emplace leaves an existing entry alone, so the index of a name stays that of its first
      // appearance, and a new group is pushed only if the name was new.
      auto [it, added] = group_index.emplace(mname, static_cast<int>(groups.size()));
      if (added)
        groups.push_back({mname, 0, 0});
      groups[it->second].count++;
      group_of[i] = it->second;
    }
  }
  int next = 0;
  // Turns the counts into starting positions in the single entry array. For methods a, b, a the
  // groups are a with 2 entries from 0 and b with 1 from 2, so the three methods land in entries
  // 0, 2 and 1.
  for (method_group &g : groups) {
    g.first = next;
    next += g.count;
  }
  std::vector<int> fill(groups.size(), 0);
  type *method_type = lookup_function_type(builtin_java_type(arch)->builtin_void);
  TYPE_MAIN_TYPE(method_type)->code = TYPE_CODE_METHOD;
  for (i = 0; i < nmethods; i++) {
    method_group &g = groups[group_of[i]];
    fn_field &e = entries[g.first + fill[group_of[i]]++];
    // Only the names are taken from the target. The empty physical name and the stub mark tell
    // users of the type that signature and address are not known here.
    e.physname = "";
    e.is_stub = 1;
    e.type = method_type;
  }
  cp->fn_fieldlists =
      static_cast<fn_fieldlist *>(objalloc_alloc(pool, sizeof(fn_fieldlist) * (groups.size() + 1)));
  // The lists point into the shared entry array and do not copy it; both lie on the same pool and
  // go away together.
  for (size_t g = 0; g < groups.size(); g++) {
    cp->fn_fieldlists[g].name = groups[g].name;
    cp->fn_fieldlists[g].length = groups[g].count;
    cp->fn_fieldlists[g].fn_fields = entries + groups[g].first;
  }
  // The casts to short lose nothing: both totals were checked against SHRT_MAX above, and there
  // cannot be more groups than methods.
  TYPE_NFIELDS(t) = static_cast<short>(nfields);
  TYPE_LENGTH(t) = length;
  cp->n_baseclasses = static_cast<short>(nbases);
  cp->nfn_fields_total = static_cast<short>(nmethods);
  cp->nfn_fields = static_cast<short>(groups.size());
  return t;
}

// ---- Evaluation ----

static value *evaluate_subexp_java(type *expect_type, expression *exp, int *pos, enum noside noside) {
  // Handles the operations whose meaning depends on an object's run-time class and leaves the rest
  // to the standard evaluator. The position is kept in PC because POS moves on as operands are
  // evaluated.
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  switch (op) {
  case UNOP_IND: {
    // Leaves before POS has moved, so the standard evaluator at the end sees the whole operation
    // and skips it.
    if (noside == EVAL_SKIP)
      break;
    (*pos)++;
    // The operand is evaluated for real even if only a type was asked for, because the class of
    // the result can be learned only from the object in the target.
    value *arg1 = evaluate_subexp(nullptr, exp, pos, EVAL_NORMAL);
    if (is_object_type(value_type(arg1))) {
      type *t = type_from_class(exp->kvtarch, java_class_from_object(arg1));
      // An object whose class pointer is null keeps its static type.
      if (t != nullptr)
        arg1 = value_cast(lookup_pointer_type(t), arg1);
    }
    return value_ind(arg1);
  }
  case BINOP_SUBSCRIPT: {
    (*pos)++;
    value *arg1, *arg2;
    // A false result means the operation is being skipped; the operands are then not to be used.
    if (!evaluate_coerced_subscript(exp, pos, noside, &arg1, &arg2))
      return eval_skip_value(exp);
    type *t = check_typedef(value_type(arg1));
    // Strips the reference only to look at the type; arg1 itself stays as it was, for the address
    // is taken from it later.
    if (TYPE_CODE(t) == TYPE_CODE_PTR)
      t = check_typedef(TYPE_TARGET_TYPE(t));
    const char *name = TYPE_NAME(t);
    if (name == nullptr)
      name = TYPE_TAG_NAME(t);
    size_t len = name != nullptr ? strlen(name) : 0;
    // Arrays read from the run time are structures with names such as "int[]", so the closing
    // bracket tells them from ordinary classes.
    if (TYPE_CODE(t) == TYPE_CODE_STRUCT && len > 2 && name[len - 1] == ']') {
      kvtarch *arch = get_type_arch(t);
      value *clas = java_class_from_object(arg1);
      // Here the class is still a pointer, so its own type serves for the element class too;
      // type_from_class, which holds the structure, has to make the pointer type first.
      value *element = value_from_pointer(value_type(clas), value_as_address(member(clas, "methods")));
      type *el_type = type_from_class(arch, element);
      if (el_type == nullptr)
        error(_("cannot subscript requested type"));
      if (TYPE_CODE(el_type) == TYPE_CODE_STRUCT)
        el_type = lookup_pointer_type(el_type);
      // The type of the element is settled by now, so a request for the type alone returns before
      // the array's length and contents are read.
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        return value_zero(el_type, VALUE_LVAL(arg1));
      // The array is referred to, or is the value itself.
      CORE_ADDR address = TYPE_CODE(check_typedef(value_type(arg1))) == TYPE_CODE_PTR
                              ? value_as_address(arg1)
                              : value_address(arg1);
      // The header is followed by a 4-byte length and then the elements. With an 8-byte header,
      // element 3 of an int array at 0x1000 lies at 0x1000 + 8 + 4 + 3 * 4, which is 0x1018.
      address += get_java_object_header_size(arch);
      kvt_byte buf[4];
      read_memory(address, buf, 4);
      LONGEST length = extract_signed_integer(buf, 4, kvtarch_byte_order(arch));
      // A Java index is a 32-bit int, so the value is cut to that width before the bounds are
      // tested. An array of length 0 refuses every index.
      LONGEST index = static_cast<int32_t>(value_as_long(arg2));
      if (index < 0 || index >= length)
        error(_("array index (%ld) out of bounds (length: %ld)"), static_cast<long>(index),
              static_cast<long>(length));
      address = address + 4 + index * TYPE_LENGTH(el_type);
      return value_at(el_type, address);
    }
    // Arrays described by ordinary debug information have a real array type and take the usual
    // subscript, without the run-time length check above.
    if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
      if (noside == EVAL_AVOID_SIDE_EFFECTS)
        return value_zero(TYPE_TARGET_TYPE(t), VALUE_LVAL(arg1));
      return value_subscript(arg1, value_as_long(arg2));
    }
    if (name != nullptr)
      error(_("cannot subscript something of type `%s'"), name);
    error(_("cannot subscript requested type"));
  }
  case OP_STRING: {
    (*pos)++;
    // The string's length stands in the element after the opcode. POS has to pass the whole
    // string, its null and the surrounding elements before the skip returns, or the evaluator
    // would go on in the middle of the text.
    int i = static_cast<int>(exp->elts[pc + 1].longconst);
    (*pos) += 3 + BYTES_TO_EXP_ELEM(i + 1);
    if (noside == EVAL_SKIP)
      return eval_skip_value(exp);
    error(_("not implemented - java_value_string"));
  }
  case STRUCTOP_PTR: {
    value *arg1 = evaluate_subexp_standard(expect_type, exp, pos, noside);
    // A member that is a structure (such as the class object) is
    // referred to.
    if (TYPE_CODE(check_typedef(value_type(arg1))) == TYPE_CODE_STRUCT)
      arg1 = value_addr(arg1);
    return arg1;
  }
  default:
    break;
  }
  return evaluate_subexp_standard(expect_type, exp, pos, noside);
}

// ---- The language record ----

static const exp_descriptor exp_descriptor_java = exp_descriptor_evaluating(evaluate_subexp_java);

// C's rows less the repeat, address-of and sizeof, which Java lacks.
static const op_print java_op_print_tab[] = {OP_PRINT_C_BINARY_ROWS, OP_PRINT_C_PREFIX_ROWS,
                                             OP_PRINT_C_INCDEC_ROWS,
                                             {nullptr, OP_NULL, PREC_NULL, 0}};

// Lists the primitive types that can be named in an expression, and supplies the type of string
// characters and of truth values.
static void java_language_arch_info(kvtarch *arch, language_arch_info *lai) {
  const struct builtin_java_type *bt = builtin_java_type(arch);
  type *list[] = {bt->builtin_int,   bt->builtin_short, bt->builtin_long,
                  bt->builtin_byte,  bt->builtin_boolean, bt->builtin_char,
                  bt->builtin_float, bt->builtin_double, bt->builtin_void};
  *lai = {primitive_type_vector(arch, list), bt->builtin_char, "boolean", bt->builtin_boolean};
}

// The entries are matched to the record's members by position alone, so one added, dropped or
// moved shifts the meaning of all that follow.
static const language_defn java_language_defn = {
    "java",
    language_java,
    range_check_off,
    type_check_off,
    case_sensitive_on,
    array_row_major,
    macro_expansion_no,
    &exp_descriptor_java,
    java_parse,
    java_error,
    null_post_parser,
    c_printchar,
    c_printstr,
    java_emit_char,
    java_print_type,
    default_print_typedef,
    java_val_print,
    java_value_print,
    nullptr,
    "this",
    default_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    java_demangle,
    java_class_name_from_physname,
    java_op_print_tab,
    0,
    0,
    default_word_break_characters,
    default_make_symbol_completion_list,
    java_language_arch_info,
    default_print_array_index,
    default_pass_by_reference,
    default_get_string,
    LANG_MAGIC};

// The keys must be registered before anything above attaches data to an object file or asks for
// the Java types, and each is tied here to the function that cleans up or builds its data.
void _initialize_java_language(void) {
  jv_dynamics_objfile_data_key = register_objfile_data_with_cleanup(nullptr, jv_per_objfile_free);
  jv_type_objfile_data_key = register_objfile_data_with_cleanup(nullptr, jv_clear_object_type);
  java_type_data = kvtarch_data_register_post_init(build_java_types);
  add_language(&java_language_defn);
}
