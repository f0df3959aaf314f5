/*
 * Copies an open input into an output in stages that build on one another: format, flags and
 * architecture, then sections, program headers, symbols, relocations, contents and last the
 * private data. The stages are joined by the output_section field of the input's sections: the
 * section pass sets it, or leaves it null for a dropped section, and the later passes skip what
 * has none. The symbol table read at the start serves the group signatures, the relocations and
 * the output's own table. A failure ends the copy at once with a message, and the half-made output
 * is then for discard_output.
 */
#include "copy.h"

#include <cstdlib>
#include <cstring>

#include "oxl/elf.h"
#include "oxl/internal.h"

namespace {

// Reads the library's current error, so it must run before another library call can change that.
// It returns false so that a caller can report and leave in one statement.
bool fail(std::string *error, const std::string &what) {
  *error = what + ": " + oxl_errmsg(oxl_get_error());
  return false;
}

bool removed(const copy_options &o, const char *name) {
  for (const std::string &r : o.remove)
    if (r == name) return true;
  return false;
}

// The pointer is into o.moves; when a name was given twice the first move wins.
const copy_options::move *move_of(const copy_options &o, const char *name) {
  for (const copy_options::move &m : o.moves)
    if (m.name == name) return &m;
  return nullptr;
}

// The group section's signature symbol, the input symbol its header names.
void note_group_signature(oxl *ibfd, oxl_section *isec, oxl_symbol **isyms, long symcount) {
  if (ibfd->target->flavour != oxl_target_elf_flavour || !(isec->flags & SEC_GROUP)) return;
  elf_section_data *d = elf_section_data_of(isec);
  unsigned int info = d->this_hdr.sh_info;
  // ELF symbol indexes start with a null symbol that the table read here leaves out, so index 5 is
  // isyms[4]. Index 0, or one past the count, leaves the group without a signature; with no
  // symbols read, symcount is 0 and the null isyms is not touched.
  if (info >= 1 && long(info) <= symcount) d->group.id = isyms[info - 1];
}

} // namespace

// The record goes last, since both the target's cleanup and the stream's close still need it.
void discard_output(oxl *obfd) {
  obfd->target->close_and_cleanup(obfd);
  if (obfd->iovec) obfd->iovec->bclose(obfd);
  _oxl_delete_oxl(obfd);
}

