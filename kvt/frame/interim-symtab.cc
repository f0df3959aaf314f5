// INTERIM: see interim-symtab.h.  Lookups over the tables a test installs;
// with none installed there are no symbols, sections or lines at all.
#include "kvt/frame/interim-symtab.h"

#include <cctype>

#include "kvt/frame/interim-core.h"
#include "kvt/interim.h"
#include "kvt/ui-file.h"

// Weak: a real definition, when its subsystem lands, takes the place.
#define KVT_INTERIM __attribute__((weak))

static interim_symbols *syms;
KVT_INTERIM objfile *symfile_objfile;

void interim_set_symbols(interim_symbols *s) {
  syms = s;
  symfile_objfile = s != nullptr ? reinterpret_cast<objfile *>(s) : nullptr;
}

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

KVT_INTERIM int block_inlined_p(const block *bl) { return bl->inlined; }
KVT_INTERIM symbol *block_linkage_function(const block *bl) {
  while (bl != nullptr && (bl->function == nullptr || bl->inlined))
    bl = bl->superblock;
  return bl != nullptr ? bl->function : nullptr;
}
KVT_INTERIM int contained_in(const block *a, const block *b) {
  if (a == nullptr || b == nullptr)
    return 0;
  for (; a != nullptr; a = a->superblock)
    if (a == b)
      return 1;
  return 0;
}
KVT_INTERIM block *block_for_pc(CORE_ADDR pc) {
  if (syms == nullptr || syms->blocks == nullptr)
    return nullptr;
  block *best = nullptr;
  for (block **b = syms->blocks; *b != nullptr; b++)
    if (pc >= (*b)->startaddr && pc < (*b)->endaddr &&
        (best == nullptr || contained_in(*b, best)))
      best = *b;
  return best;
}
KVT_INTERIM block *block_for_pc_sect(CORE_ADDR pc, obj_section *) { return block_for_pc(pc); }
struct blockvector {
  int unused;
};
static blockvector the_blockvector;
KVT_INTERIM blockvector *blockvector_for_pc(CORE_ADDR pc, int *) {
  return block_for_pc(pc) != nullptr ? &the_blockvector : nullptr;
}
KVT_INTERIM addrmap *BLOCKVECTOR_MAP(blockvector *) {
  return syms != nullptr && syms->have_addrmap ? reinterpret_cast<addrmap *>(&the_blockvector)
                                               : nullptr;
}
KVT_INTERIM void *addrmap_find(addrmap *, CORE_ADDR addr) { return block_for_pc(addr); }

static bool in_domain(const symbol *sym, domain_enum domain) {
  int d = sym->domain == UNDEF_DOMAIN ? VAR_DOMAIN : sym->domain;
  return d == domain;
}

KVT_INTERIM symbol *lookup_symbol(const char *name, const block *bl, domain_enum domain,
                                  int *is_a_field) {
  if (is_a_field != nullptr)
    *is_a_field = 0;
  for (; bl != nullptr; bl = bl->superblock) {
    int i;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(bl, i, sym)
    if (strcmp(sym->name, name) == 0 && in_domain(sym, domain))
      return sym;
  }
  // No block: the symbols of every block, as the global scope.
  if (syms != nullptr && syms->blocks != nullptr)
    for (block **b = syms->blocks; *b != nullptr; b++) {
      int i;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(*b, i, sym)
      if (strcmp(sym->name, name) == 0 && in_domain(sym, domain))
        return sym;
    }
  return nullptr;
}

