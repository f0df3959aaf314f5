// oxl-link: drives the object-file library's link support for the tests.
// Inputs are added in order through their vectors' add-symbols operations,
// sections are optionally garbage-collected, placed by a name-to-address
// layout with link orders, and the output is written by the output vector's
// final link.  The link table can be dumped.  A test tool; not installed.
//
//   oxl-link [-O TARGET] [-o OUT] [-T NAME=ADDR]... [-u SYM]... [--wrap SYM]...
//            [-e SYM] [--gc-sections] [--print-gc-sections] [--discarded] [--dump] [--compare-with REF]
//            [--eh-frame] [--shared] INPUT...
//   oxl-link --compare REFERENCE IMAGE [BASE]
//
// -T places the input sections called NAME or NAME.something, in input
// order, in an output section NAME at ADDR; sections no layout names are
// left out of the output.  --compare reads both files through the library
// and checks that every loaded byte of REFERENCE is in IMAGE at the same
// address (IMAGE read as a raw binary image placed at BASE when given);
// --compare-with does the same with the output of the link just made.
// --eh-frame edits the inputs' exception frames (after garbage collection
// when asked) as for an output with ".eh_frame_hdr" and lists each record's
// fate; --shared makes the link one for a shared object.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "oxl/elf-eh-frame.h"
#include "oxl/elflink.h"
#include "oxl/linker.h"
#include "oxl/oxl.h"

namespace {

const char *program = "oxl-link";

std::string file_text(oxl *f) {
  if (!f) return "(none)";
  if (f->archive) return std::string(f->archive->filename) + "(" + f->filename + ")";
  return f->filename ? f->filename : "";
}

// The link messages: %P the program, %B a file, %A a section, %E the
// library's error, %F fatal; the rest as printf.
void message(const char *format, va_list ap) {
  std::string out;
  bool fatal = false;
  for (const char *p = format; *p; p++) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    char c = *++p;
    char buf[64];
    switch (c) {
    case 'P': out += program; break;
    case 'B': out += file_text(va_arg(ap, oxl *)); break;
    case 'A': {
      oxl_section *s = va_arg(ap, oxl_section *);
      out += s && s->name ? s->name : "(none)";
      break;
    }
    case 'E': out += oxl_errmsg(oxl_get_error()); break;
    case 'F': fatal = true; break;
    case 's': {
      const char *s = va_arg(ap, const char *);
      out += s ? s : "(null)";
      break;
    }
    case 'd': snprintf(buf, sizeof buf, "%d", va_arg(ap, int)); out += buf; break;
    case 'u': snprintf(buf, sizeof buf, "%u", va_arg(ap, unsigned)); out += buf; break;
    case 'l':
      if (p[1] == 'u' || p[1] == 'x' || p[1] == 'd') {
        snprintf(buf, sizeof buf, p[1] == 'u' ? "%lu" : p[1] == 'x' ? "%lx" : "%ld", va_arg(ap, long));
        out += buf;
        ++p;
      }
      break;
    case '%': out += '%'; break;
    default: out += '%'; out += c; break;
    }
  }
  fflush(stdout);
  fputs(out.c_str(), stderr);
  if (out.empty() || out.back() != '\n') fputc('\n', stderr);
  if (fatal) exit(1);
}

void einfo(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  message(format, ap);
  va_end(ap);
}

void say(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  message(format, ap);
  va_end(ap);
}

std::vector<oxl *> pulled;
// Set by the callbacks that report a failed link; the link goes on so that
// every such problem is reported once.
bool link_errors = false;

