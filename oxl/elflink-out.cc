// What the ELF output steps ask of every symbol or once per link: the
// bucket count of the hash sections, whether a dynamic symbol's section
// index fits, whether a loaded shared object's versioned definition
// satisfies a reference, and the order of definitions.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "oxl/elf-syms.h"
#include "oxl/elflink.h"
#include "oxl/internal.h"

namespace {

// Sizes in rising order, closed by 0. compute_bucket_count looks one element ahead, so the 0 has
// to stay last.
const unsigned long elf_buckets[] = {1, 3, 17, 37, 67, 97, 131, 197, 263, 521, 1031, 2053, 4099, 8209, 16411, 32771, 0};

} // namespace

// Both callers fail the link on a result of 0. Without optimize_hash, one or more symbols get the
// largest listed size not above nsyms: 40 symbols give 37, since 67 is too many. With it, sizes
// from a quarter of nsyms up to just below twice nsyms are priced and the cheapest is kept.
unsigned long compute_bucket_count(oxl_link_info *info, const unsigned long *hashcodes, unsigned long nsyms,
                                   int zuk_flag) {
  unsigned long best_size = 0;
  if (info->optimize_hash) {
    unsigned long minsize = nsyms / 4;
    if (minsize == 0) minsize = 1;
    if (zuk_flag && minsize < 2) minsize = 2;
    best_size = nsyms * 2;
    // With a multiple of 32 the bucket number would fix the low five hash bits, which also pick a
    // bit in the ".zuk.hash" bitmask. So 16 symbols start from 33 instead of 32.
    if (zuk_flag && (best_size & 31) == 0) ++best_size;
    unsigned long maxsize = nsyms * 2;
    std::unique_ptr<unsigned long[]> counts(new (std::nothrow) unsigned long[maxsize ? maxsize : 1]);
    if (!counts) return 0;
    const elf_back_end_data *bed = get_elf_backend_data(info->output_oxl);
    // The fallback of 4 keeps the division by entsize below from dividing by zero.
    uint64_t entsize = bed->s->sizeof_hash_entry ? bed->s->sizeof_hash_entry : 4;
    uint64_t best_chlen = ~uint64_t(0);
    unsigned long no_improvement_count = 0;
    uint64_t dynsymcount = is_elf_hash_table(info->hash) ? elf_hash_table(info)->dynamic_symbol_count : nsyms;
    for (unsigned long i = minsize; i < maxsize; ++i) {
      if (zuk_flag && (i & 31) == 0) continue;
      memset(counts.get(), 0, i * sizeof(unsigned long));
      for (unsigned long j = 0; j < nsyms; ++j) ++counts[hashcodes[j] % i];
      uint64_t max = (2 + dynsymcount) * entsize;
      // Squaring the chain lengths favours even spreading: chains of 3 and 1 add 10, chains of 2
      // and 2 add 8.
      for (unsigned long j = 0; j < i; ++j) max += uint64_t(counts[j]) * counts[j];
      // The price grows with the square of the pages the buckets span: with 4-byte entries, 1500
      // buckets give a factor of 2 and so four times the price.
      uint64_t fact = i / (4096 / entsize) + 1;
      max *= fact * fact;
      // Equal prices keep the smaller size, and 100 sizes in a row without a gain end the search.
      if (max < best_chlen) {
        best_chlen = max;
        best_size = i;
        no_improvement_count = 0;
      } else if (++no_improvement_count == 100) {
        break;
      }
    }
  } else {
    for (unsigned long i = 0; elf_buckets[i] != 0; i++) {
      best_size = elf_buckets[i];
      if (nsyms < elf_buckets[i + 1] || elf_buckets[i + 1] == 0) break;
    }
    if (zuk_flag && best_size < 2) best_size = 2;
  }
  return best_size;
}

bool check_dynsym(oxl *output, const elf_internal_sym *sym) {
  // Index 0xfeff passes and 0xff00 fails, while values from 0xffffff00 up pass again.
  if (sym->st_shndx >= 0xff00 && sym->st_shndx < 0xffffff00u) {
    (*_oxl_error_handler)(_("%B: Too many sections: %d (>= %d)"), output, int(output->section_count), 0xff00);
    oxl_set_error(oxl_error_nonrepresentable_section);
    return false;
  }
  return true;
}

