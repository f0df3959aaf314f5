// The generic final link: output sections are assembled from their link
// orders (copy an input section, fill with data, emit a relocation) and the
// output symbol table is made from the inputs' symbols and the link table.
// Also the generic relocated-contents operation every vector uses.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/dwarf2.h"
#include "oxl/internal.h"
#include "oxl/linker.h"
#include "oxl/relocate.h"

// ------------------------------------------------------------ relocated contents

uint8_t *oxl_generic_get_relocated_section_contents(oxl *abfd, oxl_link_info *info, oxl_link_order *order,
                                                    uint8_t *data, bool relocatable, oxl_symbol **symbols) {
  // With data null the result is a heap buffer that the caller frees; with data given, the result
  // is data itself. A null return means failure, and a buffer made here has then been freed while
  // the caller's data stays with the caller.
  oxl_section *sec = order->u.indirect.section;
  oxl *input = sec->owner;
  long reloc_size = oxl_get_reloc_upper_bound(input, sec);
  if (reloc_size < 0) return nullptr;

  // The plain (decompressed) contents, into DATA or, when the caller gave
  // none, a heap buffer the caller frees.
  const uint8_t *bytes;
  size_t size;
  uint8_t *owned;
  if (!_oxl_dwarf_section_bytes(input, sec, nullptr, &bytes, &size, &owned)) return nullptr;
  uint8_t *made = nullptr;
  // The fit is tested before anything is copied, so a caller's buffer is not overrun when the
  // contents inflate past the header size.
  if (data && !_oxl_fits_header_size(sec, size)) {
    // DATA was sized from the section header; inflated contents need a
    // buffer of their own, which the caller asks for by passing none.
    free(owned);
    oxl_set_error(oxl_error_bad_value);
    return nullptr;
  }
  // A buffer already allocated for the contents is adopted instead of copied. Clearing owned moves
  // it to made, so the free below does not release the memory being returned.
  if (!data) {
    if (owned) {
      data = made = owned;
      owned = nullptr;
    } else {
      data = made = static_cast<uint8_t *>(oxl_malloc(size ? size : 1));
      if (!data) return nullptr;
    }
  }
  // The pointer test skips the copy when data already is the buffer that bytes points to.
  if (size && data != bytes) memcpy(data, bytes, size);
  free(owned);
  if (reloc_size == 0) return data;

  // The upper bound is in bytes, so it is divided down to a slot count. The extra slot keeps the
  // vector non-empty, and its zeroed slots let the loop below stop at a null entry.
  std::vector<oxl_reloc_entry *> relocs(size_t(reloc_size) / sizeof(oxl_reloc_entry *) + 1);
  long count = oxl_canonicalize_reloc(input, sec, relocs.data(), symbols);
  if (count < 0) {
    free(made);
    return nullptr;
  }
  // Relocation offsets are offsets into the decompressed contents.
  oxl_size_type saved_size = sec->size, saved_stored = sec->stored_size;
  // The section is made to look uncompressed while the relocations are applied, so range checks
  // use the size of the buffer. Both fields must be put back on success and on failure alike,
  // which is why the loop breaks out and does not return.
  sec->size = oxl_size_type(size);
  sec->stored_size = 0;
  unsigned int octets = oxl_octets_per_byte(input);
  bool ok = true;
  for (long i = 0; i < count && relocs[size_t(i)]; i++) {
    oxl_reloc_entry *r = relocs[size_t(i)];
    oxl_symbol *sym = r->sym_ptr_ptr ? *r->sym_ptr_ptr : nullptr;
    // An entry without a symbol or a howto is passed over entirely: it changes no bytes and is not
    // added to the output relocations.
    if (!sym || !r->howto) continue;
    oxl_section *ss = sym->section;
    unsigned int edited = ss ? (ss->bits & SEC_BIT_EDITED_MASK) >> 7 : 0;
    oxl_reloc_status_type status;
    char *message = nullptr;
    // A section counts as discarded when its output section is the absolute section though it is
    // not itself absolute, the state _oxl_generic_section_already_linked leaves a duplicate in.
    // Sections whose edited field is 2 or 4 take the ordinary path instead.
    if (ss && !oxl_is_abs_section(ss) && ss->output_section == oxl_abs_section && edited != 2 && edited != 4) {
      // The symbol's section was discarded: its fields read as cleared.
      unsigned int fsize = oxl_get_reloc_size(r->howto);
      // The address is compared first, so the subtraction cannot wrap. With size 10, address 8 and
      // a 4-byte field, 4 <= 2 fails and the bytes stay as they are.
      if (fsize <= 4 && r->address <= sec->size && fsize <= sec->size - r->address)
        _oxl_clear_contents(r->howto, input, sec, data + size_t(r->address) * octets);
      status = oxl_reloc_ok;
    } else {
      // The output file is passed in a relocatable link alone; a final link passes null.
      status = oxl_perform_relocation(input, r, data, sec, relocatable ? abfd : nullptr, &message);
    }
    // reloc_count serves as the next free index here. The array was sized and the count reset to 0
    // by _oxl_generic_final_link, so its counting pass must cover each entry appended here.
    if (relocatable && sec->output_section && sec->output_section->output_relocs)
      sec->output_section->output_relocs[sec->output_section->reloc_count++] = r;
    const oxl_link_callbacks *cb = info ? info->callbacks : nullptr;
    // Without callbacks the status is dropped and the loop goes on to the next relocation.
    if (!cb) continue;
    switch (status) {
    case oxl_reloc_undefined:
      // The callback decides whether the link goes on: a false result ends the loop, and the
      // function then returns null.
      ok = cb->undefined_symbol(info, sym->name, input, sec, r->address, true);
      break;
    case oxl_reloc_dangerous:
      OXL_ASSERT(message != nullptr);
      ok = cb->reloc_dangerous(info, message ? message : "", input, sec, r->address);
      break;
    case oxl_reloc_overflow:
      ok = cb->reloc_overflow(info, nullptr, sym->name, r->howto->name, r->addend, input, sec, r->address);
      break;
    default:
      // Fields that lie outside the section and unsupported types leave
      // the bytes as they are; the reader still gets the rest.
      break;
    }
    if (!ok) break;
  }
  // Reached from both the normal end of the loop and the early break.
  sec->size = saved_size;
  sec->stored_size = saved_stored;
  if (!ok) {
    free(made);
    return nullptr;
  }
  return data;
}