bool cb_add_archive_member(oxl_link_info *, oxl *member, const char *name, oxl **) {
  pulled.push_back(member);
  printf("archive member %s for %s\n", file_text(member).c_str(), name);
  return true;
}
bool cb_multiple_definition(oxl_link_info *, const char *name, oxl *obfd, oxl_section *, oxl_vma, oxl *nbfd,
                            oxl_section *, oxl_vma) {
  say("%P: %B: multiple definition of `%s' (first defined in %B)", nbfd, name, obfd);
  link_errors = true;
  return true;
}
const char *type_name(oxl_link_hash_type t) {
  static const char *const names[] = {"new", "undefined", "undefweak", "defined", "defweak", "common", "indirect",
                                      "warning"};
  return unsigned(t) < 8 ? names[t] : "?";
}
bool cb_common_conflict(oxl_link_info *, const char *name, oxl *, oxl_link_hash_type otype, oxl_vma osize,
                        oxl *nbfd, oxl_link_hash_type ntype, oxl_vma nsize) {
  say("%P: %B: common `%s': %s %lu meets %s %lu", nbfd, name, type_name(otype), long(osize), type_name(ntype),
      long(nsize));
  return true;
}
bool cb_add_set_element(oxl_link_info *, oxl_link_hash_entry *h, int, oxl *abfd, oxl_section *, oxl_vma) {
  say("%P: %B: set element `%s'", abfd, h->root.string);
  return true;
}
bool cb_record_constructor(oxl_link_info *, bool ctor, const char *name, oxl *abfd, oxl_section *, oxl_vma) {
  say("%P: %B: %s `%s'", abfd, ctor ? "constructor" : "destructor", name);
  return true;
}
bool cb_warning(oxl_link_info *, const char *text, const char *symbol, oxl *abfd, oxl_section *, oxl_vma) {
  if (abfd) say("%P: %B: warning for `%s': %s", abfd, symbol ? symbol : "", text);
  else say("%P: warning for `%s': %s", symbol ? symbol : "", text);
  return true;
}
bool cb_undefined_symbol(oxl_link_info *, const char *name, oxl *abfd, oxl_section *sec, oxl_vma address, bool) {
  say("%P: %B(%A+0x%lx): undefined reference to `%s'", abfd, sec, long(address), name);
  link_errors = true;
  return true;
}
bool cb_reloc_overflow(oxl_link_info *, oxl_link_hash_entry *, const char *name, const char *reloc, oxl_vma,
                       oxl *abfd, oxl_section *sec, oxl_vma address) {
  if (abfd) say("%P: %B(%A+0x%lx): relocation %s against `%s' does not fit", abfd, sec, long(address), reloc, name);
  else say("%P: relocation %s against `%s' does not fit", reloc, name);
  link_errors = true;
  return true;
}
bool cb_reloc_dangerous(oxl_link_info *, const char *m, oxl *abfd, oxl_section *sec, oxl_vma address) {
  say("%P: %B(%A+0x%lx): dangerous relocation: %s", abfd, sec, long(address), m);
  link_errors = true;
  return true;
}
bool cb_unattached_reloc(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma) {
  say("%P: reloc refers to symbol `%s' which is not being output", name);
  return true;
}
bool cb_notice(oxl_link_info *, const char *name, oxl *abfd, oxl_section *, oxl_vma value) {
  say("%P: %B: notice %s %lu", abfd, name ? name : "(none)", long(value));
  return true;
}

const oxl_link_callbacks callbacks = {cb_add_archive_member, cb_multiple_definition, cb_common_conflict,
                                      cb_add_set_element,    cb_record_constructor,  cb_warning,
                                      cb_undefined_symbol,   cb_reloc_overflow,      cb_reloc_dangerous,
                                      cb_unattached_reloc,   cb_notice,              einfo};

int usage() {
  fprintf(stderr,
          "usage: oxl-link [-O TARGET] [-o OUT] [-T NAME=ADDR]... [-u SYM]... [--wrap SYM]... [-e SYM]\n"
          "                [--gc-sections] [--print-gc-sections] [--discarded] [--dump] [--eh-frame]\n"
          "                [--shared] INPUT...\n"
          "       oxl-link --compare REFERENCE IMAGE [BASE]\n");
  return 2;
}

// ------------------------------------------------------------ the table dump