bool copy_file(oxl *ibfd, oxl *obfd, const copy_options &options, std::string *error) {
  oxl_format format = ibfd->format;
  if (!oxl_set_format(obfd, format)) return fail(error, "setting the format");
  if (format == oxl_object) {
    // An output held in memory stays so.
    uint32_t kept = obfd->flags & IN_MEMORY;
    if (!oxl_set_file_flags(obfd, ibfd->flags & obfd->target->object_flags)) return fail(error, "setting the flags");
    obfd->flags |= kept;
  } else {
    obfd->flags = ibfd->flags & obfd->target->object_flags;
  }
  if (!oxl_set_start_address(obfd, ibfd->start_address)) return fail(error, "setting the start address");
  // A refused architecture is an error only when the input names one; an unknown one is let
  // through.
  if (!oxl_set_arch_mach(obfd, oxl_get_arch(ibfd), oxl_get_mach(ibfd)) && oxl_get_arch(ibfd) != oxl_arch_unknown)
    return fail(error, "setting the architecture");

  // Symbols: the input's, less those of dropped sections.
  long symcount = 0;
  oxl_symbol **isyms = nullptr;
  if (ibfd->flags & HAS_SYMBOLS) {
    long size = oxl_get_symtab_upper_bound(ibfd);
    if (size < 0) return fail(error, "reading the symbols");
    // The extra slot keeps the request above zero bytes even when the bound is 0. The memory comes
    // from the output's pool because relocations and symbols still point here after the return.
    isyms = static_cast<oxl_symbol **>(oxl_alloc(obfd, oxl_size_type(size) + sizeof(oxl_symbol *)));
    if (!isyms) return fail(error, "reading the symbols");
    symcount = oxl_canonicalize_symtab(ibfd, isyms);
    if (symcount < 0) return fail(error, "reading the symbols");
  }

  _oxl_hash_table_reserve(&obfd->section_table, ibfd->section_count);
  for (oxl_section *isec = ibfd->sections; isec; isec = isec->next) {
    // Cleared for dropped sections too, as null is how the later passes know them.
    isec->output_section = nullptr;
    isec->output_offset = 0;
    if (removed(options, isec->name)) continue;
    oxl_section *osec = oxl_make_section_anyway_with_flags(obfd, isec->name, isec->flags);
    if (!osec) return fail(error, std::string("making section ") + isec->name);
    if (!oxl_set_section_size(obfd, osec, isec->size)) return fail(error, "setting a section size");
    osec->vma = isec->vma;
    osec->lma = isec->lma;
    // A move overrides both addresses copied just above.
    if (const copy_options::move *m = move_of(options, isec->name)) osec->vma = osec->lma = m->address;
    osec->bits |= isec->bits & SEC_BIT_USER_SET_VMA;
    osec->alignment_power = isec->alignment_power;
    osec->entry_size = isec->entry_size;
    isec->output_section = osec;
    note_group_signature(ibfd, isec, isyms, symcount);
    if (!obfd->target->copy_private_section_data(ibfd, isec, obfd, osec))
      return fail(error, std::string("copying the data of section ") + isec->name);
  }
  if (!obfd->target->copy_private_header_data(ibfd, obfd)) return fail(error, "copying the program headers");

  // One slot more than the symbols, for the closing null; with no symbols the table is that null
  // alone.
  oxl_symbol **osyms = static_cast<oxl_symbol **>(oxl_alloc2(obfd, oxl_size_type(symcount + 1), sizeof(oxl_symbol *)));
  if (!osyms) return fail(error, "copying the symbols");
  unsigned int ocount = 0;
  for (long i = 0; i < symcount; i++) {
    oxl_symbol *sym = isyms[i];
    oxl_section *sec = sym->section;
    // Sections not owned by the input, such as the shared absolute and undefined ones, have no
    // output section either, but their symbols stay.
    if (sec && sec->owner == ibfd && !sec->output_section) continue;
    if (!obfd->target->copy_private_symbol_data(ibfd, sym, obfd, sym)) return fail(error, "copying a symbol");
    osyms[ocount++] = sym;
  }
  osyms[ocount] = nullptr;

  // Relocations first: the layout made by the first contents written
  // depends on which sections keep theirs.
  file_ptr file_size = oxl_get_size(ibfd);
  for (oxl_section *isec = ibfd->sections; isec; isec = isec->next) {
    oxl_section *osec = isec->output_section;
    if (!osec) continue;
    long relsize = (isec->flags & SEC_RELOC) ? oxl_get_reloc_upper_bound(ibfd, isec) : 0;
    if (relsize < 0) return fail(error, std::string("reading the relocations of ") + isec->name);
    // Each relocation takes at least 8 bytes of the file: a count the file
    // cannot hold is damage, not something to make room for.
    if (file_size > 0 && uint64_t(relsize) / sizeof(oxl_reloc_entry *) > uint64_t(file_size) / 8 + 1) {
      // An 800-byte file, for instance, allows up to 800 / 8 + 1 = 101 slots.
      oxl_set_error(oxl_error_file_truncated);
      return fail(error, std::string("reading the relocations of ") + isec->name);
    }
    long relcount = 0;
    oxl_reloc_entry **relpp = nullptr;
    if (relsize > 0) {
      relpp = static_cast<oxl_reloc_entry **>(oxl_alloc(obfd, oxl_size_type(relsize)));
      if (!relpp) return fail(error, "reading relocations");
      relcount = oxl_canonicalize_reloc(ibfd, isec, relpp, isyms);
      if (relcount < 0) return fail(error, std::string("reading the relocations of ") + isec->name);
    }
    // The input's flag may promise relocations that turn out to be none; the output's flag is then
    // cleared to match.
    if (relcount == 0) {
      oxl_set_reloc(obfd, osec, nullptr, 0);
      osec->flags &= ~SEC_RELOC;
    } else {
      oxl_set_reloc(obfd, osec, relpp, unsigned(relcount));
    }
  }
  // For a core file a refusal here is passed over and the table is put in place directly below.
  if (!oxl_set_symtab(obfd, osyms, ocount) && format == oxl_object) return fail(error, "setting the symbols");
  if (format != oxl_object) {
    obfd->symbols = osyms;
    obfd->symbol_count = ocount;
  }

  for (oxl_section *isec = ibfd->sections; isec; isec = isec->next) {
    oxl_section *osec = isec->output_section;
    if (!osec || (isec->flags & SEC_GROUP) || !(isec->flags & SEC_HAS_CONTENTS) ||
        !(osec->flags & SEC_HAS_CONTENTS) || isec->size == 0)
      continue;
    uint8_t *buf = static_cast<uint8_t *>(malloc(isec->size));
    if (!buf) return fail(error, "reading contents");
    bool ok = oxl_get_section_contents(ibfd, isec, buf, 0, isec->size);
    if (!ok) {
      free(buf);
      return fail(error, std::string("reading the contents of ") + isec->name);
    }
    ok = oxl_set_section_contents(obfd, osec, buf, 0, isec->size);
    free(buf);
    if (!ok) return fail(error, std::string("writing the contents of ") + isec->name);
  }
  if (!obfd->target->copy_private_oxl_data(ibfd, obfd)) return fail(error, "copying the private data");
  return true;
}
