// The end of an ARM link: unwind index tables edited to cover all code,
// mapping symbols for the code the link made itself, the last look at each
// section's bytes (unwind edits, BE8 code order), the final link that also
// writes stubs and glue, and the ARM rules of section garbage collection.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxl/elf32-arm-link.h"
#include "oxl/internal.h"

struct arm_unwind_edit {
  int kind;  // 0 delete the entry at INDEX, 1 insert a cannot-unwind entry at the end
  oxl_section *linked_section;
  unsigned int index;
  arm_unwind_edit *next;
};

namespace {

enum { DELETE_EXIDX_ENTRY = 0, INSERT_EXIDX_CANTUNWIND_AT_END = 1 };

arm_elf_section_data *arm_data(oxl_section *s) { return get_arm_elf_section_data(s); }

uint32_t section_type(oxl_section *s) {
  elf_section_data *d = s && s->format_data ? elf_section_data_of(s) : nullptr;
  return d ? d->this_hdr.sh_type : 0;
}

// Edits live in the index section's file pool: they go with the
// section's data, whether or not the section is ever written.
void add_unwind_table_edit(oxl_section *exidx, arm_unwind_edit **head, arm_unwind_edit **tail, int kind,
                           oxl_section *linked, unsigned int index) {
  auto *e = static_cast<arm_unwind_edit *>(oxl_zalloc(exidx->owner, sizeof(arm_unwind_edit)));
  if (!e) return;
  e->kind = kind;
  e->linked_section = linked;
  e->index = index;
  if (index > 0) {
    e->next = nullptr;
    if (*tail) (*tail)->next = e;
    *tail = e;
    if (!*head) *head = e;
  } else {
    e->next = *head;
    if (!*tail) *tail = e;
    *head = e;
  }
}

void adjust_exidx_size(oxl_section *exidx, int adjust) {
  if (!exidx->stored_size) exidx->stored_size = exidx->size;
  exidx->size += adjust;
  if (exidx->output_section && !oxl_is_abs_section(exidx->output_section)) exidx->output_section->size += adjust;
}

void insert_cantunwind_after(oxl_section *text, oxl_section *exidx) {
  arm_elf_section_data *d = arm_data(exidx);
  if (!d) return;
  add_unwind_table_edit(exidx, &d->unwind_edit_list, &d->unwind_edit_tail, INSERT_EXIDX_CANTUNWIND_AT_END, text,
                        ~0u);
  adjust_exidx_size(exidx, 8);
}

uint32_t offset_prel31(uint32_t word, oxl_vma offset) {
  return (word & 0x80000000u) | ((word + uint32_t(offset)) & 0x7fffffffu);
}

void copy_exidx_entry(oxl *output, uint8_t *to, const uint8_t *from, oxl_vma offset) {
  uint32_t first = uint32_t(output->target->getx32(from));
  uint32_t second = uint32_t(output->target->getx32(from + 4));
  if (!(first & 0x80000000u)) first = offset_prel31(first, offset);
  if (second != 1 && !(second & 0x80000000u)) second = offset_prel31(second, offset);
  output->target->putx32(first, to);
  output->target->putx32(second, to + 4);
}

bool discarded(const oxl_section *s) {
  return !s->output_section || oxl_is_abs_section(s->output_section) || (s->flags & SEC_EXCLUDE);
}

} // namespace

void elf32_arm_free_unwind_edits(oxl_section *sec) {
  arm_elf_section_data *d = arm_data(sec);
  if (d) d->unwind_edit_list = d->unwind_edit_tail = nullptr;
}