struct dump_row {
  std::string name, text;
};

bool is_elf_table = false;

bool collect_row(oxl_link_hash_entry *h, void *data) {
  auto *rows = static_cast<std::vector<dump_row> *>(data);
  char buf[256];
  std::string where;
  switch (h->type) {
  case link_sym_undefined:
  case link_sym_undefined_weak: where = "ref " + file_text(h->u.undef.owner_file); break;
  case link_sym_defined:
  case link_sym_defined_weak: {
    oxl_section *s = h->u.def.section;
    snprintf(buf, sizeof buf, "%s 0x%08x", s ? s->name : "(none)", unsigned(h->u.def.value));
    where = buf;
    if (s && s->owner) where += " " + file_text(s->owner);
    break;
  }
  case link_sym_common:
    snprintf(buf, sizeof buf, "size %u align %u", unsigned(h->u.c.size), h->u.c.common_info->alignment_power);
    where = buf;
    break;
  case link_sym_indirect:
  case link_sym_warning:
    where = std::string("-> ") + (h->u.i.target ? h->u.i.target->root.string : "(none)");
    if (h->type == link_sym_warning && h->u.i.warning_text) where += std::string(" \"") + h->u.i.warning_text + "\"";
    break;
  default: break;
  }
  if (is_elf_table) {
    // ELF entries: flags (R regular ref, D regular def, r shared ref,
    // d shared def, F forced local, y dynamic), ELF type, size, visibility,
    // dynamic index.
    const elf_link_hash_entry *e = reinterpret_cast<const elf_link_hash_entry *>(h);
    std::string f;
    f += e->regular_ref ? 'R' : '-';
    f += e->regular_def ? 'D' : '-';
    f += e->shared_ref ? 'r' : '-';
    f += e->shared_def ? 'd' : '-';
    f += e->forced_local ? 'F' : '-';
    f += e->dynamic ? 'y' : '-';
    snprintf(buf, sizeof buf, " [%s type=%u size=%u vis=%u dynindx=%d]", f.c_str(), e->type, unsigned(e->size),
             e->other & 3, int(e->dynamic_index));
    where += buf;
  }
  rows->push_back({h->root.string, std::string(type_name(h->type)) + " " + where});
  return true;
}

// Sections left out by duplicate handling, and with garbage collection the
// sections it excluded.
void list_discarded(oxl_link_info *info, bool gc) {
  for (oxl *f = info->input_oxls; f; f = f->link_next)
    for (oxl_section *s = f->sections; s; s = s->next) {
      if (s->output_section != oxl_abs_section && !(gc && (s->flags & SEC_EXCLUDE) && (s->bits & SEC_BIT_GC_MARK) == 0))
        continue;
      printf("%s(%s) %s", file_text(f).c_str(), s->name, s->output_section == oxl_abs_section ? "discarded" : "excluded");
      if (s->kept_section)
        printf(", kept %s(%s)", file_text(s->kept_section->owner).c_str(), s->kept_section->name);
      printf("\n");
    }
}

void dump_table(oxl_link_info *info) {
  std::vector<dump_row> rows;
  oxl_link_hash_traverse(info->hash, collect_row, &rows);
  std::sort(rows.begin(), rows.end(), [](const dump_row &a, const dump_row &b) { return a.name < b.name; });
  for (const dump_row &r : rows) printf("%-24s %s\n", r.name.c_str(), r.text.c_str());
  if (is_elf_table) {
    elf_link_hash_table *htab = elf_hash_table(info);
    printf("needed:");
    for (needed_list_entry *n = htab->needed_list; n; n = n->next) printf(" %s", n->name);
    printf("\nloaded:");
    for (loaded_list_entry *l = htab->loaded_files; l; l = l->next)
      printf(" %s", file_text(l->file).c_str());
    printf("\ndynamic symbols: %u\n", unsigned(htab->dynamic_symbol_count));
  }
  printf("undefined list:");
  for (oxl_link_hash_entry *h = info->hash->undefs; h; h = h->u.undef.next) {
    printf(" %s", h->root.string);
    if (h == info->hash->undefs_tail) break;
  }
  printf("\n");
}