KVT_INTERIM minimal_symbol *lookup_minimal_symbol(const char *name, const char *, objfile *) {
  if (syms == nullptr || syms->msymbols == nullptr)
    return nullptr;
  for (minimal_symbol *m = syms->msymbols; m->name != nullptr; m++)
    if (strcmp(m->name, name) == 0)
      return m;
  return nullptr;
}
KVT_INTERIM minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, obj_section *section) {
  if (syms == nullptr || syms->msymbols == nullptr)
    return nullptr;
  minimal_symbol *best = nullptr;
  for (minimal_symbol *m = syms->msymbols; m->name != nullptr; m++)
    if (m->address <= pc && (section == nullptr || m->section == section))
      best = m;
  // The first of several aliases at one address.
  while (best != nullptr && best > syms->msymbols && (best - 1)->address == best->address)
    best--;
  return best;
}
KVT_INTERIM minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc) {
  return lookup_minimal_symbol_by_pc_section(pc, find_pc_section(pc));
}

KVT_INTERIM obj_section *find_pc_section(CORE_ADDR pc) {
  if (syms == nullptr || syms->sections == nullptr)
    return nullptr;
  for (obj_section *s = syms->sections; s->endaddr != 0; s++)
    if (pc >= s->addr && pc < s->endaddr)
      return s;
  return nullptr;
}
KVT_INTERIM obj_section *find_pc_overlay(CORE_ADDR) { return nullptr; }
KVT_INTERIM obj_section *find_pc_mapped_section(CORE_ADDR pc) { return find_pc_section(pc); }
KVT_INTERIM CORE_ADDR overlay_mapped_address(CORE_ADDR pc, obj_section *) { return pc; }
KVT_INTERIM CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, obj_section *) { return pc; }
KVT_INTERIM int pc_in_unmapped_range(CORE_ADDR, obj_section *) { return 0; }
KVT_INTERIM int section_is_overlay(obj_section *) { return 0; }

KVT_INTERIM symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent) {
  symtab_and_line sal;
  init_sal(&sal);
  if (notcurrent)
    pc -= 1;
  if (syms == nullptr || syms->lines == nullptr)
    return sal;
  for (symtab_and_line *l = syms->lines; l->symtab != nullptr; l++)
    if (l->pc <= pc && pc < l->end) {
      sal = *l;
      break;
    }
  return sal;
}
KVT_INTERIM symtab *find_pc_sect_symtab(CORE_ADDR pc, obj_section *) {
  if (syms != nullptr)
    syms->lookups++;
  return find_pc_line(pc, 0).symtab;
}
KVT_INTERIM symtab *find_pc_symtab(CORE_ADDR pc) { return find_pc_sect_symtab(pc, nullptr); }
KVT_INTERIM symtab *find_pc_sect_symtab_via_partial(CORE_ADDR pc, obj_section *s) {
  return find_pc_sect_symtab(pc, s);
}
KVT_INTERIM void init_sal(symtab_and_line *sal) { memset(sal, 0, sizeof(*sal)); }
KVT_INTERIM const char *symtab_to_fullname(symtab *s) { return s->fullname; }
KVT_INTERIM void print_source_lines(symtab *s, int line, int, int) {
  printf_filtered("%d\tin %s\n", line, s->filename);
}
KVT_INTERIM int get_lines_to_list(void) { return 10; }
KVT_INTERIM void set_current_source_symtab_and_line(const symtab_and_line *) {}
KVT_INTERIM void set_default_breakpoint(int, program_space *, CORE_ADDR, symtab *, int) {}
KVT_INTERIM const char *solib_name_from_address(program_space *, CORE_ADDR) { return nullptr; }
KVT_INTERIM const char *main_name(void) { return syms != nullptr ? syms->main : "main"; }
KVT_INTERIM int entry_point_address_query(CORE_ADDR *entry_p) {
  if (syms == nullptr || !syms->have_entry)
    return 0;
  *entry_p = syms->entry;
  return 1;
}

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
KVT_INTERIM value *read_var_value(symbol *var, frame_record *frame) {
  type *t = var->sym_type != nullptr ? var->sym_type
                                     : builtin_type(get_frame_arch(frame))->builtin_int;
  value *val = allocate_value(t);
  store_signed_integer(value_contents_raw(val), TYPE_LENGTH(t), OXL_ENDIAN_LITTLE,
                       var->interim_value);
  return val;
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