bool elf32_arm_fix_exidx_coverage(oxl_section **text_section_order, unsigned int num_text_sections,
                                  oxl_link_info *info, bool merge_exidx_entries) {
  for (oxl *inp = info->input_oxls; inp; inp = inp->link_next) {
    if (!inp->format_data || inp->target->flavour != oxl_target_elf_flavour) continue;
    for (oxl_section *sec = inp->sections; sec; sec = sec->next) {
      elf_section_data *d = sec->format_data ? elf_section_data_of(sec) : nullptr;
      if (!d || d->this_hdr.sh_type != SHT_ARM_EXIDX) continue;
      if (d->this_hdr.sh_link == 0 || d->this_hdr.sh_link >= elf_numsections(inp)) continue;
      oxl_section *linked = oxl_section_from_elf_index(inp, d->this_hdr.sh_link);
      arm_elf_section_data *ld = linked ? arm_data(linked) : nullptr;
      if (ld) ld->exidx_section = sec;
    }
  }
  int last_second_word_kind = -1;
  uint32_t last_unwind_word = 0;
  oxl_section *last_exidx_sec = nullptr, *last_text_sec = nullptr;
  for (unsigned int n = 0; n < num_text_sections; n++) {
    oxl_section *sec = text_section_order[n];
    arm_elf_section_data *arm_sec = arm_data(sec);
    oxl_section *exidx_sec = arm_sec ? arm_sec->exidx_section : nullptr;
    if (!exidx_sec) {
      if (last_second_word_kind != 0 && last_exidx_sec && sec->size != 0) {
        insert_cantunwind_after(last_text_sec, last_exidx_sec);
        last_second_word_kind = 0;
      }
      continue;
    }
    arm_elf_section_data *exidx_data = arm_data(exidx_sec);
    if (discarded(exidx_sec) || section_type(exidx_sec) != SHT_ARM_EXIDX || !exidx_data) continue;
    uint8_t *contents = nullptr;
    if (!oxl_get_full_section_contents(exidx_sec->owner, exidx_sec, &contents)) continue;
    oxl_size_type size = exidx_sec->stored_size ? exidx_sec->stored_size : exidx_sec->size;
    arm_unwind_edit *head = nullptr, *tail = nullptr;
    unsigned int deleted = 0;
    for (oxl_size_type j = 0; j + 8 <= size; j += 8) {
      uint32_t second = uint32_t(exidx_sec->owner->target->getx32(contents + j + 4));
      int kind;
      bool elide = false;
      if (second == 1) {
        kind = 0;
        elide = last_second_word_kind == 0;
      } else if (second & 0x80000000u) {
        kind = 1;
        elide = merge_exidx_entries && last_second_word_kind == 1 && last_unwind_word == second;
        last_unwind_word = second;
      } else {
        kind = 2;
      }
      if (elide) {
        add_unwind_table_edit(exidx_sec, &head, &tail, DELETE_EXIDX_ENTRY, nullptr, unsigned(j / 8));
        deleted++;
      }
      last_second_word_kind = kind;
    }
    free(contents);
    elf32_arm_free_unwind_edits(exidx_sec);
    exidx_data->unwind_edit_list = head;
    exidx_data->unwind_edit_tail = tail;
    if (deleted) adjust_exidx_size(exidx_sec, -8 * int(deleted));
    last_exidx_sec = exidx_sec;
    last_text_sec = sec;
  }
  if (last_exidx_sec && last_second_word_kind != 0) insert_cantunwind_after(last_text_sec, last_exidx_sec);
  return true;
}

// ------------------------------------------------------------ mapping symbols