// ------------------------------------------------------------ exception frames

// Every input section goes to a placeholder output section (those left out
// by duplicates or collection to none), the frames to ".eh_frame", and the
// records' fate is listed.
bool edit_frames(oxl *output, oxl_link_info *info) {
  const uint32_t flags = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY;
  oxl_section *out_any = oxl_make_section_with_flags(output, ".text", flags | SEC_CODE);
  oxl_section *out_eh = oxl_make_section_with_flags(output, ".eh_frame", flags);
  oxl_section *out_hdr = oxl_make_section_with_flags(output, ".eh_frame_hdr", flags);
  eh_frame_hdr_info *hdr = _oxl_elf_eh_frame_hdr_info(info);
  if (!out_any || !out_eh || !out_hdr || !hdr) return false;
  for (oxl *f = info->input_oxls; f; f = f->link_next)
    for (oxl_section *s = f->sections; s; s = s->next) {
      if (s->output_section == oxl_abs_section) continue;
      if (s->flags & SEC_EXCLUDE) s->output_section = oxl_abs_section;
      else s->output_section = strcmp(s->name, ".eh_frame") == 0 ? out_eh : out_any;
    }
  out_hdr->output_section = out_hdr;
  hdr->hdr_sec = out_hdr;
  info->make_eh_frame_header = true;
  _oxl_elf_maybe_strip_eh_frame_hdr(info);
  oxl_elf_discard_info(output, info);
  for (oxl *f = info->input_oxls; f; f = f->link_next) {
    oxl_section *eh = oxl_get_section_by_name(f, ".eh_frame");
    if (!eh) continue;
    printf("%s(.eh_frame) %u -> %u\n", file_text(f).c_str(), unsigned(eh->stored_size ? eh->stored_size : eh->size),
           unsigned(eh->size));
    auto *sec_info = elf_section_data_of(eh) ? static_cast<eh_section_info *>(elf_section_data_of(eh)->sec_info)
                                              : nullptr;
    if (!sec_info) continue;
    for (const eh_entry &e : sec_info->entries) {
      printf("  0x%04x %s %2u", unsigned(e.offset), e.size == 4 ? "end" : e.cie ? "CIE" : "FDE", unsigned(e.size));
      if (e.merged && e.merged_with && e.merged_with->kept_sec)
        printf(" merged with %s CIE 0x%04x\n", file_text(e.merged_with->kept_sec->owner).c_str(),
               unsigned(e.merged_with->offset));
      else if (e.removed) printf(" removed\n");
      else printf(" -> 0x%04x\n", unsigned(e.new_offset));
    }
  }
  printf(".eh_frame_hdr %u, %s\n", unsigned(out_hdr->size), hdr->table ? "table" : "no table");
  return true;
}

// ------------------------------------------------------------ image comparison

// Every loaded byte of a file by address.
bool image_of(const char *path, const char *target, oxl_vma base, std::map<oxl_vma, uint8_t> &bytes) {
  oxl *f = oxl_openr(path, target);
  if (!f || !oxl_check_format(f, oxl_object)) {
    fprintf(stderr, "%s: %s: %s\n", program, path, oxl_errmsg(oxl_get_error()));
    if (f) oxl_close(f);
    return false;
  }
  for (oxl_section *s = f->sections; s; s = s->next) {
    if ((s->flags & (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS)) != (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS))
      continue;
    std::vector<uint8_t> data(s->size);
    if (s->size && !oxl_get_section_contents(f, s, data.data(), 0, s->size)) {
      fprintf(stderr, "%s: %s: %s\n", program, path, oxl_errmsg(oxl_get_error()));
      oxl_close(f);
      return false;
    }
    for (oxl_size_type i = 0; i < s->size; i++) bytes[oxl_vma(s->lma + base + i)] = data[i];
  }
  oxl_close(f);
  return true;
}

