// The C family of languages (C, C++, assembler, minimal): their parser,
// evaluator of string and character literals, character and string
// printing, and value and type printers.
#ifndef KVT_LANG_C_LANG_H
#define KVT_LANG_C_LANG_H

#include <string>
#include <vector>

#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"

struct language_defn;
struct value_print_options;

// The kind of a string or character literal.
enum c_string_type {
  C_STRING = 0,
  C_WIDE_STRING = 1,
  C_STRING_16 = 2,
  C_STRING_32 = 3,
  C_CHAR = 4,
  C_WIDE_CHAR = 5,
  C_CHAR_16 = 6,
  C_CHAR_32 = 7
};

int c_parse(void);
void c_error(const char *msg);
int c_parse_escape(const char **ptr, std::string *output);

extern const exp_descriptor exp_descriptor_c;
// The C record under NAME and NUMBER, for the C family and the languages
// that print and parse as C does to start theirs from.
language_defn c_family_language(const char *name, enum language number);
// The primitive types the C records and Pascal's share, in lookup order.
std::vector<type *> c_core_primitive_types(kvtarch *arch);
extern const op_print c_op_print_tab[];
value *evaluate_subexp_c(type *expect_type, expression *exp, int *pos, enum noside noside);

enum c_string_type classify_type(type *elttype, kvtarch *arch, const char **encoding);
const char *charset_for_string_type(enum c_string_type str_type, kvtarch *arch);
void c_printchar(int c, type *t, ui_file *stream);
void c_emit_char(int c, type *t, ui_file *stream, int quoter);
la_printstr_ftype c_printstr;
void c_get_string(value *val, unsigned char **buffer, int *length, type **char_type,
                  const char **charset);

la_val_print_ftype c_val_print;
int c_value_print(value *val, ui_file *stream, const value_print_options *options);
int c_textual_element_type(type *t, char format);

la_print_type_ftype c_print_type;
void c_print_typedef(type *t, symbol *new_symbol, ui_file *stream);
void c_type_print_base(type *t, ui_file *stream, int show, int level);
void c_type_print_varspec_prefix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                 int need_post_space);
void c_type_print_varspec_suffix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                 int demangled_args);
void c_type_print_args(type *t, ui_file *stream, int linkage_name, enum language language);

void c_language_arch_info(kvtarch *arch, struct language_arch_info *lai);

int cp_is_vtbl_ptr_type(type *t);
int cp_is_vtbl_member(type *t);
void cp_print_class_member(const unsigned char *valaddr, type *t, ui_file *stream,
                           const char *prefix);

#endif
