// INTERIM: weak stand-ins for the reader's types, names and symbols,
// so that units expand into symbol tables before those parts
// land; the real definitions replace them at link time and then this file
// goes.  Every type is int (a function returns int), names are DW_AT_name
// unqualified, and symbols are made for functions, variables, parameters
// and type names only.
#include "kvt/dwarf/dwarf2read-internal.h"

#include <cstring>

#include "kvt/dwarf/dwarf2loc.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"

#define KVT_INTERIM __attribute__((weak))

// ---- Types ----

KVT_INTERIM type *die_type(die_info *, dwarf2_cu *cu) { return objfile_type(cu->objfile)->builtin_int; }

KVT_INTERIM type *read_type_die(die_info *die, dwarf2_cu *cu) {
  type *t = objfile_type(cu->objfile)->builtin_int;
  switch (die->tag) {
  case DW_TAG_subprogram:
  case DW_TAG_inlined_subroutine:
  case DW_TAG_subroutine_type:
    return lookup_function_type(t);
  default:
    return t;
  }
}

KVT_INTERIM type *die_containing_type(die_info *, dwarf2_cu *) { return nullptr; }
KVT_INTERIM type *get_die_type(die_info *, dwarf2_cu *) { return nullptr; }
KVT_INTERIM type *set_die_type(die_info *, type *type, dwarf2_cu *) { return type; }
KVT_INTERIM void process_structure_scope(die_info *, dwarf2_cu *) {}
KVT_INTERIM void process_enumeration_scope(die_info *, dwarf2_cu *) {}
KVT_INTERIM void compute_delayed_physnames(dwarf2_cu *) {}

// ---- Names ----

KVT_INTERIM const char *dwarf2_name(die_info *die, dwarf2_cu *cu) {
  attribute *attr = dwarf2_attr(die, DW_AT_name, cu);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp))
    return attr->u.str;
  if (die->tag == DW_TAG_namespace)
    return "(anonymous namespace)";
  return nullptr;
}

KVT_INTERIM const char *dwarf2_full_name(const char *name, die_info *die, dwarf2_cu *cu) {
  return name != nullptr ? name : dwarf2_name(die, cu);
}

KVT_INTERIM const char *dwarf2_physname(const char *name, die_info *die, dwarf2_cu *cu) {
  return dwarf2_full_name(name, die, cu);
}

KVT_INTERIM const char *dwarf2_canonicalize_name(const char *name, dwarf2_cu *, objfile *) { return name; }

KVT_INTERIM const char *determine_prefix(die_info *, dwarf2_cu *) { return ""; }