int compare(int argc, char **argv) {
  if (argc < 2) return usage();
  oxl_vma base = argc > 2 ? oxl_vma(strtoul(argv[2], nullptr, 0)) : 0;
  std::map<oxl_vma, uint8_t> ref, img;
  // A base says the image is raw binary, which has no addresses of its own.
  if (!image_of(argv[0], nullptr, 0, ref) || !image_of(argv[1], argc > 2 ? "binary" : nullptr, base, img)) return 1;
  unsigned long differ = 0;
  for (auto &[addr, byte] : ref) {
    auto it = img.find(addr);
    if (it == img.end() || it->second != byte) {
      if (differ < 10) {
        if (it == img.end()) printf("0x%08x: 0x%02x missing\n", unsigned(addr), byte);
        else printf("0x%08x: 0x%02x against 0x%02x\n", unsigned(addr), byte, it->second);
      }
      ++differ;
    }
  }
  if (differ) {
    printf("%lu of %zu bytes differ\n", differ, ref.size());
    return 1;
  }
  printf("%zu bytes the same\n", ref.size());
  return 0;
}

// ------------------------------------------------------------ the link

struct placement {
  std::string name;
  oxl_vma address;
};

bool name_matches(const std::string &want, const char *name) {
  size_t n = want.size();
  return strncmp(name, want.c_str(), n) == 0 && (name[n] == 0 || name[n] == '.');
}

