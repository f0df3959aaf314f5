// Stabs merging.  Every string a record names is read inside its
// ".stabstr" (a copy with a terminating zero after the section's bytes).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/elflink.h"
#include "oxl/internal.h"
#include "oxl/stabs.h"

namespace {

// Merges the stabs of a link's inputs around one shared string table and drops header blocks that
// were already seen with the same contents. For an input, _oxl_link_section_stabs gives each
// record a new string offset or marks it removed, _oxl_discard_section_stabs can then remove
// records of deleted code and data, and _oxl_write_section_stabs packs what is left.
// _oxl_write_stab_strings has to come last, because it frees the string table whose size the
// record writer needs. The decisions travel between the steps in a stab_section_info for each
// input, while stab_info is shared by the link.
constexpr unsigned int STABSIZE = 12, STRDXOFF = 0, TYPEOFF = 4, DESCOFF = 6, VALOFF = 8;
constexpr int N_FUN = 0x24, N_STSYM = 0x26, N_LCSYM = 0x28, N_BINCL = 0x82, N_EINCL = 0xa2, N_EXCL = 0xc2;
// Marks a dropped record in stridxs. It is also what _oxl_stringtab_add returns on failure, so it
// cannot be mistaken for a real offset.
constexpr oxl_size_type removed = oxl_size_type(-1);
// Goes on a stabs section that has lost all its records and on each merged string section, whose
// text now lives in the shared table.
constexpr uint32_t excluded_but_kept = SEC_EXCLUDE | SEC_KEEP;

// One version of a header's contents. A header can expand differently from one input to the next,
// so a name may have several of these.
struct stab_link_includes_totals {
  stab_link_includes_totals *next;
  // Sum of the characters in symb. It speeds up the comparison and is also the value written into
  // the N_BINCL and N_EXCL records.
  oxl_vma sum_chars;
  oxl_size_type num_chars;
  const char *symb;
};

struct stab_link_includes_entry {
  oxl_hash_entry root;
  stab_link_includes_totals *totals;
};

oxl_hash_entry *stab_link_includes_newfunc(oxl_hash_entry *entry, oxl_hash_table *table, const char *string) {
  auto init = [](stab_link_includes_entry *e) {
    // A null list tells the merge that no version of this header has been seen yet.
    e->totals = nullptr;
  };
  return oxl_extended_hash_newfunc<stab_link_includes_entry>(entry, table, string, oxl_hash_newfunc, init);
}

// Empty sections, and those whose output section is the absolute one, take no part in merging.
bool stab_section_usable(oxl_section *s) {
  return s->size != 0 && !oxl_is_abs_section(s->output_section);
}

// Byte order comes from the file passed in: the input while merging, the output while writing.
uint32_t get32(oxl *abfd, const uint8_t *p) { return uint32_t(oxl_get_bits(p, 32, abfd->target->byteorder == OXL_ENDIAN_BIG)); }
void put32(oxl *abfd, uint32_t v, uint8_t *p) { oxl_put_bits(v, p, 32, abfd->target->byteorder == OXL_ENDIAN_BIG); }
void put16(oxl *abfd, uint32_t v, uint8_t *p) { oxl_put_bits(v, p, 16, abfd->target->byteorder == OXL_ENDIAN_BIG); }

// A section's contents, with a zero byte after them; a size the file
// cannot hold is refused before anything is allocated for it.
bool read_contents(oxl *abfd, oxl_section *sec, std::vector<uint8_t> &out) {
  // stored_size holds the length from before any records were dropped, which is how much there is
  // to read.
  oxl_size_type n = sec->stored_size ? sec->stored_size : sec->size;
  uint8_t *buf = nullptr;
  if (n && !oxl_get_full_section_contents(abfd, sec, &buf)) {
    free(buf);
    return false;
  }
  out.assign(buf, buf + n);
  // Ends a last string that has no zero of its own, so pointers into the buffer can be read as C
  // strings.
  out.push_back(0);
  free(buf);
  return true;
}

// Stores for each record how many bytes were dropped before it. With records 1 and 2 of four
// removed the array is 0, 0, 12, 24. It is allocated once and recomputed after later removals.
void rebuild_skips(oxl *abfd, stab_section_info *secinfo, size_t count) {
  if (!secinfo->cumulative_skips) {
    secinfo->cumulative_skips = static_cast<oxl_size_type *>(oxl_alloc2(abfd, count, sizeof(oxl_size_type)));
    if (!secinfo->cumulative_skips) return;
  }
  oxl_size_type offset = 0;
  for (size_t i = 0; i < count; i++) {
    secinfo->cumulative_skips[i] = offset;
    if (secinfo->stridxs[i] == removed) offset += STABSIZE;
  }
  // Both callers come here only after removing at least one record.
  OXL_ASSERT(offset != 0);
}

} // namespace