KVT_INTERIM char *typename_concat(const char *prefix, const char *suffix, int, dwarf2_cu *cu) {
  std::string s = prefix != nullptr && *prefix != '\0' ? std::string(prefix) + "::" : std::string();
  s += suffix != nullptr ? suffix : "";
  char *out = static_cast<char *>(objfile_pool_alloc(cu->objfile, s.size() + 1));
  memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

KVT_INTERIM void read_import_statement(die_info *, dwarf2_cu *) {}

KVT_INTERIM void read_namespace(die_info *die, dwarf2_cu *cu) {
  for (die_info *child = die->child; child != nullptr && child->tag != 0; child = child->sibling)
    process_die(child, cu);
}

// ---- Symbols ----

KVT_INTERIM int dwarf2_flag_true_p(die_info *die, unsigned name, dwarf2_cu *cu) {
  attribute *attr = dwarf2_attr(die, name, cu);
  return attr != nullptr && attr->u.unsnd != 0;
}

KVT_INTERIM int die_is_declaration(die_info *die, dwarf2_cu *cu) {
  return dwarf2_flag_true_p(die, DW_AT_declaration, cu) && dwarf2_attr(die, DW_AT_specification, cu) == nullptr;
}

// Only a lone DW_OP_addr (0x03) or DW_OP_constu (0x10) has a static value.
KVT_INTERIM CORE_ADDR decode_locdesc(dwarf_block *blk, dwarf2_cu *cu) {
  if (blk == nullptr || blk->size == 0)
    return 0;
  oxl_cursor c(blk->data, blk->size, abfd_big_endian(cu->objfile->obfd));
  unsigned op = c.u8();
  CORE_ADDR v = 0;
  if (op == 0x03)
    v = read_address(c, cu);
  else if (op == 0x10)
    v = CORE_ADDR(c.uleb());
  return c.ok() ? v : 0;
}

KVT_INTERIM void dwarf2_symbol_mark_computed(attribute *attr, symbol *sym, dwarf2_cu *cu) {
  if (!attr_form_is_block(attr))
    return;
  auto *baton = static_cast<dwarf2_locexpr_baton *>(objfile_pool_alloc(cu->objfile, sizeof(dwarf2_locexpr_baton)));
  baton->data = attr->u.blk->data;
  baton->size = attr->u.blk->size;
  baton->per_cu = cu->per_cu;
  SYMBOL_COMPUTED_OPS(sym) = &dwarf2_locexpr_funcs;
  SYMBOL_LOCATION_BATON(sym) = baton;
}

KVT_INTERIM symbol *new_symbol_full(die_info *die, type *type, dwarf2_cu *cu, symbol *space) {
  objfile *objfile = cu->objfile;
  const char *name = dwarf2_name(die, cu);
  if (name == nullptr)
    return nullptr;
  unsigned tag = die->tag;
  if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine && tag != DW_TAG_variable &&
      tag != DW_TAG_formal_parameter && tag != DW_TAG_typedef && tag != DW_TAG_base_type &&
      tag != DW_TAG_subrange_type && tag != DW_TAG_label)
    return nullptr;
  symbol *sym = space;
  if (sym == nullptr)
    sym = static_cast<symbol *>(objfile_pool_alloc(objfile, sizeof(symbol)));
  *sym = symbol{};
  symbol_set_language(sym, dwarf2_cu_language(cu));
  const char *linkagename = dwarf2_physname(name, die, cu);
  SYMBOL_SET_NAMES(sym, linkagename, int(strlen(linkagename)), 0, objfile);
  SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
  SYMBOL_CLASS(sym) = LOC_OPTIMIZED_OUT;
  SYMBOL_TYPE(sym) = type != nullptr ? type : die_type(die, cu);
  attribute *attr = dwarf2_attr(die, tag == DW_TAG_inlined_subroutine ? DW_AT_call_line : DW_AT_decl_line, cu);
  if (attr != nullptr)
    SYMBOL_LINE(sym) = unsigned(attr->u.unsnd);
  attr = dwarf2_attr(die, tag == DW_TAG_inlined_subroutine ? DW_AT_call_file : DW_AT_decl_file, cu);
  if (attr != nullptr && cu->line_header != nullptr) {
    uint64_t file = attr->u.unsnd;
    if (file >= 1 && file <= cu->line_header->file_names.size())
      SYMBOL_SYMTAB(sym) = cu->line_header->file_names[size_t(file - 1)].symtab;
  }
  CORE_ADDR baseaddr = objfile_text_offset(objfile);
  pending **list = static_cast<pending **>(cu->list_in_scope);
  bool external = dwarf2_flag_true_p(die, DW_AT_external, cu);
  switch (tag) {
  case DW_TAG_label:
    attr = dwarf2_attr(die, DW_AT_low_pc, cu);
    if (attr != nullptr)
      SYMBOL_VALUE_ADDRESS(sym) = attr->u.addr + baseaddr;
    SYMBOL_CLASS(sym) = LOC_LABEL;
    SYMBOL_TYPE(sym) = objfile_type(objfile)->builtin_core_addr;
    SYMBOL_DOMAIN(sym) = LABEL_DOMAIN;
    add_symbol_to_list(sym, list);
    break;
  case DW_TAG_subprogram:
    SYMBOL_CLASS(sym) = LOC_BLOCK;
    add_symbol_to_list(sym, external ? &global_symbols : list);
    break;
  case DW_TAG_inlined_subroutine:
    SYMBOL_CLASS(sym) = LOC_BLOCK;
    SYMBOL_INLINED(sym) = 1;
    add_symbol_to_list(sym, list);
    break;
  case DW_TAG_variable:
  case DW_TAG_formal_parameter:
    attr = dwarf2_attr(die, DW_AT_location, cu);
    if (attr != nullptr && attr_form_is_block(attr) && attr->u.blk->size > 0 && attr->u.blk->data[0] == 0x03 &&
        attr->u.blk->size == 1u + cu->header.addr_size) {
      SYMBOL_CLASS(sym) = LOC_STATIC;
      SYMBOL_VALUE_ADDRESS(sym) = decode_locdesc(attr->u.blk, cu) + baseaddr;
    } else if (attr != nullptr && attr_form_is_block(attr) && attr->u.blk->size > 0) {
      SYMBOL_CLASS(sym) = LOC_COMPUTED;
      dwarf2_symbol_mark_computed(attr, sym, cu);
    }
    if (tag == DW_TAG_formal_parameter) {
      SYMBOL_IS_ARGUMENT(sym) = 1;
      add_symbol_to_list(sym, list);
    } else if (external && list == &file_symbols)
      add_symbol_to_list(sym, &global_symbols);
    else if (!die_is_declaration(die, cu))
      add_symbol_to_list(sym, list);
    break;
  default:
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    add_symbol_to_list(sym, list == &local_symbols ? list : &file_symbols);
    break;
  }
  return sym;
}

KVT_INTERIM symbol *new_symbol(die_info *die, type *type, dwarf2_cu *cu) {
  return new_symbol_full(die, type, cu, nullptr);
}

// ---- The index reader's quick records ----

KVT_INTERIM symtab *dw2_quick_symtab(dwarf2_per_cu_data *) { return nullptr; }
KVT_INTERIM void dw2_quick_set_symtab(dwarf2_per_cu_data *, symtab *) {}