// No relaxing is done; clearing again tells the caller that no further pass is wanted.
bool oxl_generic_relax_section(oxl *, oxl_section *, oxl_link_info *info, bool *again) {
  if (info && info->relocatable && info->callbacks && info->callbacks->einfo)
    info->callbacks->einfo(_("%P%F: --relax and -r may not be used together\n"));
  *again = false;
  return true;
}

// ------------------------------------------------------------ link orders

oxl_link_order *oxl_new_link_order(oxl *abfd, oxl_section *section) {
  // The order comes zeroed from the file's pool, so next is already null and the order is not
  // freed on its own.
  oxl_link_order *n = static_cast<oxl_link_order *>(oxl_zalloc(abfd, sizeof(oxl_link_order)));
  if (!n) return nullptr;
  // The caller must set a real type before the final link, since _oxl_default_link_order aborts on
  // this one.
  n->type = oxl_undefined_link_order;
  // Orders are appended at the tail, so they are processed in the order in which they were made.
  // The head is set when the list is still empty.
  if (section->link_orders_tail) section->link_orders_tail->next = n;
  else section->link_orders_head = n;
  section->link_orders_tail = n;
  return n;
}

// Counts the orders that each emit one relocation of their own. Relocations carried in by indirect
// orders are not included.
unsigned int _oxl_count_link_order_relocs(oxl_link_order *link_order) {
  unsigned int c = 0;
  for (oxl_link_order *l = link_order; l; l = l->next)
    if (l->type == oxl_section_reloc_link_order || l->type == oxl_symbol_reloc_link_order) ++c;
  return c;
}

