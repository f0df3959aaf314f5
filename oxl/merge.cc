// Merging of mergeable sections: constants of one size, or strings of
// characters of one size, pooled over all input sections of the same kind,
// each distinct entity stored once and each string that ends a longer one
// stored inside it; offsets into the inputs then map into the merged
// output.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/internal.h"
#include "oxl/merge.h"
#include "oxl/tail-sort.h"

// Each pool gathers input sections with the same output section, flags, entity size and alignment,
// and owns one hash table of entities and a chain of member records. _oxl_add_merge_section only
// reads contents and joins a pool. _oxl_merge_sections, run once after the last add, hashes the
// entities, folds string tails, assigns offsets and rewrites the section sizes.
// _oxl_write_merged_section and _oxl_merged_section_offset then work from the member record left
// in the caller's slot. Entity keys point into contents held in the input files' pools, so those
// files must stay open until the last write and lookup.
struct sec_merge_sec_info;

// key is borrowed from a member's contents. An alignment of 0 takes the record out of the layout:
// with len 0 it was replaced by a stricter copy, with a nonzero len it is a tail still waiting for
// its place. u holds suffix only until merge_strings places the tails, and index from then on.
struct sec_merge_hash_entry {
  sec_merge_hash_entry *chain;
  const uint8_t *key;
  uint32_t hash;
  unsigned int len;
  unsigned int alignment;
  union {
    oxl_size_type index;
    sec_merge_hash_entry *suffix;
  } u;
  sec_merge_sec_info *secinfo;
  sec_merge_hash_entry *next;
};

struct sec_merge_hash {
  std::vector<sec_merge_hash_entry *> buckets;
  oxl_pool *pool;
  oxl_size_type size;
  size_t entries;
  sec_merge_hash_entry *first, *last;
  unsigned int entsize;
  bool strings;
};

struct sec_merge_sec_info {
  // A ring while sections are being added, a null-terminated list from the oldest member once
  // merged.
  sec_merge_sec_info *next;
  oxl_section *sec;
  // The caller's slot for this record, kept so that _oxl_merge_sections can clear it and leave the
  // section unmerged.
  void **psecinfo;
  sec_merge_hash *htab;
  sec_merge_hash_entry *first_str;
  uint8_t *contents;
};

struct sec_merge_info {
  sec_merge_info *next;
  sec_merge_sec_info *chain;
  sec_merge_hash *htab;
};

