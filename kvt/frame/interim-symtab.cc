// INTERIM: see interim-symtab.h.  Lookups over the tables a test installs;
// with none installed there are no symbols, sections or lines at all.
#include "kvt/frame/interim-symtab.h"

#include <cctype>

#include "kvt/frame/interim-core.h"
#include "kvt/interim.h"
#include "kvt/ui-file.h"

// Weak: a real definition, when its subsystem lands, takes the place.
#define KVT_INTERIM __attribute__((weak))

static const language_defn language_defns[] = {{language_unknown, "unknown"},
                                               {language_auto, "auto"},
                                               {language_c, "c"},
                                               {language_cplus, "c++"},
                                               {language_asm, "asm"}};
KVT_INTERIM enum language_mode_kind language_mode = language_mode_auto;
KVT_INTERIM const language_defn *current_language = &language_defns[language_c];
KVT_INTERIM void set_language(enum language lang) { current_language = &language_defns[lang]; }
KVT_INTERIM const language_defn *language_def(enum language lang) { return &language_defns[lang]; }
KVT_INTERIM const char *language_str(enum language lang) { return language_defns[lang].la_name; }

KVT_INTERIM void print_source_lines(symtab *s, int line, int, int) {
  printf_filtered("%d\tin %s\n", line, s != nullptr ? s->filename : "??");
}
KVT_INTERIM int get_lines_to_list(void) { return 10; }
KVT_INTERIM const char *symtab_to_fullname(symtab *s) {
  return s->fullname != nullptr ? s->fullname : s->filename;
}
KVT_INTERIM void set_current_source_symtab_and_line(const symtab_and_line *) {}
KVT_INTERIM void set_default_breakpoint(int, program_space *, CORE_ADDR, symtab *, int) {}

// Expressions: integers only, as the shell's interim parser reads them.
KVT_INTERIM value *parse_and_eval(const char *exp) {
  // Without a program there may be no architecture with types: a 64-bit
  // integer of a private record serves.
  static type *long_type;
  if (long_type == nullptr) {
    kvtarch_info info;
    kvtarch_info_init(&info);
    info.oxl_arch_info = default_oxl_arch;
    info.byte_order = OXL_ENDIAN_LITTLE;
    long_type = arch_interim_type(kvtarch_alloc(&info, nullptr), "long", 8, ARCH_TYPE_INT);
  }
  LONGEST v = parse_and_eval_long(exp);
  value *val = allocate_value(long_type);
  store_signed_integer(value_contents_raw(val), 8, OXL_ENDIAN_LITTLE, v);
  return val;
}
KVT_INTERIM LONGEST value_as_long(value *val) {
  return extract_signed_integer(value_contents(val), TYPE_LENGTH(value_type(val)),
                                OXL_ENDIAN_LITTLE);
}
KVT_INTERIM CORE_ADDR value_as_address(value *val) {
  return extract_unsigned_integer(value_contents(val), TYPE_LENGTH(value_type(val)),
                                  OXL_ENDIAN_LITTLE) &
         0xffffffffu;
}
KVT_INTERIM void get_user_print_options(value_print_options *opts) { *opts = {1, 0, 1}; }
KVT_INTERIM void get_raw_print_options(value_print_options *opts) { *opts = {1, 0, 0}; }
KVT_INTERIM int common_val_print(value *val, ui_file *stream, int, const value_print_options *,
                     const language_defn *) {
  fprintf_filtered(stream, "%s", plongest(value_as_long(val)));
  return 0;
}
KVT_INTERIM void print_variable_and_value(const char *name, symbol *var, frame_record *frame,
                              ui_file *stream, int indent) {
  if (name == nullptr)
    name = SYMBOL_PRINT_NAME(var);
  fprintf_filtered(stream, "%s%s = ", n_spaces(2 * indent), name);
  value *val = read_var_value(var, frame);
  value_print_options opts;
  get_user_print_options(&opts);
  common_val_print(val, stream, indent, &opts, current_language);
  fprintf_filtered(stream, "\n");
}

KVT_INTERIM void fprintf_symbol_filtered(ui_file *stream, const char *name, enum language, int) {
  fputs_filtered(name, stream);
}

KVT_INTERIM symtabs_and_lines decode_line_spec(const char *string, int) {
  minimal_symbol *m = lookup_minimal_symbol(string, nullptr, nullptr);
  if (m == nullptr)
    error(_("Function \"%s\" not defined."), string);
  symtabs_and_lines sals;
  sals.sals = static_cast<symtab_and_line *>(xmalloc(sizeof(symtab_and_line)));
  sals.nelts = 1;
  sals.sals[0] = find_pc_line(m->address, 0);
  sals.sals[0].pc = m->address;
  return sals;
}