namespace {

constexpr uint32_t global_looking = SYM_INDIRECT | SYM_WARNING | SYM_GLOBAL | SYM_CONSTRUCTOR | SYM_WEAK;

// Tells whether a symbol may have an entry in the link table. The section tests catch symbols that
// carry none of the flags, such as a plain undefined reference.
bool is_global_looking(const oxl_symbol *sym) {
  return (sym->flags & global_looking) || oxl_is_und_section(sym->section) || oxl_is_com_section(sym->section) ||
         oxl_is_ind_section(sym->section);
}

// Relies on an unlinked section keeping its old prev pointer. In a list A, B, C with B taken out,
// B still points back to A, but A's next is C and not B, so B is reported as removed. The first
// section is compared with the list head instead.
bool section_removed(oxl *abfd, const oxl_section *s) {
  return s->prev ? s->prev->next != s : abfd->sections != s;
}

// Copies what the link decided about a name into a symbol. Flags are added and not cleared, so a
// caller that needs SYM_GLOBAL sets it itself.
void set_symbol_from_hash(oxl_symbol *sym, oxl_link_hash_entry *h) {
  switch (h->type) {
  case link_sym_new:
    // An entry still marked new was never defined or referenced through the table. A symbol
    // without a section becomes an absolute constructor symbol of value 0, so later code can read
    // its section.
    if (sym->section) {
      OXL_ASSERT(sym->flags & SYM_CONSTRUCTOR);
    } else {
      sym->flags |= SYM_CONSTRUCTOR;
      sym->section = oxl_abs_section;
      sym->value = 0;
    }
    break;
  case link_sym_undefined:
    sym->section = oxl_und_section;
    sym->value = 0;
    break;
  case link_sym_undefined_weak:
    sym->section = oxl_und_section;
    sym->value = 0;
    sym->flags |= SYM_WEAK;
    break;
  case link_sym_defined_weak:
    sym->flags |= SYM_WEAK;
    [[fallthrough]];
  case link_sym_defined:
    sym->section = h->u.def.section;
    sym->value = h->u.def.value;
    break;
  case link_sym_common:
    // A common symbol's value field holds its size, not an address.
    sym->value = h->u.c.size;
    // A symbol already in a common section keeps it, since that need not be the generic one.
    if (!oxl_is_com_section(sym->section)) {
      OXL_ASSERT(oxl_is_und_section(sym->section));
      sym->section = oxl_com_section;
    }
    break;
  // These entries stand for another entry, so the symbol is left unchanged.
  case link_sym_indirect:
  case link_sym_warning: break;
  default: _oxl_abort(__FILE__, __LINE__, nullptr);
  }
}

// Appends to the output's symbol vector, doubling it when full: 124 slots, then 248, and so on.
// The capacity is kept by the caller through psymalloc and must start at 0 together with an empty
// vector.
bool generic_add_output_symbol(oxl *output, size_t *psymalloc, oxl_symbol *sym) {
  if (output->symbol_count >= *psymalloc) {
    // The vector lives in the output's pool, as the file's own table does.
    size_t n = *psymalloc == 0 ? 124 : *psymalloc * 2;
    oxl_symbol **v = static_cast<oxl_symbol **>(oxl_alloc2(output, oxl_size_type(n), sizeof(oxl_symbol *)));
    if (!v) return false;
    if (output->symbol_count) memcpy(v, output->symbols, output->symbol_count * sizeof(oxl_symbol *));
    output->symbols = v;
    *psymalloc = n;
  }
  // A null symbol is stored but not counted, which ends the table. The room check above covers it
  // too: with 124 symbols in 124 slots, the terminator makes the vector grow to 248.
  output->symbols[output->symbol_count] = sym;
  if (sym) ++output->symbol_count;
  return true;
}

// Finds the link table entry of a symbol, preferring the one cached in udata.p. Undefined symbols
// go through the wrapping lookup, because symbol wrapping redirects references; definitions are
// looked up by their own name.
oxl_link_hash_entry *lookup_for_symbol(oxl *input, oxl_link_info *info, oxl_symbol *sym) {
  if (sym->udata.p) return static_cast<oxl_link_hash_entry *>(sym->udata.p);
  if (!sym->name) return nullptr;
  if (oxl_is_und_section(sym->section))
    return oxl_wrapped_link_hash_lookup(input, info, sym->name, false, false, true);
  return oxl_link_hash_lookup(info->hash, sym->name, false, false, true);
}

// Copies one input section into its place in the output, relocated. generic_linker says that
// _oxl_generic_link_output_symbols has already brought the input's symbols up to date.
bool default_indirect_link_order(oxl *output, oxl_link_info *info, oxl_section *output_section,
                                 oxl_link_order *order, bool generic_linker) {
  OXL_ASSERT(output_section->flags & SEC_HAS_CONTENTS);
  oxl_section *input_section = order->u.indirect.section;
  oxl *input = input_section->owner;
  if (input_section->size == 0) return true;
  OXL_ASSERT(input_section->output_section == output_section);
  OXL_ASSERT(input_section->output_offset == order->offset);
  OXL_ASSERT(input_section->size == order->size);

  // An input with relocations needs output_relocs to put them in. When the output's own linker did
  // not prepare the array, the two formats cannot be mixed in a relocatable link.
  if (info->relocatable && input_section->reloc_count > 0 && !output_section->output_relocs) {
    (*_oxl_error_handler)(_("Attempt to do relocatable link with %s input and %s output"), input->target->name,
                          output->target->name);
    oxl_set_error(oxl_error_wrong_format);
    return false;
  }

  // Here the caller is not the generic final link, so the input's symbols still hold what the
  // input file said. They must take the link's final sections and values before relocation reads
  // them.
  if (!generic_linker) {
    if (!oxl_generic_link_read_symbols(input)) return false;
    for (unsigned int i = 0; i < input->symbol_count; i++) {
      oxl_symbol *sym = input->symbols[i];
      if (!sym || !is_global_looking(sym)) continue;
      oxl_link_hash_entry *h = lookup_for_symbol(input, info, sym);
      if (h) set_symbol_from_hash(sym, h);
    }
  }

  uint8_t *contents;
  uint8_t *made = nullptr;
  if ((output_section->flags & (SEC_GROUP | SEC_LINKER_CREATED)) == SEC_GROUP) {
    // Group contents come from the writer of the output.
    if (!(output->bits & OXL_OUTPUT_HAS_BEGUN)) {
      // The write of zero bytes is made for its side effect of beginning the output; contents is
      // expected to be set after that.
      if (!oxl_set_section_contents(output, output_section, "", 0, 1)) return false;
    }
    contents = output_section->contents;
    OXL_ASSERT(contents != nullptr);
    OXL_ASSERT(input_section->output_offset == 0);
    if (!contents) return false;
  } else {
    // The larger of the two sizes is taken because the operation below first loads the stored
    // contents into this buffer, and they may be longer than the section's present size.
    size_t sec_size = input_section->stored_size > input_section->size ? input_section->stored_size
                                                                       : input_section->size;
    made = static_cast<uint8_t *>(oxl_malloc(sec_size ? sec_size : 1));
    if (!made) return false;
    contents = oxl_get_relocated_section_contents(output, info, order, made, info->relocatable, input->symbols);
    if (!contents) {
      free(made);
      return false;
    }
  }
  // Output offsets count target bytes, while the file position counts octets.
  file_ptr loc = file_ptr(input_section->output_offset) * oxl_octets_per_byte(output);
  bool ok = oxl_set_section_contents(output, output_section, contents, loc, input_section->size);
  // For a group section made is still null and the contents stay with the output section.
  free(made);
  return ok;
}

} // namespace

// Handles indirect and data orders and aborts on the rest. Relocation orders must be sent to
// _oxl_generic_reloc_link_order instead.
bool _oxl_default_link_order(oxl *output, oxl_link_info *info, oxl_section *sec, oxl_link_order *order) {
  switch (order->type) {
  case oxl_indirect_link_order: return default_indirect_link_order(output, info, sec, order, false);
  case oxl_data_link_order: {
    OXL_ASSERT(sec->flags & SEC_HAS_CONTENTS);
    oxl_size_type size = order->size;
    if (size == 0) return true;
    unsigned int fill_size = order->u.data.size;
    const uint8_t *fill = order->u.data.contents;
    std::vector<uint8_t> buf;
    // A pattern shorter than the area is repeated into a buffer. One that is at least as long
    // skips this and is written straight from the order, cut to size.
    if (fill_size != 0 && fill_size < size) {
      buf.resize(size);
      if (fill_size == 1) {
        memset(buf.data(), fill[0], size);
      } else {
        size_t at = 0;
        // For size 10 and a 4-byte pattern, whole copies land at 0 and 4. The loop stops at 8
        // because 2 bytes are left, and the copy after it writes the first 2 bytes of the pattern.
        while (size - at >= fill_size) {
          memcpy(buf.data() + at, fill, fill_size);
          at += fill_size;
        }
        memcpy(buf.data() + at, fill, size - at);
      }
      fill = buf.data();
    } else if (fill_size < size || !fill) {
      // No fill at all: zeros.
      buf.assign(size, 0);
      fill = buf.data();
    }
    file_ptr loc = file_ptr(order->offset) * oxl_octets_per_byte(output);
    return oxl_set_section_contents(output, sec, fill, loc, size);
  }
  default: _oxl_abort(__FILE__, __LINE__, nullptr);
  }
}