namespace {

constexpr size_t merge_buckets = 16699;

uint32_t entity_hash(const uint8_t *p, size_t len, bool strings, size_t entities) {
  uint32_t hash = 0;
  for (size_t i = 0; i < len; i++) {
    hash += p[i] + (p[i] << 17);
    hash ^= hash >> 2;
  }
  if (strings) {
    hash += uint32_t(entities) + (uint32_t(entities) << 17);
    hash ^= hash >> 2;
  }
  return hash;
}

bool all_zero(const uint8_t *p, unsigned int n) {
  for (unsigned int i = 0; i < n; i++)
    if (p[i]) return false;
  return true;
}

// The key length of the entity at P: the entity size for constants, the
// string with its terminating zero entity for strings (the contents always
// end in a zero entity).
size_t key_length(const sec_merge_hash *t, const uint8_t *p) {
  if (!t->strings) return t->entsize;
  size_t n = 0;
  while (!all_zero(p + n, t->entsize)) n += t->entsize;
  return n + t->entsize;
}

// With create false the alignment is ignored and a miss gives null. With create true null means
// out of memory, and a record of lesser alignment is retired: a string first seen with alignment 1
// and now wanted at 4 gets a second record that serves both uses.
sec_merge_hash_entry *lookup(sec_merge_hash *t, const uint8_t *p, unsigned int alignment, bool create) {
  size_t len = key_length(t, p);
  uint32_t hash = entity_hash(p, len, t->strings, len / t->entsize - 1);
  size_t b = hash % t->buckets.size();
  for (sec_merge_hash_entry *e = t->buckets[b]; e; e = e->chain)
    if (e->hash == hash && e->len == len && memcmp(e->key, p, len) == 0) {
      if (e->alignment >= alignment || !create) return e;
      // Wanted with a stricter alignment: the old record stops counting.
      e->len = 0;
      e->alignment = 0;
      break;
    }
  if (!create) return nullptr;
  sec_merge_hash_entry *e = static_cast<sec_merge_hash_entry *>(oxl_pool_alloc(t->pool, sizeof *e));
  if (!e) {
    oxl_set_error(oxl_error_no_memory);
    return nullptr;
  }
  memset(e, 0, sizeof *e);
  e->key = p;
  e->hash = hash;
  e->len = unsigned(len);
  e->alignment = alignment;
  e->chain = t->buckets[b];
  t->buckets[b] = e;
  // The table starts at the usual size and grows like the library's other
  // tables, so that a million strings still take one probe each.
  if (++t->entries > t->buckets.size() / 4 * 3) {
    // Grows once more than three quarters are in use: 16699 buckets hold 16699 / 4 * 3 = 12522
    // records, and the next one moves everything into 33399. The stored hashes spare reading the
    // keys again.
    std::vector<sec_merge_hash_entry *> bigger(t->buckets.size() * 2 + 1, nullptr);
    for (sec_merge_hash_entry *head : t->buckets)
      while (head) {
        sec_merge_hash_entry *n = head->chain;
        size_t nb = head->hash % bigger.size();
        head->chain = bigger[nb];
        bigger[nb] = head;
        head = n;
      }
    t->buckets.swap(bigger);
  }
  return e;
}

// The first section to bring an entity owns it; later ones find secinfo set and add nothing.
// Members are recorded one after another, so the entries of one owner stand together in the list,
// which lay_out and _oxl_write_merged_section depend on.
sec_merge_hash_entry *sec_merge_add(sec_merge_hash *t, const uint8_t *p, unsigned int alignment,
                                    sec_merge_sec_info *secinfo) {
  sec_merge_hash_entry *e = lookup(t, p, alignment, true);
  if (!e) return nullptr;
  if (!e->secinfo) {
    ++t->size;
    e->secinfo = secinfo;
    if (!secinfo->first_str) secinfo->first_str = e;
    if (t->last) t->last->next = e;
    else t->first = e;
    t->last = e;
  }
  return e;
}

unsigned int section_alignment(const oxl_section *sec) {
  return sec->alignment_power < 31 ? 1u << sec->alignment_power : 1u << 31;
}

bool record_section(sec_merge_sec_info *secinfo, sec_merge_hash *t) {
  oxl_section *sec = secinfo->sec;
  const uint8_t *p = secinfo->contents;
  const uint8_t *end = p + sec->size;
  unsigned int align = section_alignment(sec);
  if (!t->strings) {
    // Alignment 1 is enough for constants: _oxl_add_merge_section takes only entity sizes that are
    // multiples of the section alignment, so packed entities stay aligned.
    for (; p + t->entsize <= end; p += t->entsize)
      if (!sec_merge_add(t, p, 1, secinfo)) return false;
    return true;
  }
  bool nul = false;
  while (p < end) {
    if (!nul && !all_zero(p, t->entsize)) {
      size_t ofs = size_t(p - secinfo->contents);
      // A string keeps the alignment its offset shows, the lowest set bit, up to that of the
      // section. With a section alignment of 8, offset 12 gives 4, offset 16 is cut from 16 to 8,
      // and offset 0 takes 8.
      unsigned int a = ofs == 0 ? align : unsigned(ofs & (~ofs + 1));
      if (a > align || a == 0) a = align;
      if (!sec_merge_add(t, p, a, secinfo)) return false;
      p += key_length(t, p);
      continue;
    }
    // A run of zero entities: the first one at an aligned offset is the
    // section's empty string.
    if (!nul && size_t(p - secinfo->contents) % align == 0) {
      nul = true;
      if (!sec_merge_add(t, p, align, secinfo)) return false;
    }
    p += t->entsize;
    if (p < end && !all_zero(p, t->entsize)) nul = false;
  }
  return true;
}

// Each member's first entry, after the layout moved tails into the strings
// they end.
void find_first_entries(sec_merge_hash *t, sec_merge_sec_info *members) {
  for (sec_merge_sec_info *s = members; s; s = s->next) s->first_str = nullptr;
  for (sec_merge_hash_entry *e = t->first; e; e = e->next)
    if (e->alignment && !e->secinfo->first_str) e->secinfo->first_str = e;
}

// Lays out the entries in order of first appearance, each in its owner's
// section.
void lay_out(sec_merge_hash *t, sec_merge_info *sinfo) {
  sec_merge_sec_info *secinfo = nullptr;
  oxl_size_type size = 0;
  for (sec_merge_hash_entry *e = t->first; e; e = e->next) {
    if (e->alignment == 0) continue;
    // Offsets restart at 0 for each owner, so an owner's entries must be adjacent in the list; one
    // met a second time would be laid out over itself.
    if (e->secinfo != secinfo) {
      if (secinfo) secinfo->sec->size = size;
      secinfo = e->secinfo;
      size = 0;
    }
    size = (size + e->alignment - 1) & ~oxl_size_type(e->alignment - 1);
    e->u.index = size;
    size += e->len;
  }
  if (secinfo) {
    if (t->strings) {
      oxl_size_type a = section_alignment(secinfo->sec);
      size = (size + a - 1) & ~(a - 1);
    }
    secinfo->sec->size = size;
  }
  (void)sinfo;
}

// Compares two strings from their last characters back: a tail sorts
// before the string it ends.
void merge_strings(sec_merge_hash *t, sec_merge_info *sinfo) {
  std::vector<sec_merge_hash_entry *> array;
  for (sec_merge_hash_entry *e = t->first; e; e = e->next)
    if (e->alignment) {
      e->len -= t->entsize;
      array.push_back(e);
    }
  // By the strings read backwards, equal ones in order of appearance.
  std::vector<oxl_tail_item> items(array.size());
  for (size_t i = 0; i < array.size(); i++) {
    items[i].len = array[i]->len;
    items[i].end = array[i]->key + array[i]->len;
    items[i].index = i;
  }
  if (!_oxl_tail_sort(items)) throw std::bad_alloc();
  std::vector<sec_merge_hash_entry *> sorted(array.size());
  for (size_t i = 0; i < array.size(); i++) sorted[i] = array[items[i].index];
  array.swap(sorted);
  sec_merge_hash_entry *cmp = nullptr;
  // Going backwards, a string comes before its tails, so cmp is the last string kept and the one
  // candidate to hold e.
  for (size_t k = array.size(); k-- > 0;) {
    sec_merge_hash_entry *e = array[k];
    e->len += t->entsize;
    // The tail must also fall on its own alignment inside the longer string. With one-byte
    // characters, abc (length 4 with its terminator) takes in bc (length 3): the difference of 1
    // suits alignment 1 but not 2.
    if (cmp && cmp->alignment >= e->alignment && (cmp->len - e->len) % e->alignment == 0 && cmp->len > e->len &&
        memcmp(cmp->key + (cmp->len - e->len), e->key, e->len) == 0) {
      e->u.suffix = cmp;
      // Zero keeps the tail out of lay_out; its nonzero length tells it from a retired record in
      // the loop below.
      e->alignment = 0;
    } else {
      cmp = e;
    }
  }
  lay_out(t, sinfo);
  // Tails take their places inside the strings they end.
  sec_merge_hash_entry **pp = &t->first;
  t->last = nullptr;
  while (*pp) {
    sec_merge_hash_entry *e = *pp;
    if (e->alignment == 0 && e->len != 0 && e->u.suffix) {
      sec_merge_hash_entry *s = e->u.suffix;
      // This needs the holder's final index, hence the place after lay_out. With abc at index 8,
      // bc gets 8 + (4 - 3) = 9. The holder is a kept string, not another tail, so one step is
      // enough. A nonzero alignment makes the record valid again for offset lookups.
      e->secinfo = s->secinfo;
      e->alignment = s->alignment;
      e->u.index = s->u.index + (s->len - e->len);
      *pp = e->next;
      continue;
    }
    t->last = e;
    pp = &e->next;
  }
}

} // namespace

