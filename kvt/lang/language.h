// Source languages: the language record through which parsing, evaluation,
// printing, symbol lookup and demangling are dispatched, the registry of
// records, the current language (chosen by hand or from the frame), the
// type-check, range-check and case-sensitivity settings, and the primitive
// types of each language per architecture.
#ifndef KVT_LANG_LANGUAGE_H
#define KVT_LANG_LANGUAGE_H

#include <span>

#include "kvt/format.h"

struct block;
struct expression;
struct exp_descriptor;
struct frame_record;
struct kvtarch;
struct op_print;
struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_options;

// The language numbers (enum language) are in kvt/defs.h.

enum range_mode_kind { range_mode_auto, range_mode_manual };
enum type_mode_kind { type_mode_auto, type_mode_manual };
enum case_mode_kind { case_mode_auto, case_mode_manual };
enum language_mode_kind { language_mode_auto, language_mode_manual };
enum range_check_kind { range_check_off, range_check_warn, range_check_on };
enum type_check_kind { type_check_off, type_check_warn, type_check_on };
enum case_sensitivity_kind { case_sensitive_on, case_sensitive_off };
enum array_ordering { array_row_major, array_column_major };
enum macro_expansion { macro_expansion_no, macro_expansion_c };

extern enum range_mode_kind range_mode;
extern enum type_mode_kind type_mode;
extern enum case_mode_kind case_mode;
extern enum language_mode_kind language_mode;
extern enum range_check_kind range_check;
extern enum type_check_kind type_check;
extern enum case_sensitivity_kind case_sensitivity;

// The primitive, string-character and boolean types of one language on one
// architecture.
struct language_arch_info {
  type **primitive_type_vector; // null-ended
  type *string_char_type;
  const char *bool_type_symbol; // looked up among the program's symbols first
  type *bool_type_default;
};

#define LANG_MAGIC 0xDE5E7

// The signatures of the record's printing slots, by which the languages'
// headers declare their own printers.
typedef void la_printstr_ftype(ui_file *stream, type *elttype, const unsigned char *string,
                               unsigned int length, const char *encoding, int force_ellipses,
                               const value_print_options *options);
typedef void la_print_type_ftype(type *t, const char *varstring, ui_file *stream, int show,
                                 int level);
typedef int la_val_print_ftype(type *t, const unsigned char *valaddr, int embedded_offset,
                               CORE_ADDR address, ui_file *stream, int recurse, const value *val,
                               const value_print_options *options);

struct language_defn {
  const char *la_name;
  enum language la_language;
  enum range_check_kind la_range_check;
  enum type_check_kind la_type_check;
  enum case_sensitivity_kind la_case_sensitivity;
  enum array_ordering la_array_ordering;
  enum macro_expansion la_macro_expansion;
  const exp_descriptor *la_exp_desc;
  int (*la_parser)(void);
  void (*la_error)(const char *message);
  void (*la_post_parser)(expression **expp, int void_context_p);
  void (*la_printchar)(int ch, type *chtype, ui_file *stream);
  la_printstr_ftype *la_printstr;
  void (*la_emitchar)(int ch, type *chtype, ui_file *stream, int quoter);
  la_print_type_ftype *la_print_type;
  void (*la_print_typedef)(type *t, symbol *new_symbol, ui_file *stream);
  la_val_print_ftype *la_val_print;
  int (*la_value_print)(value *val, ui_file *stream, const value_print_options *options);
  CORE_ADDR (*skip_trampoline)(frame_record *frame, CORE_ADDR pc);
  const char *la_name_of_this;
  symbol *(*la_lookup_symbol_nonlocal)(const char *name, const block *blk, int domain);
  type *(*la_lookup_transparent_type)(const char *name);
  char *(*la_demangle)(const char *mangled, int options);
  char *(*la_class_name_from_physname)(const char *physname);
  const op_print *la_op_print_tab;
  char c_style_arrays;
  char string_lower_bound;
  const char *(*la_word_break_characters)(void);
  char **(*la_make_symbol_completion_list)(char *text, char *word);
  void (*la_language_arch_info)(kvtarch *arch, language_arch_info *info);
  void (*la_print_array_index)(value *index_value, ui_file *stream,
                               const value_print_options *options);
  int (*la_pass_by_reference)(type *t);
  void (*la_get_string)(value *val, unsigned char **buffer, int *length, type **char_type,
                        const char **charset);
  long la_magic;
};

extern const language_defn *current_language;
extern const language_defn *expected_language;
extern const char lang_frame_mismatch_warn[];

void add_language(const language_defn *lang);
const language_defn *language_def(enum language lang);
const char *language_str(enum language lang);
enum language language_enum(const char *str);
enum language set_language(enum language lang);
void language_info(int quietly);

// Error or warning by the type-check and range-check settings.
void range_error(const char *fmt, ...) KVT_PRINTF(1, 2);
void type_error(const char *fmt, ...) KVT_PRINTF(1, 2);

CORE_ADDR skip_language_trampoline(frame_record *frame, CORE_ADDR pc);
char *language_demangle(const language_defn *current_language, const char *mangled,
                        int options);
char *language_class_name_from_physname(const language_defn *current_language,
                                        const char *physname);
int language_pass_by_reference(type *t);
int value_true(value *val);
int pointer_type(type *t);

type *language_lookup_primitive_type_by_name(const language_defn *la, kvtarch *arch,
                                             const char *name);
type *language_string_char_type(const language_defn *la, kvtarch *arch);
type *language_bool_type(const language_defn *la, kvtarch *arch);

// A language's primitive types as its arch info holds them: TYPES in the
// architecture's obstack, ended by a null.
type **primitive_type_vector(struct kvtarch *arch, std::span<type *const> types);

// Slot implementations shared by many records.
const char *default_word_break_characters(void);
// The lookup of a name outside the function's blocks for a language
// without namespaces: the static block, then the global symbols.
struct symbol *default_lookup_symbol_nonlocal(const char *name, const struct block *blk,
                                              int domain);
char **default_make_symbol_completion_list(char *text, char *word);
int default_pass_by_reference(type *t);
void default_print_array_index(value *index_value, ui_file *stream,
                               const value_print_options *options);
void default_get_string(value *val, unsigned char **buffer, int *length, type **char_type,
                        const char **charset);
void default_print_typedef(type *t, symbol *new_symbol, ui_file *stream);

// The current language's array questions, for the value operations.
int current_language_c_style_arrays(void);
int current_language_string_lower_bound(void);
// The complete type of an opaque NAME, as the current language finds it.
type *lookup_transparent_type(const char *name);

// What the start-up and the command loop ask.
void set_language_c(void);
int current_language_changed(void);
void check_frame_language_change(void);

#endif