namespace {

struct output_arch_syminfo {
  oxl_link_info *info;
  void *flaginfo;
  int (*func)(void *, const char *, elf_internal_sym *, oxl_section *, elf_link_hash_entry *);
  oxl_section *sec;
  unsigned int sec_shndx;
};

const char *const map_names[] = {"$a", "$t", "$d"};

bool output_map_sym(output_arch_syminfo *osi, int kind, oxl_vma offset) {
  elf_internal_sym sym{};
  sym.st_value = osi->sec->output_section->vma + osi->sec->output_offset + offset;
  sym.st_size = 0;
  sym.st_other = 0;
  sym.st_info = elf_st_info(STB_LOCAL, STT_NOTYPE);
  sym.st_shndx = osi->sec_shndx;
  elf32_arm_section_map_add(osi->sec, map_names[kind][1], offset);
  return osi->func(osi->flaginfo, map_names[kind], &sym, osi->sec, nullptr) == 1;
}

bool output_stub_sym(output_arch_syminfo *osi, const char *name, oxl_vma offset, unsigned int size) {
  elf_internal_sym sym{};
  sym.st_value = osi->sec->output_section->vma + osi->sec->output_offset + offset;
  sym.st_size = size;
  sym.st_info = elf_st_info(STB_LOCAL, STT_FUNC);
  sym.st_shndx = osi->sec_shndx;
  return osi->func(osi->flaginfo, name, &sym, osi->sec, nullptr) == 1;
}

enum { ARM_MAP_ARM = 0, ARM_MAP_THUMB = 1, ARM_MAP_DATA = 2 };

struct map_stub_state {
  output_arch_syminfo *osi;
  bool ok;
};

bool arm_map_one_stub(oxl_hash_entry *gen, void *data) {
  auto *e = reinterpret_cast<arm_stub_entry *>(gen);
  auto *st = static_cast<map_stub_state *>(data);
  output_arch_syminfo *osi = st->osi;
  if (e->stub_section != osi->sec || !e->stub_template || e->template_length == 0) return true;
  oxl_vma addr = e->placed_at;
  const insn_sequence *t = e->stub_template;
  if (t[0].type == DATA_TYPE) {
    oxl_assert(__FILE__, __LINE__);
    return true;
  }
  bool thumb = t[0].type == THUMB16_TYPE || t[0].type == THUMB32_TYPE;
  if (e->local_name && !output_stub_sym(osi, e->local_name, addr | (thumb ? 1 : 0), e->code_bytes)) {
    st->ok = false;
    return false;
  }
  int prev = DATA_TYPE;
  unsigned int size = 0;
  for (int i = 0; i < e->template_length; i++) {
    stub_insn_type type = t[i].type;
    bool differs = type != prev || (type == THUMB32_TYPE && prev == THUMB16_TYPE);
    if (differs) {
      int kind = type == ARM_TYPE ? ARM_MAP_ARM : type == DATA_TYPE ? ARM_MAP_DATA : ARM_MAP_THUMB;
      if (!output_map_sym(osi, kind, addr + size)) {
        st->ok = false;
        return false;
      }
    }
    prev = type;
    size += type == THUMB16_TYPE ? 2 : 4;
  }
  return true;
}

struct plt_map_state {
  output_arch_syminfo *osi;
  elf32_arm_link_hash_table *htab;
  bool ok;
};

bool plt_map_step(oxl_link_hash_entry *gen, void *data) {
  auto *st = static_cast<plt_map_state *>(data);
  auto *h = reinterpret_cast<elf_link_hash_entry *>(gen);
  if (h->root.type == link_sym_indirect) return true;
  if (h->root.type == link_sym_warning) h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.target);
  oxl_vma thumb_at, arm_at;
  if (!h || !elf32_arm_plt_map_marks(st->htab, h, &thumb_at, &arm_at)) return true;
  if ((thumb_at != oxl_vma(-1) && !output_map_sym(st->osi, ARM_MAP_THUMB, thumb_at)) ||
      (arm_at != oxl_vma(-1) && !output_map_sym(st->osi, ARM_MAP_ARM, arm_at))) {
    st->ok = false;
    return false;
  }
  return true;
}

bool set_osi_section(output_arch_syminfo *osi, oxl *output, oxl_section *sec) {
  if (!sec || !sec->output_section || oxl_is_abs_section(sec->output_section) || (sec->flags & SEC_EXCLUDE))
    return false;
  osi->sec = sec;
  osi->sec_shndx = _oxl_elf_section_from_oxl_section(output, sec->output_section);
  return osi->sec_shndx != 0;
}

} // namespace