// Emits one relocation that the link itself asked for, against a section or a named symbol. The
// output symbols must have been written first, and output_relocs must have been allocated with
// room for it.
bool _oxl_generic_reloc_link_order(oxl *output, oxl_link_info *info, oxl_section *sec, oxl_link_order *order) {
  if (!info->relocatable || !sec->output_relocs) _oxl_abort(__FILE__, __LINE__, nullptr);
  // Taken from the output's pool because output_relocs keeps the pointer after this function
  // returns.
  oxl_reloc_entry *r = static_cast<oxl_reloc_entry *>(oxl_alloc(output, sizeof(oxl_reloc_entry)));
  if (!r) return false;
  r->address = order->offset;
  // The order carries a generic relocation code; null means that the output target has no
  // relocation type for it.
  r->howto = oxl_reloc_type_lookup(output, order->u.reloc.p->reloc);
  if (!r->howto) {
    oxl_set_error(oxl_error_bad_value);
    return false;
  }
  if (order->type == oxl_section_reloc_link_order) {
    r->sym_ptr_ptr = order->u.reloc.p->u.section->symbol_slot;
    if (!r->sym_ptr_ptr) {
      oxl_set_error(oxl_error_bad_value);
      return false;
    }
  } else {
    oxl_generic_link_hash_entry *h = reinterpret_cast<oxl_generic_link_hash_entry *>(
        oxl_wrapped_link_hash_lookup(output, info, order->u.reloc.p->u.name, false, false, true));
    // A relocation cannot refer to a symbol that is absent from the output table, so an entry not
    // yet marked written is reported as unattached.
    if (!h || !h->written) {
      // The link stops whatever the callback answers; the answer only settles whether the error
      // code is set here.
      if (info->callbacks->unattached_reloc(info, order->u.reloc.p->u.name, nullptr, nullptr, 0))
        oxl_set_error(oxl_error_bad_value);
      return false;
    }
    r->sym_ptr_ptr = &h->sym;
  }

  // The addend lives in one place only: in the relocation entry, or, for partial_inplace types, in
  // the section bytes with the entry's addend set to 0. Keeping it in both would add it twice.
  if (!r->howto->partial_inplace) {
    r->addend = order->u.reloc.p->addend;
  } else {
    unsigned int size = oxl_get_reloc_size(r->howto);
    // The field starts as zeros, so that the bytes written hold the addend alone.
    std::vector<uint8_t> buf(size ? size : 1, 0);
    oxl_reloc_status_type rstat = _oxl_relocate_contents(r->howto, output, order->u.reloc.p->addend, buf.data());
    switch (rstat) {
    case oxl_reloc_ok: break;
    case oxl_reloc_overflow: {
      const char *name = order->type == oxl_section_reloc_link_order ? order->u.reloc.p->u.section->name
                                                                     : order->u.reloc.p->u.name;
      // If the callback lets the overflow pass, the field is still written and the relocation
      // still emitted.
      if (!info->callbacks->reloc_overflow(info, nullptr, name, r->howto->name, order->u.reloc.p->addend, nullptr,
                                           nullptr, 0))
        return false;
      break;
    }
    default: _oxl_abort(__FILE__, __LINE__, nullptr);
    }
    if (!oxl_set_section_contents(output, sec, buf.data(), file_ptr(order->offset), size)) return false;
    r->addend = 0;
  }
  sec->output_relocs[sec->reloc_count++] = r;
  return true;
}

// ------------------------------------------------------------ output symbols

