// Reading variables: the value of a symbol of the symbol store in a frame,
// by its address class.  Kept apart from the rest of findvar while the
// frames' interim symbol records still define a symbol of their own
// shape; the real one is reached as kvtsym::read_var_value.
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/value/value.h"

namespace kvtsym {

// Tells whether read_var_value needs a frame for this symbol; it calls this itself and stops with
// an internal error if the frame is missing. Computed symbols answer through their own ops, and an
// unknown class counts as needing a frame.
int symbol_read_needs_frame(symbol *sym) {
  switch (SYMBOL_CLASS(sym)) {
  case LOC_COMPUTED: return SYMBOL_COMPUTED_OPS(sym)->read_needs_frame(sym);
  case LOC_REGISTER:
  case LOC_ARG:
  case LOC_REF_ARG:
  case LOC_REGPARM_ADDR:
  case LOC_LOCAL: return 1;
  case LOC_UNDEF:
  case LOC_CONST:
  case LOC_STATIC:
  case LOC_TYPEDEF:
  case LOC_LABEL:
  case LOC_BLOCK:
  case LOC_CONST_BYTES:
  case LOC_UNRESOLVED:
  case LOC_OPTIMIZED_OUT: return 0;
  default: return 1;
  }
}

// Translates an address through the symbol's section when overlay debugging is on; otherwise it
// passes the address through.
static CORE_ADDR overlayed(CORE_ADDR addr, symbol *var) {
  if (overlay_debugging != ovly_off)
    return symbol_overlayed_address(addr, SYMBOL_OBJ_SECTION(var));
  return addr;
}

// Classes that yield an address leave the switch and share the lazy ending; the others return from
// inside it. A null result means that the argument base is 0 or that an unresolved name has no
// minimal symbol, so callers must test for it.
value *read_var_value(symbol *var, frame_record *frame) {
  type *t = SYMBOL_TYPE(var);
  // The length must be known; the value keeps the typedef.
  check_typedef(t);
  if (symbol_read_needs_frame(var) && frame == nullptr)
    internal_error(__FILE__, __LINE__, _("read_var_value: no frame for a frame-relative symbol"));

  const int aclass = SYMBOL_CLASS(var);
  value *v = nullptr;
  // For these two classes the value is made elsewhere, by the symbol's ops or by
  // value_from_register, so v stays null until then.
  if (aclass != LOC_COMPUTED && aclass != LOC_REGISTER) {
    v = allocate_value(t);
    VALUE_LVAL(v) = lval_memory;
  }
  const int byte_order =
      get_type_arch(t) != nullptr ? kvtarch_byte_order(get_type_arch(t)) : OXL_ENDIAN_LITTLE;
  CORE_ADDR addr;
  switch (aclass) {
  case LOC_CONST:
    store_signed_integer(value_contents_raw(v), TYPE_LENGTH(t), byte_order, SYMBOL_VALUE(var));
    // A constant has no place in the target, so the lval_memory set above is taken back.
    VALUE_LVAL(v) = not_lval;
    return v;
  case LOC_LABEL:
    store_typed_address(value_contents_raw(v), t, overlayed(SYMBOL_VALUE_ADDRESS(var), var));
    VALUE_LVAL(v) = not_lval;
    return v;
  case LOC_CONST_BYTES:
    memcpy(value_contents_raw(v), SYMBOL_VALUE_BYTES(var), TYPE_LENGTH(t));
    VALUE_LVAL(v) = not_lval;
    return v;
  case LOC_STATIC: addr = overlayed(SYMBOL_VALUE_ADDRESS(var), var); break;
  case LOC_ARG:
  case LOC_REF_ARG: {
    CORE_ADDR base = get_frame_args_address(frame);
    if (base == 0)
      return nullptr;
    addr = base + SYMBOL_VALUE(var);
    // The argument slot holds a pointer to the object. That pointer is read from the target now,
    // while the object itself is left for later.
    if (aclass == LOC_REF_ARG)
      addr = value_as_address(value_at(lookup_pointer_type(t), addr));
    break;
  }
  case LOC_LOCAL: addr = get_frame_locals_address(frame) + SYMBOL_VALUE(var); break;
  case LOC_TYPEDEF: error(_("Cannot look up value of a typedef"));
  case LOC_BLOCK:
    // For a function the start of its block is what counts; the value is returned without being
    // marked lazy.
    set_value_address(v, overlayed(BLOCK_START(SYMBOL_BLOCK_VALUE(var)), var));
    return v;
  case LOC_REGISTER:
  case LOC_REGPARM_ADDR: {
    // Readers of this system record the register number as the value.
    int regno = static_cast<int>(SYMBOL_VALUE(var));
    kvtarch *arch = get_frame_arch(frame);
    // Raw and pseudo registers share one number range, raw ones first. A number outside it is
    // reported here, before it reaches the register code.
    if (regno < 0 || regno >= kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch))
      error(_("Value of register variable not available."));
    if (aclass == LOC_REGPARM_ADDR) {
      // The register holds the variable's address, so it is read as a pointer to the variable's
      // type, and the variable ends up as a memory value.
      value *regval = value_from_register(lookup_pointer_type(t), regno, frame);
      if (regval == nullptr)
        error(_("Value of register variable not available."));
      addr = value_as_address(regval);
      VALUE_LVAL(v) = lval_memory;
      break;
    }
    v = value_from_register(t, regno, frame);
    if (v == nullptr)
      error(_("Value of register variable not available."));
    return v;
  }
  case LOC_COMPUTED: return SYMBOL_COMPUTED_OPS(var)->read_variable(var, frame);
  case LOC_UNRESOLVED: {
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(var), nullptr, nullptr);
    if (msym == nullptr)
      return nullptr;
    addr = overlayed(SYMBOL_VALUE_ADDRESS(msym), var);
    break;
  }
  case LOC_OPTIMIZED_OUT:
    VALUE_LVAL(v) = not_lval;
    set_value_optimized_out(v, 1);
    return v;
  default: error(_("Cannot look up value of a botched symbol."));
  }
  set_value_address(v, addr);
  // Marking the value lazy puts off the memory read until its contents are wanted.
  set_value_lazy(v, 1);
  return v;
}

} // namespace kvtsym