bool elf32_arm_output_arch_local_syms(oxl *output, oxl_link_info *info, void *flaginfo,
                                      int (*func)(void *, const char *, elf_internal_sym *, oxl_section *,
                                                  elf_link_hash_entry *)) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  check_use_blx(htab);
  output_arch_syminfo osi{info, flaginfo, func, nullptr, 0};

  // Data sections with no mapping symbol of their own get "$d".
  for (oxl *input = info->input_oxls; input; input = input->link_next) {
    if (!input->format_data || input->target->flavour != oxl_target_elf_flavour ||
        elf_tdata(input)->target_id != ARM_ELF_DATA || (input->flags & LINKER_CREATED_FILE) ||
        elf_tdata(input)->symtab_header.sh_size == 0)
      continue;
    for (oxl_section *sec = input->sections; sec; sec = sec->next) {
      if (!(sec->flags & SEC_HAS_CONTENTS) || (sec->flags & SEC_LINKER_CREATED) || !sec->output_section ||
          !(sec->output_section->flags & (SEC_ALLOC | SEC_CODE)) || sec->size == 0)
        continue;
      arm_elf_section_data *d = arm_data(sec);
      if (!d || d->map_count != 0) continue;
      if (!set_osi_section(&osi, output, sec)) continue;
      if (!output_map_sym(&osi, ARM_MAP_DATA, 0)) return false;
    }
  }

  if (htab->glue_file && htab->a2t_glue_bytes) {
    oxl_section *s = oxl_get_section_by_name(htab->glue_file, ".glue_7");
    if (set_osi_section(&osi, output, s)) {
      unsigned int size = info->shared_output || htab->root.relocatable_executable || htab->pic_stubs ? 16
                          : htab->blx_allowed                                                        ? 8
                                                                                                     : 12;
      for (oxl_vma offset = 0; offset < htab->a2t_glue_bytes; offset += size)
        if (!output_map_sym(&osi, ARM_MAP_ARM, offset) || !output_map_sym(&osi, ARM_MAP_DATA, offset + size - 4))
          return false;
    }
  }
  if (htab->glue_file && htab->bx_veneer_bytes) {
    oxl_section *s = oxl_get_section_by_name(htab->glue_file, ".v4_bx");
    if (set_osi_section(&osi, output, s) && !output_map_sym(&osi, ARM_MAP_ARM, 0)) return false;
  }
  if (htab->stub_file) {
    for (oxl_section *s = htab->stub_file->sections; s; s = s->next) {
      if (!strstr(s->name, ".stub") || !set_osi_section(&osi, output, s)) continue;
      map_stub_state st{&osi, true};
      oxl_hash_traverse(&htab->stub_table, arm_map_one_stub, &st);
      if (!st.ok) return false;
    }
  }
  if (htab->plt_sec && htab->plt_sec->size && set_osi_section(&osi, output, htab->plt_sec)) {
    if (!htab->is_symbian) {
      if (!output_map_sym(&osi, ARM_MAP_ARM, 0)) return false;
      if (!output_map_sym(&osi, ARM_MAP_DATA, htab->is_vxworks ? 12 : 16)) return false;
    }
    plt_map_state st{&osi, htab, true};
    oxl_link_hash_traverse(info->hash, plt_map_step, &st);
    if (!st.ok) return false;
  }
  return true;
}

// ------------------------------------------------------------ writing sections