// Gives the link's shared state, created on first use. The result is null for a hash table that is
// not ELF, or when memory runs out.
stab_info *_oxl_elf_stab_info(oxl_link_info *info) {
  if (!is_elf_hash_table(info->hash)) return nullptr;
  elf_link_hash_table *htab = elf_hash_table(info);
  if (!htab->stab_state) htab->stab_state = new (std::nothrow) stab_info;
  return static_cast<stab_info *>(htab->stab_state);
}

void _oxl_stab_info_free(stab_info *sinfo) {
  if (!sinfo) return;
  if (sinfo->strings) _oxl_stringtab_free(sinfo->strings);
  // _oxl_write_stab_strings may have freed the table already and then clears this flag.
  if (sinfo->includes_made) oxl_hash_table_free(&sinfo->includes);
  delete sinfo;
}

// Decides the fate of each record of one input. In stridxs, 0 means not yet decided, removed means
// dropped, and other values are offsets in the shared table. A pair that cannot be merged returns
// true with *psecinfo left alone, and with no info there the writer copies the section as it
// stands.
bool _oxl_link_section_stabs(oxl *abfd, stab_info *sinfo, oxl_section *stabsec, oxl_section *stabstrsec,
                             void **psecinfo, oxl_size_type *pstring_offset) {
  if (!stab_section_usable(stabsec) || !stab_section_usable(stabstrsec) || stabsec->size % STABSIZE != 0 ||
      (stabstrsec->flags & SEC_RELOC) || stabstrsec->reloc_count != 0)
    return true;

  // The first input that can be merged sets up the string table, the header table and the output
  // string section for the link.
  if (!sinfo->stabstr) {
    sinfo->strings = _oxl_stringtab_init();
    if (!sinfo->strings) return false;
    // The shared table starts with a zero byte.
    if (_oxl_stringtab_add(sinfo->strings, "", true, true) == oxl_size_type(-1)) return false;
    if (!oxl_hash_table_init(&sinfo->includes, stab_link_includes_newfunc, sizeof(stab_link_includes_entry)))
      return false;
    // Set only once the table exists, so that _oxl_stab_info_free does not touch one that was not
    // initialized.
    sinfo->includes_made = true;
    sinfo->stabstr = oxl_make_section_anyway_with_flags(
        abfd, ".stabstr", SEC_HAS_CONTENTS | SEC_READONLY | SEC_DEBUGGING | SEC_LINKER_CREATED);
    if (!sinfo->stabstr) return false;
  }

  std::vector<uint8_t> stabbuf, stabstrbuf;
  if (!read_contents(abfd, stabsec, stabbuf) || !read_contents(abfd, stabstrsec, stabstrbuf)) return false;
  size_t count = size_t(stabsec->size / STABSIZE);
  // The struct and its array, one index per record, share a block. The zero fill gives each record
  // its undecided state.
  stab_section_info *secinfo = static_cast<stab_section_info *>(
      oxl_zalloc(abfd, oxl_size_type(sizeof(stab_section_info) + count * sizeof(oxl_size_type))));
  if (!secinfo) return false;
  *psecinfo = secinfo;
  // Remembers the full length before size shrinks; the later steps count records and translate
  // offsets by it.
  stabsec->stored_size = stabsec->size;
  const oxl_size_type strsize = stabstrsec->stored_size ? stabstrsec->stored_size : stabstrsec->size;
  const uint8_t *symend = stabbuf.data() + count * STABSIZE;
  // stroff is the string base of the current unit and next_stroff that of the following one.
  // pstring_offset carries the position from one call to the next.
  oxl_size_type stroff = 0, next_stroff = pstring_offset ? *pstring_offset : 0, skip = 0;
  auto string_at = [&](oxl_size_type index) -> const char * {
    // The first test catches a sum that wraps, the second an index past the string section.
    if (stroff + index < stroff || stroff + index >= strsize) return nullptr;
    return reinterpret_cast<const char *>(stabstrbuf.data()) + stroff + index;
  };
  // Clearing *psecinfo keeps later steps from using a half-filled table.
  auto invalid = [&](const uint8_t *sym) {
    (*_oxl_error_handler)(_("%B(%A+0x%lx): Stabs entry has invalid string index."), abfd, stabsec,
                          (long)(sym - stabbuf.data()));
    oxl_set_error(oxl_error_bad_value);
    *psecinfo = nullptr;
    return false;
  };

  oxl_size_type *pstridx = secinfo->stridxs;
  for (const uint8_t *sym = stabbuf.data(); sym < symend; sym += STABSIZE, ++pstridx) {
    // An N_BINCL handled earlier in this loop may already have dropped this record.
    if (*pstridx != 0) continue;
    int type = sym[TYPEOFF];
    if (type == 0) {
      // A unit's header says where the next unit's strings start; the
      // merged section keeps only the link's first.
      stroff = next_stroff;
      next_stroff += get32(abfd, sym + VALOFF);
      if (pstring_offset) *pstring_offset = next_stroff;
      if (sinfo->header_kept) {
        *pstridx = removed;
        ++skip;
        continue;
      }
      sinfo->header_kept = true;
    }
    const char *string = string_at(get32(abfd, sym + STRDXOFF));
    if (!string) return invalid(sym);
    *pstridx = _oxl_stringtab_add(sinfo->strings, string, true, true);
    if (*pstridx == oxl_size_type(-1)) {
      *psecinfo = nullptr;
      return false;
    }

    // The rest of the loop body handles an include block, which an N_BINCL opens.
    if (type != N_BINCL) continue;
    // The block's characters at depth 0, leaving out the type numbers
    // that follow '(' (they differ between inputs for the same header).
    std::vector<char> symb;
    oxl_vma sum_chars = 0;
    int nest = 0;
    for (const uint8_t *incl = sym + STABSIZE; incl < symend; incl += STABSIZE) {
      int incl_type = incl[TYPEOFF];
      if (incl_type == 0) break;
      // Stands for a header left out elsewhere and adds nothing to this block's text.
      if (incl_type == N_EXCL) continue;
      if (incl_type == N_EINCL) {
        if (nest == 0) break;
        --nest;
      } else if (incl_type == N_BINCL) {
        ++nest;
      } else if (nest == 0) {
        const char *str = string_at(get32(abfd, incl + STRDXOFF));
        if (!str) return invalid(incl);
        // Digits right after '(' are skipped, so "t:(12,3)" and "t:(7,3)" both become "t:(,3)" and
        // compare equal.
        for (; *str; str++) {
          symb.push_back(*str);
          sum_chars += uint8_t(*str);
          if (*str == '(') {
            while (str[1] >= '0' && str[1] <= '9') ++str;
          }
        }
      }
    }
    stab_link_includes_entry *incl_entry =
        reinterpret_cast<stab_link_includes_entry *>(oxl_hash_lookup(&sinfo->includes, string, true, true));
    if (!incl_entry) {
      *psecinfo = nullptr;
      return false;
    }
    stab_link_includes_totals *t = incl_entry->totals;
    // Sum and length are cheap to test first; the bytes decide, so two texts with equal sums are
    // not confused.
    for (; t; t = t->next)
      if (t->sum_chars == sum_chars && t->num_chars == symb.size() &&
          (symb.empty() || memcmp(t->symb, symb.data(), symb.size()) == 0))
        break;
    stab_excl_list *ne = static_cast<stab_excl_list *>(oxl_alloc(abfd, sizeof(stab_excl_list)));
    if (!ne) {
      *psecinfo = nullptr;
      return false;
    }
    // Offset in the original section, since the writer patches the record before packing.
    ne->offset = oxl_size_type(sym - stabbuf.data());
    ne->val = sum_chars;
    // Recorded even for a first sighting: the kept N_BINCL must carry the same value as the N_EXCL
    // records that refer to it.
    ne->type = N_BINCL;
    ne->next = secinfo->excls;
    secinfo->excls = ne;
    if (!t) {
      // The first time this header is seen with these contents.
      t = static_cast<stab_link_includes_totals *>(oxl_hash_allocate(&sinfo->includes, sizeof *t));
      // Allocated from the header table because symb goes away with this iteration, while later
      // inputs still compare against the text.
      char *chars = static_cast<char *>(oxl_hash_allocate(&sinfo->includes, unsigned(symb.size() + 1)));
      if (!t || !chars) {
        *psecinfo = nullptr;
        return false;
      }
      if (!symb.empty()) memcpy(chars, symb.data(), symb.size());
      t->sum_chars = sum_chars;
      t->num_chars = symb.size();
      t->symb = chars;
      t->next = incl_entry->totals;
      incl_entry->totals = t;
      continue;
    }
    // Seen before: the block becomes an N_EXCL reference, its own records
    // and closing N_EINCL go (nested blocks stay; a new unit ends it).
    ne->type = N_EXCL;
    nest = 0;
    oxl_size_type *incl_pstridx = pstridx + 1;
    // Walks the block a second time with incl_pstridx in step. Nested records stay undecided here,
    // so the outer loop reaches them and handles their own N_BINCL.
    for (const uint8_t *incl = sym + STABSIZE; incl < symend; incl += STABSIZE, ++incl_pstridx) {
      int incl_type = incl[TYPEOFF];
      if (incl_type == 0) break;
      if (incl_type == N_EINCL) {
        if (nest == 0) {
          *incl_pstridx = removed;
          ++skip;
          break;
        }
        --nest;
      } else if (incl_type == N_BINCL) {
        ++nest;
      } else if (incl_type == N_EXCL) {
        continue;
      } else if (nest == 0) {
        *incl_pstridx = removed;
        ++skip;
      }
    }
  }

  // Ten records with three dropped leave 7 * 12 = 84 bytes.
  stabsec->size = (count - skip) * STABSIZE;
  if (stabsec->size == 0) stabsec->flags |= excluded_but_kept;
  stabstrsec->flags |= excluded_but_kept;
  // Taken again after each input, as any of them may add strings.
  sinfo->stabstr->size = _oxl_stringtab_size(sinfo->strings);
  if (skip) rebuild_skips(abfd, secinfo, count);
  return true;
}