// Both arguments point at entry pointers, and both entries must be defined because u.def is read
// unchecked. Returning the sign avoids cutting a difference such as 0x100000000 down to an int 0.
int elf_sort_symbol(const void *arg1, const void *arg2) {
  const elf_link_hash_entry *h1 = *static_cast<elf_link_hash_entry *const *>(arg1);
  const elf_link_hash_entry *h2 = *static_cast<elf_link_hash_entry *const *>(arg2);
  int64_t vdiff = int64_t(h1->root.u.def.value) - int64_t(h2->root.u.def.value);
  if (vdiff != 0) return vdiff > 0 ? 1 : -1;
  int64_t sdiff = int64_t(h1->root.u.def.section->id) - int64_t(h2->root.u.def.section->id);
  return sdiff > 0 ? 1 : sdiff < 0 ? -1 : 0;
}

bool elf_link_check_versioned_symbol(oxl_link_info *info, const elf_back_end_data *, elf_link_hash_entry *h) {
  if (!is_elf_hash_table(info->hash)) return false;
  oxl *input;
  switch (h->root.type) {
  case link_sym_undefined:
  case link_sym_undefined_weak:
    input = h->root.u.undef.owner_file;
    // An undefined symbol is looked up only when a shared object with this class bit refers to it.
    if (!input || !(input->flags & DYNAMIC) || !(elf_tdata(input)->dynamic_library_class & 2)) return false;
    break;
  case link_sym_defined:
  case link_sym_defined_weak: input = h->root.u.def.section ? h->root.u.def.section->owner : nullptr; break;
  case link_sym_common:
    input = h->root.u.c.common_info ? h->root.u.c.common_info->section->owner : nullptr;
    break;
  default: OXL_ASSERT(false); return false;
  }
  for (loaded_list_entry *loaded = elf_hash_table(info)->loaded_files; loaded; loaded = loaded->next) {
    oxl *abfd = loaded->file;
    if (abfd == input || !(abfd->flags & DYNAMIC)) continue;
    elf_file_data *t = elf_tdata(abfd);
    if (t->dynversym_index == 0 || t->dynversym_header.sh_size == 0) continue;
    elf_internal_shdr *hdr = &t->dynsymtab_header;
    const elf_back_end_data *bed = get_elf_backend_data(abfd);
    size_t symcount = hdr->sh_size / bed->s->sizeof_sym;
    // The symbols before sh_info are skipped, unless bad_symtab says that split can't be relied
    // on. Capping at symcount keeps the subtraction below from wrapping.
    size_t extsymoff = t->bad_symtab ? 0 : (hdr->sh_info < symcount ? hdr->sh_info : symcount);
    size_t extsymcount = symcount - extsymoff;
    if (extsymcount == 0) continue;
    std::unique_ptr<elf_internal_sym[], decltype(&free)> isymbuf(
        oxl_elf_get_elf_syms(abfd, hdr, extsymcount, extsymoff, nullptr, nullptr, nullptr), free);
    if (!isymbuf) return false;
    std::unique_ptr<uint8_t[]> hold;
    const uint8_t *ever =
        _oxl_elf_file_bytes(abfd, t->dynversym_header.sh_offset, t->dynversym_header.sh_size, hold);
    if (!ever) return false;
    size_t nver = t->dynversym_header.sh_size / 2;
    for (size_t i = 0; i < extsymcount; i++) {
      const elf_internal_sym *isym = &isymbuf[i];
      if ((isym->st_info >> 4) == 0 || isym->st_shndx == 0) continue;
      const char *name = oxl_elf_string_from_elf_section(abfd, hdr->sh_link, isym->st_name);
      if (!name || strcmp(name, h->root.root.string) != 0) continue;
      // Version words run parallel to the whole symbol table, so the index needs extsymoff added
      // back; symbols beyond the last word are passed over.
      if (extsymoff + i >= nver) continue;
      unsigned int vers = abfd->target->getx16(ever + (extsymoff + i) * 2);
      if (!(vers & 0x8000) && !(h->regular_def && h->forced_local)) {
        // A default version here means the reference should have bound to
        // it already: the file's version words are not what they claim.
        (*_oxl_error_handler)(_("%B: %s: unexpected default version %u"), abfd, name, vers);
        continue;
      }
      // The top bit is masked off first, so 0x8002 counts as version 2.
      if ((vers & 0x7fff) == 1 || (vers & 0x7fff) == 2) return true;
    }
  }
  return false;
}