bool _oxl_generic_link_output_symbols(oxl *output, oxl *input, oxl_link_info *info, size_t *psymalloc) {
  // Settles each symbol of one input against the link table and outputs those that belong here.
  // Most globals are only updated; they wait for write_global_symbol, which runs after the last
  // input.
  if (!oxl_generic_link_read_symbols(input)) return false;

  if (info->object_symbols_section) {
    for (oxl_section *s = input->sections; s; s = s->next)
      if (s->output_section == info->object_symbols_section) {
        // Gives the input one file symbol, named after it and placed in the first of its sections
        // that maps to the chosen output section. The break keeps it to one per input.
        oxl_symbol *newsym = oxl_make_empty_symbol(input);
        if (!newsym) return false;
        newsym->name = input->filename;
        newsym->value = 0;
        newsym->flags = SYM_LOCAL | SYM_FILE;
        newsym->section = s;
        if (!generic_add_output_symbol(output, psymalloc, newsym)) return false;
        break;
      }
  }

  const bool same_vector = output->target == input->target;
  for (unsigned int i = 0; i < input->symbol_count; i++) {
    oxl_symbol *sym = input->symbols[i];
    if (!sym || !sym->section) continue;
    oxl_generic_link_hash_entry *h = nullptr;
    if (is_global_looking(sym)) {
      // A constructor symbol without a cached entry is not looked up by name; it keeps the section
      // and value it came with.
      if (sym->udata.p) h = static_cast<oxl_generic_link_hash_entry *>(sym->udata.p);
      else if (sym->flags & SYM_CONSTRUCTOR) h = nullptr;
      else h = reinterpret_cast<oxl_generic_link_hash_entry *>(lookup_for_symbol(input, info, sym));
      if (h) {
        // When both files use the same target, the inputs share the one symbol held by the table.
        // The input's slot is changed too, so relocations read later through that slot see the
        // shared symbol.
        if (same_vector && h->sym) {
          input->symbols[i] = h->sym;
          sym = h->sym;
        }
        oxl_link_hash_entry *e = &h->root;
        switch (e->type) {
        case link_sym_undefined: break;
        case link_sym_undefined_weak: sym->flags |= SYM_WEAK; break;
        case link_sym_indirect:
          // The lookup follows the indirection to the real entry, and the fall-through then copies
          // its definition. The type is tested again below because the target may turn out not to
          // be defined.
          e = oxl_link_hash_lookup(info->hash, e->root.string, false, false, true);
          if (!e) break;
          [[fallthrough]];
        case link_sym_defined:
          sym->flags |= SYM_GLOBAL;
          sym->flags &= ~SYM_CONSTRUCTOR;
          if (e->type == link_sym_defined || e->type == link_sym_defined_weak) {
            sym->value = e->u.def.value;
            sym->section = e->u.def.section;
          }
          break;
        case link_sym_defined_weak:
          sym->flags |= SYM_WEAK;
          sym->flags &= ~SYM_CONSTRUCTOR;
          sym->value = e->u.def.value;
          sym->section = e->u.def.section;
          break;
        case link_sym_common:
          sym->value = e->u.c.size;
          sym->flags |= SYM_GLOBAL;
          if (!oxl_is_com_section(sym->section)) {
            OXL_ASSERT(oxl_is_und_section(sym->section));
            sym->section = oxl_com_section;
          }
          break;
        case link_sym_warning: break;
        default: _oxl_abort(__FILE__, __LINE__, nullptr);
        }
      }
    }

    // The tests run from strongest to weakest, and the first that applies decides. Stripping comes
    // first, so no later rule can bring a stripped symbol back; strip_some without a list of kept
    // names drops them all.
    bool output_it;
    if (info->strip == strip_all ||
        (info->strip == strip_some &&
         !(info->kept_names && sym->name && oxl_hash_lookup(info->kept_names, sym->name, false, false))))
      output_it = false;
    else if (sym->flags & (SYM_GLOBAL | SYM_WEAK))
      output_it = sym->owner == input && (sym->flags & SYM_NOT_AT_END);
    else if (oxl_is_ind_section(sym->section))
      output_it = false;
    else if (sym->flags & SYM_DEBUGGING)
      output_it = info->strip == strip_none;
    else if (oxl_is_und_section(sym->section) || oxl_is_com_section(sym->section))
      output_it = false;
    else if (sym->flags & SYM_LOCAL) {
      if (sym->flags & SYM_WARNING) {
        output_it = false;
      } else {
        oxl_link_discard d = info->discard;
        // This mode becomes a plain one for each symbol: in a final link, local labels in
        // mergeable sections are dropped. In other sections, or in a relocatable link, local
        // symbols are kept.
        if (d == discard_sec_merge) d = !info->relocatable && (sym->section->flags & SEC_MERGE) ? discard_l : discard_none;
        switch (d) {
        case discard_all: output_it = false; break;
        case discard_l: output_it = !oxl_is_local_label(input, sym); break;
        default: output_it = true; break;
        }
      }
    } else if (sym->flags & SYM_CONSTRUCTOR)
      output_it = info->strip != strip_all;
    else
      // Neither local nor global: an oddity of the input, not output.
      output_it = false;

    // A symbol whose output section has been taken off the list would refer to a section that is
    // not in the output.
    if (output_it && !oxl_is_abs_section(sym->section) && sym->section->output_section &&
        section_removed(output, sym->section->output_section))
      output_it = false;
    if (output_it) {
      if (!generic_add_output_symbol(output, psymalloc, sym)) return false;
      // Marks the entry so that write_global_symbol does not output the symbol a second time.
      if (h) h->written = true;
    }
  }
  return true;
}

namespace {

struct write_global_info {
  oxl_link_info *info;
  oxl *output;
  size_t *psymalloc;
  // Carries an allocation failure out of the traversal, whose own result is not looked at.
  bool failed;
};

// Visits one table entry after all inputs are done and outputs the global if no input has done so.
bool write_global_symbol(oxl_link_hash_entry *e, void *data) {
  write_global_info *wginfo = static_cast<write_global_info *>(data);
  // Steps past warning entries to the real symbol. The limit of 1000 steps ends the loop even if
  // the entries form a cycle.
  for (int guard = 0; e->type == link_sym_warning && guard < 1000; guard++) e = e->u.i.target;
  oxl_generic_link_hash_entry *h = reinterpret_cast<oxl_generic_link_hash_entry *>(e);
  if (h->written) return true;
  // Set before the strip test, so an entry reached again through a warning entry is passed over at
  // once, stripped or not.
  h->written = true;
  oxl_link_info *info = wginfo->info;
  if (info->strip == strip_all ||
      (info->strip == strip_some &&
       !(info->kept_names && oxl_hash_lookup(info->kept_names, e->root.string, false, false))))
    return true;
  oxl_symbol *sym = h->sym;
  if (!sym) {
    sym = oxl_make_empty_symbol(wginfo->output);
    if (!sym) {
      wginfo->failed = true;
      return false;
    }
    sym->name = e->root.string;
    sym->flags = 0;
  }
  // A symbol from an input may still hold that file's view, so section and value are taken from
  // the table before it is output.
  set_symbol_from_hash(sym, e);
  sym->flags |= SYM_GLOBAL;
  if (!generic_add_output_symbol(wginfo->output, wginfo->psymalloc, sym)) _oxl_abort(__FILE__, __LINE__, nullptr);
  return true;
}

} // namespace