// Drops records that describe deleted functions and variables, after merging has set up the info.
// Returns true only if this call removed something.
bool _oxl_discard_section_stabs(oxl *abfd, oxl_section *stabsec, void *psecinfo, stab_reloc_deleted_fn deleted,
                                elf_reloc_cookie *cookie) {
  stab_section_info *secinfo = static_cast<stab_section_info *>(psecinfo);
  oxl_size_type raw = stabsec->stored_size ? stabsec->stored_size : stabsec->size;
  if (stabsec->size == 0 || raw % STABSIZE != 0 || oxl_is_abs_section(stabsec->output_section) || !secinfo)
    return false;
  size_t count = size_t(raw / STABSIZE);
  std::vector<uint8_t> stabbuf;
  if (!read_contents(abfd, stabsec, stabbuf)) return false;
  oxl_size_type skip = 0;
  int deleting = -1;  // -1 outside a function, 1 inside a removed one
  for (size_t i = 0; i < count; i++) {
    const uint8_t *sym = stabbuf.data() + i * STABSIZE;
    oxl_size_type *pstridx = &secinfo->stridxs[i];
    // Already dropped by the merge and counted then; counting it again would shrink the section
    // too far.
    if (*pstridx == removed) continue;
    int type = sym[TYPEOFF];
    if (type == N_FUN) {
      // This tests the string index in the input, not the merged one. Zero here marks the end of a
      // function.
      if (get32(abfd, sym + STRDXOFF) == 0) {
        // The end of a function.
        if (deleting) {
          // deleting is also nonzero at -1, so an end mark with no open function is dropped too.
          ++skip;
          *pstridx = removed;
        }
        deleting = -1;
        continue;
      }
      // Asks about the record's value field, by its offset in the original section: record 3 gives
      // 3 * 12 + 8 = 44. The answer holds until the function ends or another begins.
      deleting = deleted(oxl_vma(i * STABSIZE + VALOFF), cookie) ? 1 : 0;
    }
    // Everything inside a removed function goes with it. Static variables are asked about one by
    // one, but only outside functions; in a kept function they stay.
    if (deleting == 1) {
      *pstridx = removed;
      ++skip;
    } else if (deleting == -1 && (type == N_STSYM || type == N_LCSYM) &&
               deleted(oxl_vma(i * STABSIZE + VALOFF), cookie)) {
      *pstridx = removed;
      ++skip;
    }
  }
  if (skip == 0) return false;
  stabsec->size -= skip * STABSIZE;
  if (stabsec->size == 0) stabsec->flags |= excluded_but_kept;
  // Recomputed over the whole section, so removals from the merge and from here are both counted.
  rebuild_skips(abfd, secinfo, count);
  return true;
}