// True with a null *psecinfo means the section is left as it is; false means a failed allocation,
// contents that are not in the file, or a failed read. The output section takes part in choosing
// the pool, so it has to be assigned before this call.
bool _oxl_add_merge_section(oxl *abfd, void **psinfo, oxl_section *sec, void **psecinfo) {
  if ((abfd->flags & DYNAMIC) || !(sec->flags & SEC_MERGE)) _oxl_abort(__FILE__, __LINE__, "_oxl_add_merge_section");
  *psecinfo = nullptr;
  if (sec->size == 0 || (sec->flags & SEC_EXCLUDE) || sec->entry_size == 0 || sec->reloc_count != 0) return true;
  unsigned int align = section_alignment(sec);
  // Entities smaller than the alignment pass only as strings whose character size is a power of
  // two: one-byte strings aligned to 4 do, 4-byte constants aligned to 8 do not.
  if (sec->entry_size < align && !((sec->entry_size & (sec->entry_size - 1)) == 0 && (sec->flags & SEC_STRINGS)))
    return true;
  if (sec->entry_size > align && sec->entry_size % align != 0) return true;
  // Only whole entities can be pooled.
  if (sec->entry_size > sec->size || sec->size % sec->entry_size != 0) return true;

  sec_merge_info *sinfo;
  for (sinfo = static_cast<sec_merge_info *>(*psinfo); sinfo; sinfo = sinfo->next) {
    sec_merge_sec_info *last = sinfo->chain;
    if (!last) continue;
    oxl_section *s = last->sec;
    if (!((s->flags ^ sec->flags) & (SEC_MERGE | SEC_STRINGS)) && s->entry_size == sec->entry_size &&
        s->alignment_power == sec->alignment_power && s->output_section == sec->output_section)
      break;
  }
  if (!sinfo) {
    sinfo = static_cast<sec_merge_info *>(oxl_alloc(abfd, sizeof(sec_merge_info)));
    if (!sinfo) return false;
    sinfo->chain = nullptr;
    // The table and its entry pool are released by _oxl_merge_free alone. sinfo itself lives in
    // abfd's pool and is reached through the list, so that call must come before abfd is closed.
    sinfo->htab = new (std::nothrow) sec_merge_hash();
    if (!sinfo->htab) {
      oxl_set_error(oxl_error_no_memory);
      return false;
    }
    sinfo->htab->buckets.assign(merge_buckets, nullptr);
    sinfo->htab->pool = oxl_pool_create();
    sinfo->htab->entsize = sec->entry_size;
    sinfo->htab->strings = (sec->flags & SEC_STRINGS) != 0;
    sinfo->next = static_cast<sec_merge_info *>(*psinfo);
    *psinfo = sinfo;
  }
  // The contents must be in the file before room is made for them.
  file_ptr fsize = oxl_get_size(abfd);
  if (!(sec->flags & SEC_HAS_CONTENTS) ||
      (fsize > 0 && (sec->file_position < 0 || sec->file_position > fsize || sec->size > fsize - sec->file_position))) {
    oxl_set_error(oxl_error_file_truncated);
    return false;
  }
  // Room for the contents and, for strings, one zero entity after them so
  // that an unterminated last string still ends.
  size_t amt = sec->size + ((sec->flags & SEC_STRINGS) ? sec->entry_size : 0);
  sec_merge_sec_info *secinfo = static_cast<sec_merge_sec_info *>(oxl_alloc(abfd, sizeof(sec_merge_sec_info)));
  uint8_t *contents = static_cast<uint8_t *>(oxl_zalloc(abfd, oxl_size_type(amt)));
  if (!secinfo || !contents) return false;
  if (!oxl_get_section_contents(abfd, sec, contents, 0, sec->size)) return false;
  secinfo->sec = sec;
  secinfo->psecinfo = psecinfo;
  secinfo->htab = sinfo->htab;
  secinfo->first_str = nullptr;
  secinfo->contents = contents;
  if (sinfo->chain) {
    secinfo->next = sinfo->chain->next;
    sinfo->chain->next = secinfo;
  } else {
    secinfo->next = secinfo;
  }
  sinfo->chain = secinfo;
  // The layout overwrites size, while _oxl_merged_section_offset still needs the input's length to
  // check offsets.
  sec->stored_size = sec->size;
  *psecinfo = secinfo;
  return true;
}