// The passes depend on their order: symbols are settled and written first, then relocation arrays
// are sized, then contents are written. Relocation orders need the written marks, and copying
// sections needs both the final symbol values and the arrays.
bool _oxl_generic_final_link(oxl *output, oxl_link_info *info) {
  output->symbols = nullptr;
  output->symbol_count = 0;
  size_t outsymalloc = 0;

  for (oxl_section *o = output->sections; o; o = o->next)
    for (oxl_link_order *p = o->link_orders_head; p; p = p->next)
      if (p->type == oxl_indirect_link_order) p->u.indirect.section->bits |= SEC_BIT_LINKER_MARK;

  for (oxl *sub = info->input_oxls; sub; sub = sub->link_next)
    if (!_oxl_generic_link_output_symbols(output, sub, info, &outsymalloc)) return false;

  write_global_info wginfo{info, output, &outsymalloc, false};
  oxl_link_hash_traverse(info->hash, write_global_symbol, &wginfo);
  if (wginfo.failed) return false;
  // Ends the symbol vector with a null that symbol_count does not include.
  if (!generic_add_output_symbol(output, &outsymalloc, nullptr)) return false;

  // Sizes output_relocs per section as one slot for each relocation order plus the relocations of
  // each copied input section. This is an upper bound, since entries without a symbol or howto are
  // skipped during copying.
  if (info->relocatable) {
    for (oxl_section *o = output->sections; o; o = o->next) {
      unsigned int count = 0;
      for (oxl_link_order *p = o->link_orders_head; p; p = p->next) {
        if (p->type == oxl_section_reloc_link_order || p->type == oxl_symbol_reloc_link_order) {
          ++count;
        } else if (p->type == oxl_indirect_link_order) {
          oxl_section *isec = p->u.indirect.section;
          oxl *ifile = isec->owner;
          long relsize = oxl_get_reloc_upper_bound(ifile, isec);
          if (relsize < 0) return false;
          std::vector<oxl_reloc_entry *> relocs(size_t(relsize) / sizeof(oxl_reloc_entry *) + 1);
          long n = oxl_canonicalize_reloc(ifile, isec, relocs.data(), ifile->symbols);
          if (n < 0) return false;
          OXL_ASSERT(unsigned(n) == isec->reloc_count);
          count += unsigned(n);
        }
      }
      if (count != 0) {
        o->output_relocs = static_cast<oxl_reloc_entry **>(oxl_alloc2(output, count, sizeof(oxl_reloc_entry *)));
        if (!o->output_relocs) return false;
        o->flags |= SEC_RELOC;
        // From here on the count is the fill index, which the writing pass raises again with each
        // relocation stored.
        o->reloc_count = 0;
      }
    }
  }

  for (oxl_section *o = output->sections; o; o = o->next)
    for (oxl_link_order *p = o->link_orders_head; p; p = p->next) {
      bool ok;
      switch (p->type) {
      // True, since the symbol pass above has already updated the input's symbols.
      case oxl_indirect_link_order: ok = default_indirect_link_order(output, info, o, p, true); break;
      case oxl_section_reloc_link_order:
      case oxl_symbol_reloc_link_order: ok = _oxl_generic_reloc_link_order(output, info, o, p); break;
      default: ok = _oxl_default_link_order(output, info, o, p); break;
      }
      if (!ok) return false;
    }
  return true;
}

void _oxl_generic_link_just_syms(oxl_section *sec, oxl_link_info *) {
  // The section's contents are left out and only its symbols serve the link. With the section's
  // own address as offset, a symbol at 0x20 in a section at 0x1000 comes out as 0x1020.
  sec->output_section = oxl_abs_section;
  sec->output_offset = sec->vma;
}

bool _oxl_generic_link_split_section(oxl *, oxl_section *) { return false; }

void _oxl_generic_copy_link_hash_symbol_type(oxl *, oxl_link_hash_entry *, oxl_link_hash_entry *) {}

// ------------------------------------------------------------ link-once sections

namespace {

oxl_hash_table already_linked_table;
// Tells whether the shared table exists. The functions below test it before they use or free the
// table.
bool already_linked_made = false;

oxl_hash_entry *already_linked_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](already_linked_entry *ret) {
    // A new name starts with an empty list, which the lookup's callers take to mean that no such
    // section has been seen.
    ret->entry = nullptr;
  };
  return oxl_extended_hash_newfunc<already_linked_entry>(entry, table, string, oxl_hash_newfunc, init);
}

} // namespace

// Making the table again frees the old one first, so entries obtained earlier must not be used
// after this call.
bool oxl_section_already_linked_table_init() {
  if (already_linked_made) oxl_hash_table_free(&already_linked_table);
  already_linked_made = oxl_hash_table_init_n(&already_linked_table, already_linked_newfunc,
                                              sizeof(already_linked_entry), 42);
  return already_linked_made;
}

void oxl_section_already_linked_table_free() {
  if (already_linked_made) oxl_hash_table_free(&already_linked_table);
  already_linked_made = false;
}

already_linked_entry *oxl_section_already_linked_table_lookup(const char *name) {
  // A driver that never made the table gets one on first use.
  if (!already_linked_made && !oxl_section_already_linked_table_init()) return nullptr;
  return reinterpret_cast<already_linked_entry *>(oxl_hash_lookup(&already_linked_table, name, true, false));
}

// Puts the section at the head of the entry's list. The node is allocated from the table and goes
// away with it; the entry must come from a lookup, which makes sure that the table exists.
bool oxl_section_already_linked_table_insert(already_linked_entry *e, oxl_section *sec) {
  already_linked_section *l =
      static_cast<already_linked_section *>(oxl_hash_allocate(&already_linked_table, sizeof(already_linked_section)));
  if (!l) return false;
  l->section = sec;
  l->next = e->entry;
  e->entry = l;
  return true;
}

namespace {

// Carries the caller's function through the generic hash traversal, whose callback takes the base
// entry type. al_one converts the entry and passes it on.
struct al_thunk {
  bool (*func)(already_linked_entry *, void *);
  void *data;
};

bool al_one(oxl_hash_entry *e, void *p) {
  al_thunk *t = static_cast<al_thunk *>(p);
  return t->func(reinterpret_cast<already_linked_entry *>(e), t->data);
}

} // namespace