// contents holds the section at its original length and is edited in place, then written at its
// reduced size.
bool _oxl_write_section_stabs(oxl *output, stab_info *sinfo, oxl_section *stabsec, void **psecinfo,
                              uint8_t *contents) {
  stab_section_info *secinfo = static_cast<stab_section_info *>(*psecinfo);
  if (!secinfo)
    return oxl_set_section_contents(output, stabsec->output_section, contents, file_ptr(stabsec->output_offset),
                                    stabsec->size);
  oxl_size_type raw = stabsec->stored_size ? stabsec->stored_size : stabsec->size;
  for (stab_excl_list *e = secinfo->excls; e; e = e->next) {
    if (e->offset + STABSIZE > raw) {
      oxl_assert(__FILE__, __LINE__);
      continue;
    }
    uint8_t *excl_sym = contents + e->offset;
    // Gives a block's N_BINCL or N_EXCL its character sum, by which a reader can match the two.
    // This must precede packing, which moves records away from these offsets.
    put32(output, uint32_t(e->val), excl_sym + VALOFF);
    excl_sym[TYPEOFF] = uint8_t(e->type);
  }
  uint8_t *tosym = contents;
  size_t count = size_t(raw / STABSIZE);
  for (size_t i = 0; i < count; i++) {
    uint8_t *sym = contents + i * STABSIZE;
    if (secinfo->stridxs[i] == removed) continue;
    // Packing runs forward and tosym never passes sym, so no unread record is overwritten.
    if (tosym != sym) memmove(tosym, sym, STABSIZE);
    put32(output, uint32_t(secinfo->stridxs[i]), tosym + STRDXOFF);
    if (sym[TYPEOFF] == 0) {
      // The one header: the merged strings' size, and the number of
      // records after it in the output.
      if (sym != contents) oxl_assert(__FILE__, __LINE__);
      put32(output, uint32_t(_oxl_stringtab_size(sinfo->strings)), tosym + VALOFF);
      // Counts the records of the whole output section, not just this input's, less the header
      // itself.
      put16(output, uint32_t(stabsec->output_section->size / STABSIZE - 1), tosym + DESCOFF);
    }
    tosym += STABSIZE;
  }
  // The bytes packed must match the size the earlier steps arrived at.
  if (oxl_size_type(tosym - contents) != stabsec->size) oxl_assert(__FILE__, __LINE__);
  return oxl_set_section_contents(output, stabsec->output_section, contents, file_ptr(stabsec->output_offset),
                                  stabsec->size);
}