bool elf32_arm_write_section(oxl *output, oxl_link_info *info, oxl_section *sec, uint8_t *contents) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  arm_elf_section_data *arm_data_p = arm_data(sec);
  if (!globals || !arm_data_p) return false;
  if (!elf32_arm_write_vfp11_fixes(output, sec, contents)) return false;
  if (!elf32_arm_write_a8_branches(output, info, sec, contents)) return false;

  if (section_type(sec) == SHT_ARM_EXIDX) {
    oxl_size_type in_size = sec->stored_size ? sec->stored_size : sec->size;
    std::vector<uint8_t> edited(sec->size);
    oxl_vma out_index = 0, in_index = 0;
    oxl_vma add_to_offsets = 0;
    const oxl_vma out_base = sec->output_section->vma + sec->output_offset;
    for (arm_unwind_edit *edit = arm_data_p->unwind_edit_list; edit;) {
      if (edit->kind == DELETE_EXIDX_ENTRY && in_index < edit->index) {
        if ((in_index + 1) * 8 > in_size || (out_index + 1) * 8 > sec->size) break;
        copy_exidx_entry(output, edited.data() + out_index * 8, contents + in_index * 8, add_to_offsets);
        out_index++;
        in_index++;
        continue;
      }
      if (edit->kind == INSERT_EXIDX_CANTUNWIND_AT_END && (in_index + 1) * 8 <= in_size) {
        if ((out_index + 1) * 8 > sec->size) break;
        copy_exidx_entry(output, edited.data() + out_index * 8, contents + in_index * 8, add_to_offsets);
        out_index++;
        in_index++;
        continue;
      }
      if (edit->kind == DELETE_EXIDX_ENTRY) {
        in_index++;
        add_to_offsets += 8;
      } else {
        if ((out_index + 1) * 8 > sec->size) break;
        oxl_section *text = edit->linked_section;
        oxl_vma text_end = text->output_section->vma + text->output_offset + text->size;
        oxl_vma here = out_base + out_index * 8;
        output->target->putx32((text_end - here) & 0x7fffffffu, edited.data() + out_index * 8);
        output->target->putx32(1, edited.data() + out_index * 8 + 4);
        out_index++;
        add_to_offsets -= 8;
      }
      edit = edit->next;
    }
    while ((in_index + 1) * 8 <= in_size && (out_index + 1) * 8 <= sec->size) {
      copy_exidx_entry(output, edited.data() + out_index * 8, contents + in_index * 8, add_to_offsets);
      out_index++;
      in_index++;
    }
    elf32_arm_free_unwind_edits(sec);
    if (!(sec->flags & (SEC_EXCLUDE | SEC_NEVER_LOAD)) && sec->size)
      return oxl_set_section_contents(output, sec->output_section, edited.data(), file_ptr(sec->output_offset),
                                      sec->size) ||
             true;
    return true;
  }

  if (arm_data_p->map_count == 0 || arm_data_p->map_count == ~0u) return false;

  if (globals->swap_code_bytes && arm_data_p->map_entries) {
    arm_map_entry *map = arm_data_p->map_entries;
    unsigned int n = arm_data_p->map_count;
    qsort(map, n, sizeof *map, elf32_arm_compare_mapping);
    const oxl_vma end_of_section = sec->size;
    for (unsigned int i = 0; i < n; i++) {
      oxl_vma start = map[i].address;
      oxl_vma end = i + 1 < n ? map[i + 1].address : end_of_section;
      if (end > end_of_section) end = end_of_section;
      if (start >= end) continue;
      if (map[i].kind == 'a') {
        for (oxl_vma p = start; p + 4 <= end; p += 4) std::reverse(contents + p, contents + p + 4);
      } else if (map[i].kind == 't') {
        for (oxl_vma p = start; p + 2 <= end; p += 2) std::swap(contents[p], contents[p + 1]);
      }
    }
  }
  // The map lives in the file's pool; it is only let go.
  arm_data_p->map_entries = nullptr;
  arm_data_p->map_count = ~0u;
  arm_data_p->map_capacity = 0;
  return false;
}

// ------------------------------------------------------------ the final link

bool elf32_arm_final_link(oxl *output, oxl_link_info *info) {
  elf32_arm_link_hash_table *globals = elf32_arm_hash_table(info);
  if (!globals) return false;
  if (!oxl_elf_final_link(output, info)) return false;
  if (globals->group_map) {
    for (unsigned int i = 0; i <= globals->max_section_id; i++) {
      arm_stub_group &g = globals->group_map[i];
      if (!g.stub_sec || !g.link_sec || g.link_sec->id != i) continue;
      oxl_section *s = g.stub_sec;
      if (!s->contents || !s->size || !s->output_section) continue;
      elf32_arm_write_section(output, info, s, s->contents);
      if (!oxl_set_section_contents(output, s->output_section, s->contents, file_ptr(s->output_offset), s->size))
        return false;
    }
  }
  if (globals->glue_file) {
    for (const char *name : {".glue_7", ".glue_7t", ".vfp11_veneer", ".v4_bx"})
      if (!elf32_arm_output_glue_section(info, output, globals->glue_file, name)) return false;
  }
  return true;
}

// ------------------------------------------------------------ sizing