void oxl_section_already_linked_table_traverse(bool (*func)(already_linked_entry *, void *), void *data) {
  // Unlike a lookup, a traversal does not create a missing table.
  if (!already_linked_made) return;
  al_thunk t{func, data};
  oxl_hash_traverse(&already_linked_table, al_one, &t);
}

// Keeps the first link-once section of each name and discards later ones. The duplicate flags
// choose which warning is given, not whether the section is discarded.
void _oxl_generic_section_already_linked(oxl *abfd, oxl_section *sec, oxl_link_info *info) {
  if (!(sec->flags & SEC_LINK_ONCE)) return;
  already_linked_entry *ent = oxl_section_already_linked_table_lookup(sec->name);
  if (!ent) {
    if (info && info->callbacks && info->callbacks->einfo)
      info->callbacks->einfo(_("%F%P: already_linked_table: %E\n"));
    return;
  }
  for (already_linked_section *l = ent->entry; l; l = l->next) {
    // Files of this system carry no COMDAT records of their own, so only
    // group sections are passed over.
    if (l->section->flags & SEC_GROUP) continue;
    switch (sec->flags & SEC_LINK_DUPLICATES) {
    case SEC_LINK_DUPLICATES_DISCARD: break;
    case SEC_LINK_DUPLICATES_ONE_ONLY:
      (*_oxl_error_handler)(_("%B: warning: ignoring duplicate section `%A'\n"), abfd, sec);
      break;
    case SEC_LINK_DUPLICATES_SAME_SIZE:
    case SEC_LINK_DUPLICATES_SAME_CONTENTS:
      if (sec->size != l->section->size)
        (*_oxl_error_handler)(_("%B: warning: duplicate section `%A' has different size\n"), abfd, sec);
      break;
    default: _oxl_abort(__FILE__, __LINE__, nullptr);
    }
    // The absolute output section is the mark of a discarded section that relocation tests for.
    // kept_section records which copy stands in for it, and the return keeps the duplicate out of
    // the list.
    sec->output_section = oxl_abs_section;
    sec->kept_section = l->section;
    return;
  }
  // Reached when no earlier section of this name counts, so this one becomes the copy that later
  // ones are compared with.
  if (!oxl_section_already_linked_table_insert(ent, sec) && info && info->callbacks && info->callbacks->einfo)
    info->callbacks->einfo(_("%F%P: already_linked_table: %E\n"));
}

// ------------------------------------------------------------ commons

bool oxl_generic_define_common_symbol(oxl *output, oxl_link_info *, oxl_link_hash_entry *h) {
  // Turns a common symbol into a definition at the aligned end of its section. With size 10 and
  // power 3 at one octet per byte, the end is rounded to 16, the symbol gets value 16, and a
  // 4-byte symbol leaves the section at size 20.
  OXL_ASSERT(h->type == link_sym_common);
  if (h->type != link_sym_common || !h->u.c.common_info || !h->u.c.common_info->section) return true;
  oxl_size_type size = h->u.c.size;
  unsigned int power = h->u.c.common_info->alignment_power;
  oxl_section *section = h->u.c.common_info->section;
  // The power is capped at 31 and the shift is done in 64 bits, so a large power cannot shift past
  // the width of the type.
  uint64_t alignment = uint64_t(oxl_octets_per_byte(output)) << (power < 32 ? power : 31);
  OXL_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0);
  // The mask rounds correctly only for a power of two, which the assertion above checks.
  section->size = oxl_size_type((uint64_t(section->size) + alignment - 1) & ~(alignment - 1));
  if (power > section->alignment_power) section->alignment_power = power;
  h->type = link_sym_defined;
  h->u.def.section = section;
  // The value must be taken after the rounding and before the size is added, since the symbol
  // starts where the section ended.
  h->u.def.value = section->size;
  section->size += size;
  // The section now takes up real space in memory, so it is marked allocated and no longer common.
  section->flags |= SEC_ALLOC;
  section->flags &= ~SEC_IS_COMMON;
  return true;
}

// ------------------------------------------------------------ excluded sections

