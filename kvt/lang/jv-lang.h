// Java: the language record and its evaluator, the Java primitive types,
// type signatures and method names, and the classes read out of the
// running program's memory; the expression parser and the printers.
#ifndef KVT_LANG_JV_LANG_H
#define KVT_LANG_JV_LANG_H

#include "kvt/format.h"
#include "kvt/lang/language.h"
#include "kvt/value/doublest.h"

struct kvtarch;
struct objalloc;
struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_options;

struct builtin_java_type {
  struct type *builtin_int;
  struct type *builtin_byte;
  struct type *builtin_short;
  struct type *builtin_long;
  struct type *builtin_boolean;
  struct type *builtin_char;
  struct type *builtin_float;
  struct type *builtin_double;
  struct type *builtin_void;
};
const struct builtin_java_type *builtin_java_type(struct kvtarch *arch);

// The parser (jv-exp.y).
int java_parse(void);
void java_error(const char *message);
// The literal of LEN characters at P: INTEGER_LITERAL, FLOATING_POINT_LITERAL
// or ERROR, with the value and type in *IVAL / *DVAL and *TYPE.  Raises
// "Numeric constant too large".
int java_parse_number(const char *p, int len, int parsed_float, ULONGEST *ival, DOUBLEST *dval,
                      struct type **t);
// The parser's token numbers of the three results above.
extern const int java_token_integer, java_token_float, java_token_error;

char *java_demangle(const char *mangled, int options);
char *java_class_name_from_physname(const char *physname);
void java_emit_char(int c, struct type *t, struct ui_file *stream, int quoter);

struct type *java_primitive_type(struct kvtarch *arch, int signature);
const char *java_primitive_type_name(int signature);
struct type *java_primitive_type_from_name(struct kvtarch *arch, const char *name, int namelen);
struct type *java_array_type(struct type *t, int dims);

int java_demangled_signature_length(const char *signature);
void java_demangled_signature_copy(char *result, const char *signature);
char *java_demangle_type_signature(const char *signature);

struct type *java_lookup_class(const char *name);
int is_object_type(struct type *t);
struct type *get_java_object_type(void);
int get_java_object_header_size(struct kvtarch *arch);
struct value *java_class_from_object(struct value *obj_val);
struct type *type_from_class(struct kvtarch *arch, struct value *clas);
char *get_java_utf8_name(struct objalloc *pool, struct value *name);

// The printers (jv-valprint.cc, jv-typeprint.cc).
int java_value_print(struct value *val, struct ui_file *stream,
                     const struct value_print_options *options);
la_val_print_ftype java_val_print;
la_print_type_ftype java_print_type;

#endif