bool _oxl_write_stab_strings(oxl *output, stab_info *sinfo) {
  if (!sinfo || !sinfo->stabstr || !sinfo->strings) return true;
  oxl_section *out = sinfo->stabstr->output_section;
  if (!out || oxl_is_abs_section(out)) return true;
  // The space was fixed when the output was laid out, so a table that has outgrown it cannot be
  // written.
  if (sinfo->stabstr->output_offset + _oxl_stringtab_size(sinfo->strings) > out->size) {
    oxl_assert(__FILE__, __LINE__);
    return false;
  }
  // The output's layout is fixed by its first write.
  if (!oxl_set_section_contents(output, out, "", 0, 0)) return false;
  // The table is streamed straight to the file, so the position has to be set by hand first.
  if (oxl_seek(output, out->file_position + file_ptr(sinfo->stabstr->output_offset), SEEK_SET) != 0) return false;
  if (!_oxl_stringtab_emit(output, sinfo->strings)) return false;
  _oxl_stringtab_free(sinfo->strings);
  // With the pointer cleared, a second call returns early and _oxl_stab_info_free does not free
  // the table again.
  sinfo->strings = nullptr;
  oxl_hash_table_free(&sinfo->includes);
  sinfo->includes_made = false;
  return true;
}

// Maps an offset in the original section to its place after packing, or to -1 if its record was
// dropped.
oxl_vma _oxl_stab_section_offset(oxl_section *stabsec, void *psecinfo, oxl_vma offset) {
  stab_section_info *secinfo = static_cast<stab_section_info *>(psecinfo);
  if (!secinfo) return offset;
  oxl_size_type raw = stabsec->stored_size ? stabsec->stored_size : stabsec->size;
  // Keeps the distance from the end: with 120 bytes cut to 84, offset 124 becomes 88.
  if (offset >= raw) return offset - raw + stabsec->size;
  if (!secinfo->cumulative_skips) return offset;
  size_t i = size_t(offset / STABSIZE);
  if (secinfo->stridxs[i] == removed) return oxl_vma(-1);
  // With records 1 and 2 dropped, offset 44 lies in record 3 and loses 24, giving 20.
  return offset - secinfo->cumulative_skips[i];
}