bool define_common(oxl_link_hash_entry *h, void *data) {
  oxl_link_info *info = static_cast<oxl_link_info *>(data);
  if (h->type == link_sym_common) info->output_oxl->target->define_common_symbol(info->output_oxl, info, h);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  oxl_set_error_program_name(program);
  if (argc > 1 && strcmp(argv[1], "--compare") == 0) return compare(argc - 2, argv + 2);

  const char *target = "elf32-littlearm";
  const char *out_path = nullptr;
  const char *entry_name = nullptr;
  const char *reference = nullptr;
  bool dump = false, gc = false, print_gc = false, discarded = false, frames = false, shared = false;
  std::vector<placement> layout;
  std::vector<const char *> undefs, wraps, inputs;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-O" || a == "-o" || a == "-T" || a == "-u" || a == "--wrap" || a == "-e" || a == "--compare-with") {
      const char *v = next();
      if (!v) return usage();
      if (a == "-O") target = v;
      else if (a == "-o") out_path = v;
      else if (a == "-u") undefs.push_back(v);
      else if (a == "--wrap") wraps.push_back(v);
      else if (a == "-e") entry_name = v;
      else if (a == "--compare-with") reference = v;
      else {
        const char *eq = strchr(v, '=');
        if (!eq) return usage();
        layout.push_back({std::string(v, eq), oxl_vma(strtoul(eq + 1, nullptr, 0))});
      }
    } else if (a == "--dump") dump = true;
    else if (a == "--gc-sections") gc = true;
    else if (a == "--print-gc-sections") print_gc = true;
    else if (a == "--discarded") discarded = true;
    else if (a == "--eh-frame") frames = true;
    else if (a == "--shared") shared = true;
    else if (!a.empty() && a[0] == '-') return usage();
    else inputs.push_back(argv[i]);
  }
  if (inputs.empty()) return usage();

  // The output (a scratch file when none is asked for).
  std::string scratch;
  if (!out_path) {
    char name[] = "/tmp/oxl-link-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return 1;
    close(fd);
    scratch = name;
    out_path = scratch.c_str();
  }
  oxl *output = oxl_openw(out_path, target);
  if (!output || !oxl_set_format(output, oxl_object)) {
    fprintf(stderr, "%s: %s: %s\n", program, out_path, oxl_errmsg(oxl_get_error()));
    return 1;
  }

  std::vector<oxl *> files;
  int status = 0;
  oxl_link_info info{};
  info.callbacks = &callbacks;
  info.output_oxl = output;
  info.strip = strip_none;
  info.discard = discard_sec_merge;
  // ELF outputs link through the ELF table; the ARM vectors' own table and
  // final link are still to come, so the generic creator serves meanwhile.
  const bool elf_output = output->target->flavour == oxl_target_elf_flavour;
  info.executable_output = !shared;
  info.shared_output = shared;
  info.keep_memory = true;
  info.report_removed_sections = print_gc;
  info.hash = elf_output ? _oxl_elf_link_hash_table_create(output) : oxl_link_hash_table_create(output);
  is_elf_table = elf_output;
  std::vector<oxl_link_info::gc_kept_symbol> kept;
  kept.reserve(undefs.size() + 1);
  for (const char *u : undefs) kept.push_back({nullptr, u});
  if (entry_name) kept.push_back({nullptr, entry_name});
  for (size_t k = 0; k < kept.size(); k++) kept[k].next = k + 1 < kept.size() ? &kept[k + 1] : nullptr;
  info.gc_kept_symbols = kept.empty() ? nullptr : &kept[0];
  oxl_hash_table wrapped{};
  if (!info.hash) {
    fprintf(stderr, "%s: %s\n", program, oxl_errmsg(oxl_get_error()));
    return 1;
  }
  oxl_section_already_linked_table_init();
  if (!wraps.empty()) {
    oxl_hash_table_init(&wrapped, oxl_hash_newfunc, sizeof(oxl_hash_entry));
    for (const char *w : wraps) oxl_hash_lookup(&wrapped, w, true, true);
    info.wrapped_names = &wrapped;
  }
  for (const char *u : undefs) {
    oxl_link_hash_entry *h = oxl_link_hash_lookup(info.hash, u, true, true, false);
    if (h && h->type == link_sym_new) {
      h->type = link_sym_undefined;
      h->u.undef.owner_file = nullptr;
      oxl_link_add_undef(info.hash, h);
    }
  }

  oxl **tail = &info.input_oxls;
  for (const char *path : inputs) {
    oxl *f = oxl_openr(path, nullptr);
    if (!f || (!oxl_check_format(f, oxl_object) && !oxl_check_format(f, oxl_archive))) {
      fprintf(stderr, "%s: %s: %s\n", program, path, oxl_errmsg(oxl_get_error()));
      if (f) oxl_close(f);
      status = 1;
      break;
    }
    files.push_back(f);
    if (f->format == oxl_object) {
      for (oxl_section *s = f->sections; s; s = s->next) f->target->section_already_linked(f, s, &info);
      *tail = f;
      tail = &f->link_next;
    }
    if (!oxl_link_add_symbols(f, &info)) {
      fprintf(stderr, "%s: %s: %s\n", program, path, oxl_errmsg(oxl_get_error()));
      status = 1;
      break;
    }
    // Archive members that joined the link are inputs too.
    for (oxl *m : pulled) {
      *tail = m;
      tail = &m->link_next;
    }
    pulled.clear();
  }
  *tail = nullptr;

  // Frames are kept as a link script keeps them; collection prunes them.
  if (frames && elf_output)
    for (oxl *f = info.input_oxls; f; f = f->link_next)
      if (oxl_section *eh = oxl_get_section_by_name(f, ".eh_frame")) eh->flags |= SEC_KEEP;
  if (status == 0 && gc && !output->target->gc_sections(output, &info)) status = 1;
  if (status == 0 && frames && elf_output && !edit_frames(output, &info)) status = 1;

  if (status == 0 && discarded) list_discarded(&info, gc);
  if (status == 0 && dump) dump_table(&info);

  if (status == 0 && !layout.empty() && elf_output) {
    fprintf(stderr, "%s: %s: no final link for ELF output yet\n", program, target);
    status = 1;
  }
  if (status == 0 && !layout.empty()) {
    // Commons get their places first, in their "COMMON" sections, which the
    // layout then places like any other section.
    oxl_link_hash_traverse(info.hash, define_common, &info);
    for (const placement &p : layout) {
      oxl_section *osec = oxl_make_section_anyway_with_flags(output, p.name.c_str(), 0);
      if (!osec) {
        status = 1;
        break;
      }
      uint32_t flags = 0;
      oxl_vma size = 0;
      for (oxl *f = info.input_oxls; f; f = f->link_next)
        for (oxl_section *s = f->sections; s; s = s->next) {
          bool common = strcmp(s->name, "COMMON") == 0 && p.name == ".bss";
          if (!(s->flags & SEC_ALLOC) || s->output_section == oxl_abs_section ||
              (s->flags & SEC_EXCLUDE) || (!common && !name_matches(p.name, s->name)) || s->output_section)
            continue;
          oxl_vma align = oxl_vma(1) << (s->alignment_power < 31 ? s->alignment_power : 31);
          size = (size + align - 1) & ~(align - 1);
          s->output_section = osec;
          s->output_offset = size;
          oxl_link_order *o = oxl_new_link_order(output, osec);
          if (!o) {
            status = 1;
            break;
          }
          o->type = oxl_indirect_link_order;
          o->offset = size;
          o->size = s->size;
          o->u.indirect.section = s;
          if (osec->alignment_power < s->alignment_power) osec->alignment_power = s->alignment_power;
          flags |= s->flags & (SEC_ALLOC | SEC_LOAD | SEC_READONLY | SEC_CODE | SEC_DATA | SEC_HAS_CONTENTS);
          size += s->size;
        }
      oxl_set_section_flags(output, osec, flags);
      osec->vma = osec->lma = p.address;
      oxl_set_section_size(output, osec, size);
    }
    // What no layout names stays out of the output.
    for (oxl *f = info.input_oxls; f; f = f->link_next)
      for (oxl_section *s = f->sections; s; s = s->next)
        if (!s->output_section) s->output_section = oxl_abs_section;
    if (entry_name) {
      oxl_link_hash_entry *h = oxl_link_hash_lookup(info.hash, entry_name, false, false, true);
      if (h && (h->type == link_sym_defined || h->type == link_sym_defined_weak))
        oxl_set_start_address(output, h->u.def.section->output_section->vma + h->u.def.section->output_offset +
                                          h->u.def.value);
    }
    if (status == 0) {
      oxl *first = info.input_oxls;
      if (first) oxl_set_arch_mach(output, oxl_get_arch(first), oxl_get_mach(first));
      if (!output->target->final_link(output, &info)) {
        fprintf(stderr, "%s: final link failed: %s\n", program, oxl_errmsg(oxl_get_error()));
        status = 1;
      }
    }
  }

  const oxl_target *otarget = output->target;
  if (!oxl_close(output)) {
    fprintf(stderr, "%s: %s: %s\n", program, out_path, oxl_errmsg(oxl_get_error()));
    status = 1;
  }
  if (elf_output) _oxl_elf_link_hash_table_free(info.hash);
  else otarget->link_hash_table_free(info.hash);
  if (info.wrapped_names) oxl_hash_table_free(&wrapped);
  oxl_section_already_linked_table_free();
  for (auto it = files.rbegin(); it != files.rend(); ++it) oxl_close(*it);
  if (status == 0 && reference && !layout.empty()) {
    // Raw binary images start at the lowest placed address.
    oxl_vma low = layout[0].address;
    for (const placement &p : layout) low = std::min(low, p.address);
    char base[24];
    snprintf(base, sizeof base, "%#x", unsigned(low));
    char *args[] = {const_cast<char *>(reference), const_cast<char *>(out_path), base};
    status = compare(strcmp(target, "binary") == 0 ? 3 : 2, args);
  }
  if (!scratch.empty()) unlink(scratch.c_str());
  return status ? status : link_errors ? 1 : 0;
}
