/*
 * Builds just enough of a symbol table for the location tests. A unit is made by driving the
 * symbol-table builder's global state in a fixed order: open the symtab, push the function's
 * context, add the variable, close the block, end the symtab. Location operations and batons can
 * be given to the symbols later, and the thin wrappers then run those operations or the value
 * system's readers on them. Units read from real DWARF bytes come from read_unit instead.
 */
#include "loc_symbols.h"

#include <cstring>

#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/symtab.h"
#include "loc_unit.h"

namespace loctest {

namespace {

// The symbol lives in the pool of OBJF. It is zeroed first, so fields a caller does not set, such
// as the operations and the baton, read as null.
symbol *new_symbol(objfile *objf, const char *name, address_class aclass) {
  symbol *s = static_cast<symbol *>(objfile_pool_alloc(objf, sizeof(symbol)));
  memset(static_cast<void *>(s), 0, sizeof *s);
  s->language = language_c;
  symbol_set_names(s, name, static_cast<int>(strlen(name)), 1, objf);
  SYMBOL_CLASS(s) = aclass;
  SYMBOL_DOMAIN(s) = VAR_DOMAIN;
  return s;
}

} // namespace

unit make_unit(objfile *objf, CORE_ADDR start, CORE_ADDR end, const symbol_computed_ops *fn_ops,
               void *fn_baton, type *var_type, const char *producer) {
  buildsym_init();
  start_symtab("loc.c", "/src", start);
  if (producer != nullptr)
    record_producer(producer);
  unit u;
  u.fn = new_symbol(objf, "fn", LOC_BLOCK);
  SYMBOL_COMPUTED_OPS(u.fn) = fn_ops;
  SYMBOL_LOCATION_BATON(u.fn) = fn_baton;
  add_symbol_to_list(u.fn, &global_symbols);
  // From here to pop_context, what goes on local_symbols belongs to the function, so the variable
  // must be added in between.
  struct context_stack *ctx = push_context(0, start);
  ctx->name = u.fn;
  u.var = new_symbol(objf, "v", LOC_COMPUTED);
  SYMBOL_TYPE(u.var) = var_type;
  add_symbol_to_list(u.var, &local_symbols);
  ctx = pop_context();
  finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, end, objf);
  // Puts back the list of locals that the context had saved for the enclosing scope.
  local_symbols = ctx->locals;
  record_line(current_subfile, 1, start);
  end_symtab(end, objf, 0);
  really_free_pendings(nullptr);
  return u;
}

void set_location(symbol *sym, const symbol_computed_ops *ops, void *baton) {
  SYMBOL_COMPUTED_OPS(sym) = ops;
  SYMBOL_LOCATION_BATON(sym) = baton;
}

void set_type(symbol *sym, type *t) { SYMBOL_TYPE(sym) = t; }

symbol *make_symbol(objfile *objf, const char *name, int aclass, long value, type *t) {
  symbol *s = new_symbol(objf, name, static_cast<address_class>(aclass));
  SYMBOL_VALUE(s) = value;
  SYMBOL_TYPE(s) = t;
  return s;
}

// The leading :: picks the global function, not this wrapper of the same name.
value *read_var_value(symbol *sym, frame_record *frame) {
  return ::read_var_value(sym, frame);
}
int symbol_read_needs_frame(symbol *sym) { return ::symbol_read_needs_frame(sym); }

// SYM must have its operations set; the pointer is followed unchecked.
value *read_variable(symbol *sym, frame_record *frame) {
  return SYMBOL_COMPUTED_OPS(sym)->read_variable(sym, frame);
}
int read_needs_frame(symbol *sym) { return SYMBOL_COMPUTED_OPS(sym)->read_needs_frame(sym); }
void describe_location(symbol *sym, CORE_ADDR addr, ui_file *stream) {
  SYMBOL_COMPUTED_OPS(sym)->describe_location(sym, addr, stream);
}

reader_unit read_reader_unit(kvtarch *arch, const char *name, int version, int addr_size,
                             const std::vector<const std::vector<uint8_t> *> &locations) {
  unit_shape shape;
  shape.version = version;
  shape.addr_size = addr_size;
  shape.locations = locations;
  read_unit_result r = read_unit(arch, name, shape);
  return {r.objf, r.per_cu, r.die_offsets};
}

void set_text_offset(objfile *objf, CORE_ADDR offset) { set_unit_text_offset(objf, offset); }

objfile *bare_objfile(kvtarch *arch, const char *name) {
  objfile *objf = allocate_objfile(nullptr, 0);
  objf->arch = arch;
  // The old name is freed and replaced by a heap copy.
  xfree(objf->name);
  objf->name = xstrdup(name);
  return objf;
}

} // namespace loctest
