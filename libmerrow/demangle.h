// The C++ symbol demangler: the ABI-v3 mangling (and its Java variant), the
// older manglings (zuk, lucid, arm, hp, edg) and encoded Ada names, behind one
// entry, cplus_demangle.  Also the component-tree interface through which the
// debugger builds, inspects and prints demangled names itself.
#ifndef LIBMERROW_DEMANGLE_H
#define LIBMERROW_DEMANGLE_H

#include <cstddef>

extern "C" {

// Option bits of every demangling entry.  The style bits below travel in the
// same word.
constexpr int DMGL_NO_OPTS = 0;
constexpr int DMGL_PARAMS = 0x1;       // print function parameter lists
constexpr int DMGL_ANSI = 0x2;         // print const, volatile and __restrict (older styles)
constexpr int DMGL_JAVA = 0x4;         // Java spelling
constexpr int DMGL_VERBOSE = 0x8;      // full expansions of the standard substitutions
constexpr int DMGL_TYPES = 0x10;       // a name without "_Z" may be a bare type
constexpr int DMGL_RET_POSTFIX = 0x20; // parameters before the return type
constexpr int DMGL_STYLE_MASK = 0xff04;

// Demangling styles; each is also an option bit (none has every bit set).
enum demangling_styles {
  no_demangling = -1,
  unknown_demangling = 0,
  auto_demangling = 0x100,
  zuk_demangling = 0x200,
  lucid_demangling = 0x400,
  arm_demangling = 0x800,
  hp_demangling = 0x1000,
  edg_demangling = 0x2000,
  zuk_v3_demangling = 0x4000,
  java_demangling = 0x4,
  kesh_demangling = 0x8000
};

struct demangler_engine {
  const char *demangling_style_name;
  enum demangling_styles demangling_style;
  const char *demangling_style_doc;
};

// The style table, ended by a row whose name is null and whose style is 0.
extern const struct demangler_engine libmerrow_demanglers[];

// The process-wide style, initially auto_demangling.
extern enum demangling_styles current_demangling_style;

// Returns a new heap string (free it) or null when NAME is not mangled in the
// selected style.
char *cplus_demangle(const char *mangled, int options);
enum demangling_styles cplus_demangle_set_style(enum demangling_styles style);
enum demangling_styles cplus_demangle_name_to_style(const char *name);
void set_cplus_marker_for_demangling(int ch);

// Operator names of the older manglings, for the debugger's method lookup.
// RESULT (RESULT_SIZE bytes) receives the source form ("operator+"); a text
// that does not fit fails.
int cplus_demangle_opname(const char *opname, char *result, size_t result_size,
                          int options);
const char *cplus_mangle_opname(const char *opname, int options);

// Encoded Ada names; never fails (an undecodable name comes back in <>).
char *ada_demangle(const char *mangled, int options);

// The ABI-v3 demangler.
char *cplus_demangle_v3(const char *mangled, int options);
char *java_demangle_v3(const char *mangled);
// As cplus_demangle_v3, for a caller that demangles many names: MANGLED has
// LEN characters before its NUL, and the text goes into *BUF, a block of
// *SIZE bytes from malloc (or null and 0) that grows as needed and is kept
// for the next call.  The length of the text, or -1 when the name does not
// demangle.
long cplus_demangle_v3_reuse(const char *mangled, size_t len, int options, char **buf,
                             size_t *size);

// Callback forms: the text arrives in NUL-terminated chunks of at most 255
// characters; nothing is allocated for the result.
typedef void (*demangle_callbackref)(const char *text, size_t len, void *opaque);
int cplus_demangle_v3_callback(const char *mangled, int options,
                               demangle_callbackref callback, void *opaque);
int java_demangle_v3_callback(const char *mangled,
                              demangle_callbackref callback, void *opaque);

// 0, or the constructor kind (1 complete, 2 base, 3 complete allocating).
int is_zuk_v3_mangled_ctor(const char *name);
// 0, or the destructor kind (1 deleting, 2 complete, 3 base).
int is_zuk_v3_mangled_dtor(const char *name);

// Component trees.
enum demangle_component_type {
  DEMANGLE_COMPONENT_NAME,
  DEMANGLE_COMPONENT_QUAL_NAME,
  DEMANGLE_COMPONENT_LOCAL_NAME,
  DEMANGLE_COMPONENT_TYPED_NAME,
  DEMANGLE_COMPONENT_TEMPLATE,
  DEMANGLE_COMPONENT_TEMPLATE_PARAM,
  DEMANGLE_COMPONENT_FUNCTION_PARAM,
  DEMANGLE_COMPONENT_CTOR,
  DEMANGLE_COMPONENT_DTOR,
  DEMANGLE_COMPONENT_VTABLE,
  DEMANGLE_COMPONENT_VTT,
  DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE,
  DEMANGLE_COMPONENT_TYPEINFO,
  DEMANGLE_COMPONENT_TYPEINFO_NAME,
  DEMANGLE_COMPONENT_TYPEINFO_FN,
  DEMANGLE_COMPONENT_THUNK,
  DEMANGLE_COMPONENT_VIRTUAL_THUNK,
  DEMANGLE_COMPONENT_COVARIANT_THUNK,
  DEMANGLE_COMPONENT_JAVA_CLASS,
  DEMANGLE_COMPONENT_GUARD,
  DEMANGLE_COMPONENT_REFTEMP,
  DEMANGLE_COMPONENT_HIDDEN_ALIAS,
  DEMANGLE_COMPONENT_SUB_STD,
  DEMANGLE_COMPONENT_RESTRICT,
  DEMANGLE_COMPONENT_VOLATILE,
  DEMANGLE_COMPONENT_CONST,
  DEMANGLE_COMPONENT_RESTRICT_THIS,
  DEMANGLE_COMPONENT_VOLATILE_THIS,
  DEMANGLE_COMPONENT_CONST_THIS,
  DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL,
  DEMANGLE_COMPONENT_POINTER,
  DEMANGLE_COMPONENT_REFERENCE,
  DEMANGLE_COMPONENT_RVALUE_REFERENCE,
  DEMANGLE_COMPONENT_COMPLEX,
  DEMANGLE_COMPONENT_IMAGINARY,
  DEMANGLE_COMPONENT_BUILTIN_TYPE,
  DEMANGLE_COMPONENT_VENDOR_TYPE,
  DEMANGLE_COMPONENT_FUNCTION_TYPE,
  DEMANGLE_COMPONENT_ARRAY_TYPE,
  DEMANGLE_COMPONENT_PTRMEM_TYPE,
  DEMANGLE_COMPONENT_FIXED_TYPE,
  DEMANGLE_COMPONENT_VECTOR_TYPE,
  DEMANGLE_COMPONENT_ARGLIST,
  DEMANGLE_COMPONENT_TEMPLATE_ARGLIST,
  DEMANGLE_COMPONENT_OPERATOR,
  DEMANGLE_COMPONENT_EXTENDED_OPERATOR,
  DEMANGLE_COMPONENT_CAST,
  DEMANGLE_COMPONENT_UNARY,
  DEMANGLE_COMPONENT_BINARY,
  DEMANGLE_COMPONENT_BINARY_ARGS,
  DEMANGLE_COMPONENT_TRINARY,
  DEMANGLE_COMPONENT_TRINARY_ARG1,
  DEMANGLE_COMPONENT_TRINARY_ARG2,
  DEMANGLE_COMPONENT_LITERAL,
  DEMANGLE_COMPONENT_LITERAL_NEG,
  DEMANGLE_COMPONENT_JAVA_RESOURCE,
  DEMANGLE_COMPONENT_COMPOUND_NAME,
  DEMANGLE_COMPONENT_CHARACTER,
  DEMANGLE_COMPONENT_NUMBER,
  DEMANGLE_COMPONENT_DECLTYPE,
  DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS,
  DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS,
  DEMANGLE_COMPONENT_LAMBDA,
  DEMANGLE_COMPONENT_DEFAULT_ARG,
  DEMANGLE_COMPONENT_UNNAMED_TYPE,
  DEMANGLE_COMPONENT_PACK_EXPANSION
};

// Print kinds of the builtin types, for literals.
enum d_builtin_type_print {
  D_PRINT_DEFAULT,
  D_PRINT_INT,
  D_PRINT_UNSIGNED,
  D_PRINT_LONG,
  D_PRINT_UNSIGNED_LONG,
  D_PRINT_LONG_LONG,
  D_PRINT_UNSIGNED_LONG_LONG,
  D_PRINT_BOOL,
  D_PRINT_FLOAT,
  D_PRINT_VOID
};

struct demangle_operator_info {
  const char *code;
  const char *name;
  int len;
  int args;
};

struct demangle_builtin_type_info {
  const char *name;
  int len;
  const char *java_name;
  int java_len;
  enum d_builtin_type_print print;
};

// 52 rows and a terminating row of nulls.
extern const struct demangle_operator_info cplus_demangle_operators[];
#define D_BUILTIN_TYPE_COUNT 33
extern const struct demangle_builtin_type_info
    cplus_demangle_builtin_types[D_BUILTIN_TYPE_COUNT];

enum zuk_v3_ctor_kinds {
  zuk_v3_complete_object_ctor = 1,
  zuk_v3_base_object_ctor,
  zuk_v3_complete_object_allocating_ctor
};
enum zuk_v3_dtor_kinds {
  zuk_v3_deleting_dtor = 1,
  zuk_v3_complete_object_dtor,
  zuk_v3_base_object_dtor
};

struct demangle_component {
  enum demangle_component_type type;
  union {
    struct { const char *s; int len; } s_name;
    struct { const struct demangle_operator_info *op; } s_operator;
    struct { int args; struct demangle_component *name; } s_extended_operator;
    struct {
      struct demangle_component *length;
      short accum;
      short sat;
    } s_fixed;
    struct { enum zuk_v3_ctor_kinds kind; struct demangle_component *name; } s_ctor;
    struct { enum zuk_v3_dtor_kinds kind; struct demangle_component *name; } s_dtor;
    struct { const struct demangle_builtin_type_info *type; } s_builtin;
    struct { const char *string; int len; } s_string;
    struct { long number; } s_number;
    struct { int character; } s_character;
    struct { struct demangle_component *left, *right; } s_binary;
    struct { struct demangle_component *sub; int num; } s_unary_num;
  } u;
};

int cplus_demangle_fill_component(struct demangle_component *fill,
                                  enum demangle_component_type kind,
                                  struct demangle_component *left,
                                  struct demangle_component *right);
int cplus_demangle_fill_name(struct demangle_component *fill, const char *s,
                             int len);
int cplus_demangle_fill_builtin_type(struct demangle_component *fill,
                                     const char *type_name);
int cplus_demangle_fill_operator(struct demangle_component *fill,
                                 const char *opname, int args);
int cplus_demangle_fill_extended_operator(struct demangle_component *fill,
                                          int numargs,
                                          struct demangle_component *nm);
int cplus_demangle_fill_ctor(struct demangle_component *fill,
                             enum zuk_v3_ctor_kinds kind,
                             struct demangle_component *name);
int cplus_demangle_fill_dtor(struct demangle_component *fill,
                             enum zuk_v3_dtor_kinds kind,
                             struct demangle_component *name);

// Parses MANGLED into a tree whose nodes live in one block stored in *MEM;
// the caller frees *MEM with free().  The tree points into MANGLED.
struct demangle_component *cplus_demangle_v3_components(const char *mangled,
                                                        int options,
                                                        void **mem);

// Prints a tree.  *ALLOCATED_SIZE receives the buffer size, 1 when an
// allocation failed, 0 when the tree could not be printed.
char *cplus_demangle_print(int options, const struct demangle_component *tree,
                           int estimated_length, size_t *allocated_size);
int cplus_demangle_print_callback(int options,
                                  const struct demangle_component *tree,
                                  demangle_callbackref callback, void *opaque);

} // extern "C"

#endif
