// Exception-frame editing over arbitrary ".eh_frame" contents: the input's
// first byte gives a count of relocations, the next 8 bytes each are those
// relocations (offset, info) and the rest is the section.  The section is
// put in an object with three code sections and their symbols, collected,
// parsed, discarded, every offset mapped, written and given a header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/formats/input.h"
#include "oxl/elf-eh-frame.h"
#include "oxl/elflink.h"
#include "oxl/oxl.h"
#include "tests/unit/oxl/eh_frame_object.h"

namespace {

bool yes_member(oxl_link_info *, oxl *, const char *, oxl **) { return true; }
bool yes_multiple(oxl_link_info *, const char *, oxl *, oxl_section *, oxl_vma, oxl *, oxl_section *, oxl_vma) {
  return true;
}
bool yes_conflict(oxl_link_info *, const char *, oxl *, oxl_link_hash_type, oxl_vma, oxl *, oxl_link_hash_type,
                  oxl_vma) {
  return true;
}
void no_einfo(const char *, ...) {}

std::vector<uint8_t> object_of(const uint8_t *data, size_t size) {
  size_t nrel = size ? data[0] % 16 : 0;
  size_t at = size ? 1 : 0;
  std::vector<uint8_t> rels;
  for (size_t i = 0; i < nrel && at + 8 <= size; i++, at += 8) {
    // Symbol indices stay within the table so that the frames are reached.
    uint8_t r[8];
    memcpy(r, data + at, 8);
    r[5] %= 6, r[6] = 0, r[7] = 0;
    rels.insert(rels.end(), r, r + 8);
  }
  return object_with_frames(std::vector<uint8_t>(data + at, data + size), rels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  static const oxl_link_callbacks callbacks = [] {
    oxl_link_callbacks c{};
    c.add_archive_member = yes_member;
    c.multiple_definition = yes_multiple;
    c.common_conflict = yes_conflict;
    c.einfo = no_einfo;
    return c;
  }();
  std::vector<uint8_t> bytes = object_of(data, size);
  fuzz_formats::input in{bytes.data(), bytes.size()};
  oxl *f = fuzz_formats::open_bytes(&in, nullptr);
  if (!f) return 0;
  if (!oxl_check_format(f, oxl_object)) {
    oxl_close(f);
    return 0;
  }
  oxl *output = oxl_openw("/dev/null", "elf32-littlearm");
  if (!output || !oxl_set_format(output, oxl_object)) {
    if (output) oxl_close(output);
    oxl_close(f);
    return 0;
  }
  const bool shared = size && (data[0] & 0x80);
  oxl_link_info info{};
  info.callbacks = &callbacks;
  info.output_oxl = output;
  info.executable_output = !shared;
  info.shared_output = shared;
  info.keep_memory = size && (data[0] & 0x40);
  info.make_eh_frame_header = true;
  info.hash = _oxl_elf_link_hash_table_create(output);
  oxl_section *eh = oxl_get_section_by_name(f, ".eh_frame");
  oxl_section *text_f = oxl_get_section_by_name(f, ".text.f");
  const uint32_t flags = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
  oxl_section *out_text = oxl_make_section_with_flags(output, ".text", flags | SEC_CODE);
  oxl_section *out_eh = oxl_make_section_with_flags(output, ".eh_frame", flags);
  oxl_section *out_hdr = oxl_make_section_with_flags(output, ".eh_frame_hdr", flags);
  if (info.hash && eh && text_f && out_text && out_eh && out_hdr) {
    f->link_next = nullptr;
    info.input_oxls = f;
    oxl_elf_link_add_symbols(f, &info);
    text_f->flags |= SEC_KEEP;
    eh->flags |= SEC_KEEP;
    oxl_elf_gc_sections(output, &info);
    out_text->vma = 0x8000;
    out_eh->vma = 0x9000;
    out_hdr->vma = 0xa000;
    out_hdr->output_section = out_hdr;
    oxl_vma text = 0;
    for (oxl_section *s = f->sections; s; s = s->next)
      if (strncmp(s->name, ".text", 5) == 0) {
        s->output_section = (s->flags & SEC_EXCLUDE) ? oxl_abs_section : out_text;
        s->output_offset = text;
        text += 16;
      }
    eh->output_section = out_eh;
    eh->output_offset = 0;
    if (eh_frame_hdr_info *hdr = _oxl_elf_eh_frame_hdr_info(&info)) hdr->hdr_sec = out_hdr;
    _oxl_elf_maybe_strip_eh_frame_hdr(&info);
    oxl_elf_discard_info(output, &info);
    oxl_vma raw = eh->stored_size ? eh->stored_size : eh->size;
    for (oxl_vma off = 0; off <= raw + 1 && off < 4096; off++) _oxl_elf_section_offset(output, &info, eh, off);
    oxl_set_section_size(output, out_text, text);
    oxl_set_section_size(output, out_eh, eh->size);
    oxl_set_section_size(output, out_hdr, out_hdr->size);
    std::vector<uint8_t> contents(raw + 1);
    if (raw && oxl_get_section_contents(f, eh, contents.data(), 0, raw)) {
      _oxl_elf_write_section_eh_frame(output, &info, eh, contents.data());
      _oxl_elf_write_section_eh_frame_hdr(output, &info);
    }
  }
  if (info.hash) _oxl_elf_link_hash_table_free(info.hash);
  oxl_close(output);
  oxl_close(f);
  return 0;
}