bool elf32_arm_before_allocation(oxl *, oxl_link_info *info) {
  elf32_arm_link_hash_table *htab = elf32_arm_hash_table(info);
  if (!htab) return false;
  check_use_blx(htab);
  for (oxl *ibfd = info->input_oxls; ibfd; ibfd = ibfd->link_next) {
    if (!ibfd->format_data || ibfd->target->flavour != oxl_target_elf_flavour ||
        elf_tdata(ibfd)->target_id != ARM_ELF_DATA || (ibfd->flags & DYNAMIC))
      continue;
    oxl_elf32_arm_init_maps(ibfd);
    if (!oxl_elf32_arm_process_before_allocation(ibfd, info) || !oxl_elf32_arm_vfp11_erratum_scan(ibfd, info)) {
      (*_oxl_error_handler)(_("Errors encountered processing file %s"), ibfd->filename);
      return false;
    }
  }
  return oxl_elf32_arm_allocate_interworking_sections(info);
}

// ------------------------------------------------------------ garbage collection

oxl_section *elf32_arm_gc_mark_hook(oxl_section *sec, oxl_link_info *info, elf_internal_rela *rel,
                                    elf_link_hash_entry *h, elf_internal_sym *sym) {
  if (h && rel) {
    unsigned int r_type = rel->r_info & 0xff;
    if (r_type == R_ARM_ZUK_VTINHERIT || r_type == R_ARM_ZUK_VTENTRY) return nullptr;
  }
  return _oxl_elf_gc_mark_hook(sec, info, rel, h, sym);
}

namespace {

bool elf32_arm_gc_mark_extra_sections(oxl_link_info *info, elf_gc_mark_hook_fn hook) {
  for (bool again = true; again;) {
    again = false;
    for (oxl *sub = info->input_oxls; sub; sub = sub->link_next) {
      if (!sub->format_data || sub->target->flavour != oxl_target_elf_flavour ||
          elf_tdata(sub)->target_id != ARM_ELF_DATA)
        continue;
      for (oxl_section *o = sub->sections; o; o = o->next) {
        elf_section_data *d = o->format_data ? elf_section_data_of(o) : nullptr;
        if (!d || d->this_hdr.sh_type != SHT_ARM_EXIDX || (o->bits & SEC_BIT_GC_MARK)) continue;
        unsigned int link = d->this_hdr.sh_link;
        if (link == 0 || link >= elf_numsections(sub)) continue;
        oxl_section *text = oxl_section_from_elf_index(sub, link);
        if (!text || !(text->bits & SEC_BIT_GC_MARK)) continue;
        if (!_oxl_elf_gc_mark(info, o, hook)) return false;
        again = true;
      }
    }
  }
  return true;
}

} // namespace

void _oxl_elf32_arm_set_link_ops(oxl_target *t) {
  t->link_hash_table_create = elf32_arm_link_hash_table_create;
  t->link_hash_table_free = elf32_arm_hash_table_free;
  t->final_link = elf32_arm_final_link;
  t->merge_private_oxl_data = elf32_arm_merge_private_oxl_data;
}

void _oxl_elf32_arm_set_back_end_link_hooks(elf_back_end_data *bed) {
  bed->elf_backend_relocate_section = elf32_arm_relocate_section;
  bed->elf_backend_begin_write_processing = elf32_arm_begin_write_processing;
  bed->elf_backend_size_dynamic_sections = elf32_arm_size_dynamic_sections;
  bed->elf_backend_reloc_type_class = elf32_arm_reloc_type_class;
  bed->elf_backend_output_arch_local_syms = elf32_arm_output_arch_local_syms;
  bed->elf_backend_write_section = elf32_arm_write_section;
  bed->elf_backend_copy_indirect_symbol = reinterpret_cast<elf_backend_fn>(elf32_arm_copy_indirect_symbol);
  bed->gc_mark_hook = elf32_arm_gc_mark_hook;
  bed->gc_mark_extra_sections = elf32_arm_gc_mark_extra_sections;
  bed->gc_sweep_hook = elf32_arm_gc_sweep_hook;
  bed->check_relocs = elf32_arm_check_relocs;
  bed->elf_backend_create_dynamic_sections = elf32_arm_create_dynamic_sections;
  bed->elf_backend_adjust_dynamic_symbol = elf32_arm_adjust_dynamic_symbol;
  bed->elf_backend_finish_dynamic_symbol = elf32_arm_finish_dynamic_symbol;
  bed->elf_backend_finish_dynamic_sections = elf32_arm_finish_dynamic_sections;
}