// It may run once per list, as it breaks each ring open. When recording a pool fails, its members'
// slots are cleared and the result is still true; no section size has changed by then, so these
// sections go out unmerged.
bool _oxl_merge_sections(oxl *, oxl_link_info *, void *xsinfo, void (*remove_hook)(oxl *, oxl_section *)) {
  for (sec_merge_info *sinfo = static_cast<sec_merge_info *>(xsinfo); sinfo; sinfo = sinfo->next) {
    if (!sinfo->chain) continue;
    // The ring becomes a list from the oldest member.
    sec_merge_sec_info *first = sinfo->chain->next;
    sinfo->chain->next = nullptr;
    sinfo->chain = first;
    bool failed = false;
    for (sec_merge_sec_info *s = first; s; s = s->next) {
      if (s->sec->flags & SEC_EXCLUDE) {
        *s->psecinfo = nullptr;
        if (remove_hook) remove_hook(s->sec->owner, s->sec);
        continue;
      }
      if (!record_section(s, sinfo->htab)) {
        failed = true;
        break;
      }
    }
    if (failed) {
      for (sec_merge_sec_info *s = first; s; s = s->next) *s->psecinfo = nullptr;
      continue;
    }
    if (sinfo->htab->strings) merge_strings(sinfo->htab, sinfo);
    else lay_out(sinfo->htab, sinfo);
    find_first_entries(sinfo->htab, first);
    // A member left without entries holds nothing that other sections don't already store, so it
    // drops out of the output.
    for (sec_merge_sec_info *s = first; s; s = s->next)
      if (!s->first_str && !(s->sec->flags & SEC_EXCLUDE)) s->sec->flags |= SEC_EXCLUDE | SEC_KEEP;
  }
  return true;
}

