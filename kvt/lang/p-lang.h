// Pascal: the language record, characters and strings in Pascal notation
// ('abc'#10'def'), the two string record layouts, the main program's name
// from the run time's marker symbols, and the type and value printers.
#ifndef KVT_LANG_P_LANG_H
#define KVT_LANG_P_LANG_H

#include "kvt/format.h"
#include "kvt/lang/language.h"

struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_options;

int pascal_parse(void);
void pascal_error(const char *message);

const char *pascal_main_name(void);

// Whether T is a Pascal string record: 2 (fields length and st), 3
// (Capacity, length and the characters) or 0; the out-parameters may be
// null.
int is_pascal_string_type(struct type *t, int *length_pos, int *length_size, int *string_pos,
                          struct type **char_type, const char **arrayname);

void pascal_printchar(int c, struct type *t, struct ui_file *stream);
void pascal_emit_char(int c, struct type *t, struct ui_file *stream, int quoter);
la_printstr_ftype pascal_printstr;

la_print_type_ftype pascal_print_type;
void pascal_print_typedef(struct type *t, struct symbol *new_symbol, struct ui_file *stream);
void pascal_type_print_base(struct type *t, struct ui_file *stream, int show, int level);
void pascal_type_print_varspec_prefix(struct type *t, struct ui_file *stream, int show,
                                      int passed_a_ptr);
void pascal_type_print_varspec_suffix(struct type *t, struct ui_file *stream, int show,
                                      int passed_a_ptr, int demangled_args);
void pascal_type_print_method_args(const char *physname, const char *methodname,
                                   struct ui_file *stream);

la_val_print_ftype pascal_val_print;
int pascal_value_print(struct value *val, struct ui_file *stream,
                       const struct value_print_options *options);
void pascal_object_print_value_fields(struct type *t, const unsigned char *valaddr,
                                      CORE_ADDR address, struct ui_file *stream, int recurse,
                                      const struct value *val,
                                      const struct value_print_options *options,
                                      struct type **dont_print_vb, int dont_print_statmem);

#endif