namespace {

// Walks back through the prev pointers that the removed section still holds. Neighbours may have
// been removed too, so each candidate is checked against the live list.
oxl_section *preceding_candidate(oxl *output, oxl_section *removed) {
  for (oxl_section *s = removed->prev; s; s = s->prev)
    if (!(s->flags & SEC_EXCLUDE) && !section_removed(output, s)) return s;
  return nullptr;
}

oxl_section *following_candidate(oxl *output, oxl_section *removed) {
  // Starts from the previous section's next pointer, or the list head, to get back on the current
  // list without relying on the removed section's own next pointer.
  oxl_section *s = removed->prev ? removed->prev->next : output->sections;
  for (; s; s = s->next)
    if (!(s->flags & SEC_EXCLUDE) && !section_removed(output, s)) return s;
  return nullptr;
}

// Moves a defined symbol whose output section was dropped to a neighbouring section without
// changing its address.
bool fix_syms(oxl_link_hash_entry *h, void *data) {
  oxl *output = static_cast<oxl *>(data);
  for (int guard = 0; h->type == link_sym_warning && guard < 1000; guard++) h = h->u.i.target;
  if (h->type != link_sym_defined && h->type != link_sym_defined_weak) return true;
  oxl_section *s = h->u.def.section;
  if (!s || !s->output_section) return true;
  oxl_section *op = s->output_section;
  // Both conditions must hold: an excluded section that is still on the list keeps its symbols.
  if (!(op->flags & SEC_EXCLUDE) || !section_removed(output, op)) return true;

  // The full address is worked out while the old section is still known, and made relative to the
  // new one at the end. Value 0x10, offset 0x20 and address 0x1000 give 0x1030; against a section
  // at 0x800 the new value is 0x830.
  oxl_vma value = h->u.def.value + s->output_offset + op->vma;
  oxl_section *op1 = preceding_candidate(output, op);
  oxl_section *op2 = following_candidate(output, op);
  oxl_section *chosen;
  if (!op1) {
    chosen = op2 ? op2 : oxl_abs_section;
  } else if (!op2) {
    chosen = op1;
  } else {
    // With a neighbour on each side, the preceding one is the default. The first group of flags in
    // which the two differ decides, and the following one wins if it suits the symbol's own
    // section better.
    chosen = op1;
    uint32_t f1 = op1->flags, f2 = op2->flags, fs = s->flags;
    const uint32_t alt = SEC_ALLOC | SEC_LOAD | SEC_THREAD_LOCAL;
    if ((f1 ^ f2) & alt) {
      // The following section must agree with the symbol's section on allocation and thread-local
      // storage, and must be loaded if the preceding one is. If it is plain data, as the symbol's
      // section is, and the preceding one is thread-local, it wins.
      if (!((f2 ^ fs) & (SEC_ALLOC | SEC_THREAD_LOCAL)) && (!(f1 & SEC_LOAD) || (f2 & SEC_LOAD))) chosen = op2;
    } else if ((f1 ^ f2) & SEC_READONLY) {
      if (!((f2 ^ fs) & SEC_READONLY)) chosen = op2;
    } else if ((f1 ^ f2) & SEC_CODE) {
      if (!((f2 ^ fs) & SEC_CODE)) chosen = op2;
    } else if (value >= op2->vma) {
      // The flags do not separate the two, so the address does: the following section is taken
      // once the symbol lies at or past its start.
      chosen = op2;
    }
  }
  h->u.def.value = value - chosen->vma;
  h->u.def.section = chosen;
  return true;
}

} // namespace

// Meant to run after excluded sections have been unlinked, because fix_syms leaves symbols alone
// while their output section is still on the list.
void _oxl_fix_excluded_sec_syms(oxl *output, oxl_link_info *info) { oxl_link_hash_traverse(info->hash, fix_syms, output); }

// ------------------------------------------------------------ version lookup

version_node *oxl_find_version_for_sym(version_node *verdefs, const char *sym_name, bool *hide) {
  // Matches are sorted by strength: a literal or narrower pattern goes to found or local_ver, a
  // bare "*" to the star variables. hide is written only when it becomes true, so the caller must
  // set it to false beforehand.
  version_node *found = nullptr, *star_global = nullptr, *local_ver = nullptr, *star_local = nullptr;
  version_node *exist_ver = nullptr;
  for (version_node *t = verdefs; t; t = t->next) {
    if (t->globals && t->match) {
      bool matched_literal = false;
      // match is called with the previous hit to get the next one, and a null result ends the
      // walk. A wildcard hit does not stop the search, so a later node's match replaces an earlier
      // one.
      for (version_pattern *d = nullptr; (d = t->match(t->globals, d, sym_name)) != nullptr;) {
        if ((d->flags & version_pattern_literal) || strcmp(d->pattern, "*") != 0) found = t;
        else star_global = t;
        if (d->flags & version_pattern_from_versioned) exist_ver = t;
        // Records in the pattern itself that a symbol has matched it.
        d->flags |= version_pattern_from_script;
        if (d->flags & version_pattern_literal) {
          matched_literal = true;
          break;
        }
      }
      // A literal match is final and ends the search over all nodes, including the local patterns
      // of this one.
      if (matched_literal) break;
    }
    if (t->locals && t->match) {
      bool matched_literal = false;
      for (version_pattern *d = nullptr; (d = t->match(t->locals, d, sym_name)) != nullptr;) {
        if ((d->flags & version_pattern_literal) || strcmp(d->pattern, "*") != 0) local_ver = t;
        else star_local = t;
        if (d->flags & version_pattern_literal) {
          // A literal local name outranks global wildcards seen so far, so they are forgotten and
          // the symbol ends up hidden.
          found = nullptr;
          star_global = nullptr;
          matched_literal = true;
          break;
        }
      }
      if (matched_literal) break;
    }
  }
  // A global "*" counts only when no narrower local pattern matched. For a node with global foo*
  // and local *, foobar returns the node unhidden, while bar matches just the local star and
  // returns the node with hide set.
  if (!found && !local_ver) found = star_global;
  if (found) {
    // The global match is still hidden if the same node was marked as coming from a versioned
    // name.
    if (found == exist_ver) *hide = true;
    return found;
  }
  if (!local_ver) local_ver = star_local;
  if (local_ver) *hide = true;
  return local_ver;
}

// ------------------------------------------------------------ vector slots

void _oxl_target_set_generic_link_ops(oxl_target *t) {
  // Each of these slots is overwritten, so a target with an operation of its own must set it after
  // this call.
  t->get_relocated_section_contents = oxl_generic_get_relocated_section_contents;
  t->relax_section = oxl_generic_relax_section;
  t->link_hash_table_create = _oxl_generic_link_hash_table_create;
  t->link_hash_table_free = _oxl_generic_link_hash_table_free;
  t->link_add_symbols = _oxl_generic_link_add_symbols;
  t->link_just_syms = _oxl_generic_link_just_syms;
  t->copy_link_hash_symbol_type = _oxl_generic_copy_link_hash_symbol_type;
  t->final_link = _oxl_generic_final_link;
  t->link_split_section = _oxl_generic_link_split_section;
  t->section_already_linked = _oxl_generic_section_already_linked;
  t->define_common_symbol = oxl_generic_define_common_symbol;
}