bool _oxl_write_merged_section(oxl *output, oxl_section *sec, void *psecinfo) {
  sec_merge_sec_info *secinfo = static_cast<sec_merge_sec_info *>(psecinfo);
  if (!secinfo) return false;
  if (!secinfo->first_str) return true;
  // Padding comes from a zeroed block as large as the largest alignment.
  unsigned int max_align = 1;
  for (sec_merge_hash_entry *e = secinfo->first_str; e && e->secinfo == secinfo; e = e->next)
    max_align = std::max(max_align, e->alignment);
  if (sec->output_section) max_align = std::max(max_align, section_alignment(sec->output_section));
  std::vector<uint8_t> out;
  for (sec_merge_hash_entry *e = secinfo->first_str; e && e->secinfo == secinfo; e = e->next) {
    if (e->alignment == 0) continue;
    while (out.size() < e->u.index) out.push_back(0);
    out.insert(out.end(), e->key, e->key + e->len);
  }
  while (out.size() < sec->size) out.push_back(0);
  file_ptr pos = sec->output_section ? sec->output_section->file_position + sec->output_offset : 0;
  if (oxl_seek(output, pos, SEEK_SET) != 0) return false;
  return oxl_bwrite(out.data(), file_ptr(out.size()), output) == file_ptr(out.size());
}

oxl_vma _oxl_merged_section_offset(oxl *, oxl_section **psec, void *psecinfo, oxl_vma offset) {
  sec_merge_sec_info *secinfo = static_cast<sec_merge_sec_info *>(psecinfo);
  if (!secinfo) return offset;
  oxl_section *sec = *psec;
  // The end offset itself is valid and maps to the merged end, or to 0 when the member kept no
  // entries. Anything beyond is reported, then mapped the same way.
  if (offset >= sec->stored_size) {
    if (offset > sec->stored_size)
      (*_oxl_error_handler)(_("%s: access beyond end of merged section (%ld)"), sec->owner->filename, long(offset));
    return secinfo->first_str ? sec->size : 0;
  }
  sec_merge_hash *t = secinfo->htab;
  const uint8_t *p;
  if (t->strings) {
    if (t->entsize == 1) {
      // Steps back to the byte after the previous terminator. In the bytes a, b, 0, c, d, e, 0,
      // offset 5 starts at 4, stops on the zero at 2 and ends at 3.
      p = secinfo->contents + offset - 1;
      while (p >= secinfo->contents && *p) --p;
      ++p;
    } else {
      // Wide characters are compared whole, since a single zero byte inside one is no terminator.
      p = secinfo->contents + (offset / t->entsize) * t->entsize;
      p -= t->entsize;
      while (p >= secinfo->contents && !all_zero(p, t->entsize)) p -= t->entsize;
      p += t->entsize;
    }
  } else {
    p = secinfo->contents + (offset / t->entsize) * t->entsize;
  }
  sec_merge_hash_entry *e = lookup(t, p, 0, false);
  if (!e || e->alignment == 0) {
    // Padding after a terminator: the shared empty string, ending at the
    // next entity boundary.
    if (!t->strings || *p != 0 || !t->first) {
      (*_oxl_error_handler)(_("%B: %A: offset 0x%lx finds no merged entity"), sec->owner, sec, (unsigned long)offset);
      return offset;
    }
    e = t->first;
    p = secinfo->contents + (offset / t->entsize + 1) * t->entsize - e->len;
  }
  *psec = e->secinfo->sec;
  // Adds back the distance into the entity: offset 5 in a string that began at 3 and now has index
  // 10 gives 10 + 2 = 12.
  return oxl_vma(e->u.index + (secinfo->contents + offset - p));
}

void _oxl_merge_free(void *psinfo) {
  for (sec_merge_info *s = static_cast<sec_merge_info *>(psinfo); s; s = s->next) {
    if (!s->htab) continue;
    oxl_pool_free(s->htab->pool);
    delete s->htab;
    s->htab = nullptr;
  }
}
