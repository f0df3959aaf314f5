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
//
// ELF outputs are linked by the ELF final link (ARM outputs through the ARM
// back end, with its options below): -T NAME with no address follows the
// previous output section; non-allocated sections may be placed too.
// --sym NAME=SEC, NAME=SEC+end and NAME=SEC+OFFSET define NAME in an
// output section.  -r links relocatably, --emit-relocs keeps the
// relocations, --strip-all and --discard-all drop symbols; --soname,
// --rpath, --interp-at (".interp" placed there), --hash-style sysv|zuk|both,
// --spare-tags N, --version NAME[:GLOBAL,...] (a version node) and
// --default-version shape a dynamic link.  A failed link removes OUT.
// --print-stub-passes says how many passes the ARM stub sizing took.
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
#include "oxl/elf-syms.h"
#include "oxl/elf32-arm-link.h"
#include "oxl/elflink.h"
#include "oxl/linker.h"
#include "oxl/oxl.h"

namespace {

const char *program = "oxl-link";

// Names a file for messages and listings: a member "b.o" of "liba.a" reads "liba.a(b.o)", and a
// null file "(none)".
std::string file_text(oxl *f) {
  if (!f) return "(none)";
  if (f->archive) return std::string(f->archive->filename) + "(" + f->filename + ")";
  return f->filename ? f->filename : "";
}

// Set by the callbacks that report a failed link and by the messages
// marked %X; the link goes on so that every such problem is reported once.
bool link_errors = false;

// The link messages: %P the program, %B a file, %A a section, %E the
// library's error, %F fatal, %X an error that fails the link once it is
// done; the rest as printf.
void message(const char *format, va_list ap) {
  // The text is gathered whole before it is written, so a fatal message is complete before the
  // exit and stdout can be flushed ahead of it.
  std::string out;
  bool fatal = false;
  for (const char *p = format; *p; p++) {
    // A lone '%' at the end of the format is taken as a plain character, so the directive letter
    // below is never the terminating null.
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
    case 'X': link_errors = true; break;
    case 's': {
      const char *s = va_arg(ap, const char *);
      out += s ? s : "(null)";
      break;
    }
    case 'd': snprintf(buf, sizeof buf, "%d", va_arg(ap, int)); out += buf; break;
    case 'u': snprintf(buf, sizeof buf, "%u", va_arg(ap, unsigned)); out += buf; break;
    // The argument is read as a long whichever letter follows, so callers cast addresses and sizes
    // to long. The second letter is stepped over here; an 'l' before some other letter prints
    // nothing and takes no argument.
    case 'l':
      if (p[1] == 'u' || p[1] == 'x' || p[1] == 'd') {
        snprintf(buf, sizeof buf, p[1] == 'u' ? "%lu" : p[1] == 'x' ? "%lx" : "%ld", va_arg(ap, long));
        out += buf;
        ++p;
      }
      break;
    case '%': out += '%'; break;
    // An unknown directive is copied out as written and takes no argument, so the ones after it
    // still line up.
    default: out += '%'; out += c; break;
    }
  }
  // Listings go to stdout and messages to stderr; flushing first keeps them in the order they were
  // made when both reach the same place.
  fflush(stdout);
  fputs(out.c_str(), stderr);
  if (out.empty() || out.back() != '\n') fputc('\n', stderr);
  if (fatal) exit(1);
}

// The printf-like entry handed to the library as the last member of the callback table, so its
// messages pass through the same formatting as those of the callbacks here.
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

// Archive members taken in while one input's symbols are added. The callback below fills it; main
// appends the members to the input list after that input and then empties it, so a member is
// linked in once.
std::vector<oxl *> pulled;

// Returning true accepts the member. It is only noted here, because the link list's tail is held
// by main.
bool cb_add_archive_member(oxl_link_info *, oxl *member, const char *name, oxl **) {
  pulled.push_back(member);
  printf("archive member %s for %s\n", file_text(member).c_str(), name);
  return true;
}
// Returns true so that the link goes on and further clashes are reported too; link_errors makes
// the final status 1. The new file is named first in the message and the one with the earlier
// definition last.
bool cb_multiple_definition(oxl_link_info *, const char *name, oxl *obfd, oxl_section *, oxl_vma, oxl *nbfd,
                            oxl_section *, oxl_vma) {
  say("%P: %B: multiple definition of `%s' (first defined in %B)", nbfd, name, obfd);
  link_errors = true;
  return true;
}
// The table is indexed by the enum's value, so its order must follow oxl_link_hash_type. A value
// from 8 up gives "?"; the unsigned cast sends a negative one there too.
const char *type_name(oxl_link_hash_type t) {
  static const char *const names[] = {"new", "undefined", "undefweak", "defined", "defweak", "common", "indirect",
                                      "warning"};
  return unsigned(t) < 8 ? names[t] : "?";
}
// Only reports: two commons of different sizes, or a common meeting a definition, do not fail the
// link, so link_errors stays as it was.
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
// Fails the link through link_errors but lets it go on. The address is shown as an offset in the
// section, as in "a.o(.text+0x10)".
bool cb_undefined_symbol(oxl_link_info *, const char *name, oxl *abfd, oxl_section *sec, oxl_vma address, bool) {
  say("%P: %B(%A+0x%lx): undefined reference to `%s'", abfd, sec, long(address), name);
  link_errors = true;
  return true;
}
// The file may be null, in which case the place is left out of the message, as nothing would be
// there to name.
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
// A notice that leaves link_errors alone, unlike the relocation callbacks above.
bool cb_unattached_reloc(oxl_link_info *, const char *name, oxl *, oxl_section *, oxl_vma) {
  say("%P: reloc refers to symbol `%s' which is not being output", name);
  return true;
}
bool cb_notice(oxl_link_info *, const char *name, oxl *abfd, oxl_section *, oxl_vma value) {
  say("%P: %B: notice %s %lu", abfd, name ? name : "(none)", long(value));
  return true;
}

// The members are filled by position, so the order must match the declaration of
// oxl_link_callbacks.
const oxl_link_callbacks callbacks = {cb_add_archive_member, cb_multiple_definition, cb_common_conflict,
                                      cb_add_set_element,    cb_record_constructor,  cb_warning,
                                      cb_undefined_symbol,   cb_reloc_overflow,      cb_reloc_dangerous,
                                      cb_unattached_reloc,   cb_notice,              einfo};

// The ARM back end's options.
struct arm_options {
  bool target1_rel = false;
  // Points either to this literal or to the copy arm_option makes; copying the structure copies
  // the pointer, not the text.
  const char *target2 = "rel";
  // 0 leaves it off, 1 is --fix-v4bx and 2 is --fix-v4bx-interworking.
  int v4bx = 0;
  bool use_blx = false;
  // 1 is none, 2 scalar and 3 vector, as arm_option sets them.
  int vfp11 = 1;
  bool no_enum_warn = false, no_wchar_warn = false;
  bool pic_veneer = false;
  int fix_a8 = 0;
  bool be8 = false;
  long stub_group_size = 1;
  bool merge_exidx = true;
};

// The ARM back end's options: --target1-rel, --target1-abs,
// --target2=rel|abs|got-rel, --fix-v4bx, --fix-v4bx-interworking, --use-blx,
// --vfp11-denorm-fix=none|scalar|vector, --no-enum-size-warning,
// --no-wchar-size-warning, --pic-veneer, --fix-cortex-a8, --be8,
// --stub-group-size=N, --no-merge-exidx-entries.
bool arm_option(const std::string &a, arm_options &o) {
  // Gives the text after a prefix, or null when the argument does not start with it.
  // "--target2=abs" gives "abs", while "--target2=" gives an empty string, which is not null and
  // so still counts as a match.
  auto value = [&](const char *prefix) -> const char * {
    size_t n = strlen(prefix);
    return a.compare(0, n, prefix) == 0 ? a.c_str() + n : nullptr;
  };
  const char *v;
  // Returning false tells main to try its own options. The --target2 text is copied because the
  // argument string lives for one turn of main's loop while the options are used later. A
  // --vfp11-denorm-fix word other than scalar or vector means none.
  if (a == "--target1-rel") o.target1_rel = true;
  else if (a == "--target1-abs") o.target1_rel = false;
  else if ((v = value("--target2="))) o.target2 = strdup(v);
  else if (a == "--fix-v4bx") o.v4bx = 1;
  else if (a == "--fix-v4bx-interworking") o.v4bx = 2;
  else if (a == "--use-blx") o.use_blx = true;
  else if ((v = value("--vfp11-denorm-fix="))) o.vfp11 = strcmp(v, "scalar") == 0 ? 2 : strcmp(v, "vector") == 0 ? 3 : 1;
  else if (a == "--no-enum-size-warning") o.no_enum_warn = true;
  else if (a == "--no-wchar-size-warning") o.no_wchar_warn = true;
  else if (a == "--pic-veneer") o.pic_veneer = true;
  else if (a == "--fix-cortex-a8") o.fix_a8 = 1;
  else if (a == "--be8") o.be8 = true;
  else if ((v = value("--stub-group-size="))) o.stub_group_size = strtol(v, nullptr, 0);
  else if (a == "--no-merge-exidx-entries") o.merge_exidx = false;
  else return false;
  return true;
}

// The result, 2, sets a wrong command line apart from a failed link or comparison, which give 1.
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

// Set by main when the table is created. It decides whether collect_row may treat entries as ELF
// ones, so it must agree with the table being walked.
bool is_elf_table = false;

// A traversal callback that turns one entry into a row; returning true carries the walk on. The
// rows are sorted and printed later by dump_table.
bool collect_row(oxl_link_hash_entry *h, void *data) {
  auto *rows = static_cast<std::vector<dump_row> *>(data);
  char buf[256];
  std::string where;
  // The entry's union is read according to its type, as only the member belonging to the type
  // holds anything meaningful. A new entry has no place to show and gets the type name alone.
  switch (h->type) {
  case link_sym_undefined:
  case link_sym_undefined_weak: where = "ref " + file_text(h->u.undef.owner_file); break;
  case link_sym_defined:
  case link_sym_defined_weak: {
    oxl_section *s = h->u.def.section;
    snprintf(buf, sizeof buf, "%s 0x%08x", s ? s->name : "(none)", unsigned(h->u.def.value));
    where = buf;
    // Sections that belong to no file, such as the absolute one, are shown without a file name.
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
  // The cast inside holds because an ELF table's entries begin with the generic entry; on a plain
  // table it would read past the end of the entry.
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
    // An entry with a regular reference and definition starts " [RD---- type=". The low two bits
    // of the symbol's other byte are its ELF visibility: 0 default, 1 internal, 2 hidden, 3
    // protected.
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
  // Must run before the layout: that also sends sections to the absolute section, the ones nobody
  // placed, and they would then be listed as discarded. With garbage collection a section counts
  // as excluded when it has the exclude flag and no mark.
  for (oxl *f = info->input_oxls; f; f = f->link_next)
    for (oxl_section *s = f->sections; s; s = s->next) {
      if (s->output_section != oxl_abs_section && !(gc && (s->flags & SEC_EXCLUDE) && (s->bits & SEC_BIT_GC_MARK) == 0))
        continue;
      printf("%s(%s) %s", file_text(f).c_str(), s->name, s->output_section == oxl_abs_section ? "discarded" : "excluded");
      // For a duplicate, the section that was kept in its place, with its file.
      if (s->kept_section)
        printf(", kept %s(%s)", file_text(s->kept_section->owner).c_str(), s->kept_section->name);
      printf("\n");
    }
}

void dump_table(oxl_link_info *info) {
  std::vector<dump_row> rows;
  oxl_link_hash_traverse(info->hash, collect_row, &rows);
  // The table is walked in hash order, which says nothing to a reader; sorting by name makes two
  // dumps comparable.
  std::sort(rows.begin(), rows.end(), [](const dump_row &a, const dump_row &b) { return a.name < b.name; });
  for (const dump_row &r : rows) printf("%-24s %s\n", r.name.c_str(), r.text.c_str());
  // The needed and loaded lists exist in the ELF table alone, so the generic table must not be
  // asked for them.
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
  // The list is threaded through the entries themselves. The walk ends at the recorded tail even
  // if that entry's next field is not null.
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
  // Prepares just enough of an output for the library's frame editing: three sections to point the
  // inputs at, and the header's record. Nothing is laid out or written here. It comes after
  // garbage collection, so that frames of collected code are dropped.
  const uint32_t flags = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY;
  oxl_section *out_any = oxl_make_section_with_flags(output, ".text", flags | SEC_CODE);
  oxl_section *out_eh = oxl_make_section_with_flags(output, ".eh_frame", flags);
  oxl_section *out_hdr = oxl_make_section_with_flags(output, ".eh_frame_hdr", flags);
  eh_frame_hdr_info *hdr = _oxl_elf_eh_frame_hdr_info(info);
  if (!out_any || !out_eh || !out_hdr || !hdr) return false;
  for (oxl *f = info->input_oxls; f; f = f->link_next)
    for (oxl_section *s = f->sections; s; s = s->next) {
      // Duplicates already stand in the absolute section, which means "not in the output".
      // Collected sections are sent there too, so the editing sees a single mark for code that is
      // gone.
      if (s->output_section == oxl_abs_section) continue;
      if (s->flags & SEC_EXCLUDE) s->output_section = oxl_abs_section;
      else s->output_section = strcmp(s->name, ".eh_frame") == 0 ? out_eh : out_any;
    }
  // The header section belongs to the output itself, so it is its own output section. It and the
  // flag below have to be in place before the calls that follow, which decide whether the header
  // stays and fill in its record.
  out_hdr->output_section = out_hdr;
  hdr->hdr_sec = out_hdr;
  info->make_eh_frame_header = true;
  _oxl_elf_maybe_strip_eh_frame_hdr(info);
  oxl_elf_discard_info(output, info);
  for (oxl *f = info->input_oxls; f; f = f->link_next) {
    oxl_section *eh = oxl_get_section_by_name(f, ".eh_frame");
    if (!eh) continue;
    // The left figure is the size before editing when one was kept, otherwise the present size; a
    // frame section with nothing removed shows the same number twice.
    printf("%s(.eh_frame) %u -> %u\n", file_text(f).c_str(), unsigned(eh->stored_size ? eh->stored_size : eh->size),
           unsigned(eh->size));
    auto *sec_info = elf_section_data_of(eh) ? static_cast<eh_section_info *>(elf_section_data_of(eh)->sec_info)
                                              : nullptr;
    // Without parsed frame information there are no records to list, and the line with the sizes
    // stands alone.
    if (!sec_info) continue;
    for (const eh_entry &e : sec_info->entries) {
      // A record of four bytes is the bare zero length that ends a frame section, so the size is
      // tested before the CIE flag.
      printf("  0x%04x %s %2u", unsigned(e.offset), e.size == 4 ? "end" : e.cie ? "CIE" : "FDE", unsigned(e.size));
      // Merging is tested before removal, so a CIE folded into another shows where it went even
      // when it is marked removed as well.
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
  // A null target leaves the library to recognise the format. On failure the message is printed
  // here and callers just give up.
  oxl *f = oxl_openr(path, target);
  if (!f || !oxl_check_format(f, oxl_object)) {
    fprintf(stderr, "%s: %s: %s\n", program, path, oxl_errmsg(oxl_get_error()));
    if (f) oxl_close(f);
    return false;
  }
  for (oxl_section *s = f->sections; s; s = s->next) {
    // All three flags are required, which leaves out ".bss", as it has no bytes in the file, and
    // debug sections, as they are not loaded.
    if ((s->flags & (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS)) != (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS))
      continue;
    std::vector<uint8_t> data(s->size);
    if (s->size && !oxl_get_section_contents(f, s, data.data(), 0, s->size)) {
      fprintf(stderr, "%s: %s: %s\n", program, path, oxl_errmsg(oxl_get_error()));
      oxl_close(f);
      return false;
    }
    // Bytes are keyed by load address plus base: with a base of 0x8000, byte 4 of a section loaded
    // at 0 is at 0x8004. Where sections overlap, the later one's byte stands.
    for (oxl_size_type i = 0; i < s->size; i++) bytes[oxl_vma(s->lma + base + i)] = data[i];
  }
  oxl_close(f);
  return true;
}

// Takes the arguments after "--compare": the reference, the image and perhaps a base. The check
// runs one way: bytes of the image that the reference lacks are not counted. The result is an exit
// status, 0 when the reference is wholly there.
int compare(int argc, char **argv) {
  if (argc < 2) return usage();
  // Base 0 for strtoul accepts "0x8000" as well as "32768".
  oxl_vma base = argc > 2 ? oxl_vma(strtoul(argv[2], nullptr, 0)) : 0;
  std::map<oxl_vma, uint8_t> ref, img;
  // A base says the image is raw binary, which has no addresses of its own.
  if (!image_of(argv[0], nullptr, 0, ref) || !image_of(argv[1], argc > 2 ? "binary" : nullptr, base, img)) return 1;
  unsigned long differ = 0;
  for (auto &[addr, byte] : ref) {
    auto it = img.find(addr);
    if (it == img.end() || it->second != byte) {
      // The first ten differences are printed and the rest only counted, so that two unrelated
      // files do not flood the test's output.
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
  // One -T option. With fixed unset the address is 0 and place_sections picks one after the
  // previous section.
  std::string name;
  oxl_vma address;
  bool fixed;
};

// ".text" matches ".text" and ".text.hot" but not ".text_hot". The character at n may be read
// because the first n were found equal, so the name is at least that long.
bool name_matches(const std::string &want, const char *name) {
  size_t n = want.size();
  return strncmp(name, want.c_str(), n) == 0 && (name[n] == 0 || name[n] == '.');
}

// A traversal callback: gives a common symbol a place in a section, so that the layout can treat
// commons like other input. It must run before sections are assigned.
bool define_common(oxl_link_hash_entry *h, void *data) {
  oxl_link_info *info = static_cast<oxl_link_info *>(data);
  if (h->type == link_sym_common) info->output_oxl->target->define_common_symbol(info->output_oxl, info, h);
  return true;
}


// ------------------------------------------------------------ ELF final links

// A version node of the command line: NAME[:GLOBAL,GLOBAL...].
struct version_text {
  // The version nodes built in elf_final point into these strings, so the request has to outlive
  // the link.
  std::string name;
  std::vector<std::string> globals;
};

// Called with the previous match it goes on from the pattern after it, so repeated calls walk
// through the matches. "*" matches any name; patterns are tried in list order, so one standing
// before a literal name hides it from the first call.
version_pattern *match_literal(version_pattern *list, version_pattern *prev, const char *name) {
  for (version_pattern *p = prev ? prev->next : list; p; p = p->next)
    if (strcmp(p->pattern, name) == 0 || strcmp(p->pattern, "*") == 0) return p;
  return nullptr;
}

// A --sym option split up. The symbol's value is the section's end when at_end is set and the
// offset otherwise.
struct defined_symbol {
  std::string name, section;
  bool at_end;
  oxl_vma offset;
};

// "top=.bss+end" gives section ".bss" with at_end set, "mid=.data+0x10" gives offset 16, and
// "start=.text" gives offset 0. A missing '=', an empty name or an empty section is refused.
bool parse_sym(const char *text, defined_symbol *out) {
  const char *eq = strchr(text, '=');
  if (!eq || eq == text) return false;
  out->name.assign(text, eq);
  std::string rest = eq + 1;
  // The search starts at the second character, so a '+' in first place belongs to the section name
  // and does not leave it empty.
  size_t plus = rest.find('+', 1);
  out->section = rest.substr(0, plus);
  out->at_end = false;
  out->offset = 0;
  if (plus != std::string::npos) {
    std::string what = rest.substr(plus + 1);
    if (what == "end") out->at_end = true;
    else out->offset = oxl_vma(strtoul(what.c_str(), nullptr, 0));
  }
  return !out->section.empty();
}

// What the ELF link needs from the command line. The character pointers are borrowed from the
// arguments. elf_final may add to the layout, so main gives it a copy.
struct elf_link_request {
  arm_options arm;
  std::vector<placement> layout;
  std::vector<defined_symbol> syms;
  std::vector<version_text> versions;
  const char *entry_name = nullptr;
  const char *soname = nullptr;
  const char *rpath = nullptr;
};

// Rounds up to a multiple of 2 to the power: 5 with power 3 gives (5 + 7) & ~7 = 8, and 8 stays 8.
// Capping the power at 31 keeps the shift within a 32-bit address.
oxl_vma align_up(oxl_vma v, unsigned int power) {
  oxl_vma a = oxl_vma(1) << (power < 31 ? power : 31);
  return (v + a - 1) & ~(a - 1);
}

// Takes a section out of the output's list and count, mending the head or tail when it stood at an
// end. The section's memory stays valid, so a caller holding a pointer must clear it.
void unlink_section(oxl *output, oxl_section *osec) {
  if (osec->prev) osec->prev->next = osec->next;
  else output->sections = osec->next;
  if (osec->next) osec->next->prev = osec->prev;
  else output->section_last = osec->prev;
  output->section_count--;
}

// Every input section to the output section its name picks, in input
// order; the rest stays out.
bool assign_sections(oxl *output, oxl_link_info *info, const std::vector<placement> &layout,
                     const std::vector<std::string> &referenced, std::vector<oxl_section *> &outs) {
  // Placements claim sections in layout order and a claimed section is passed over later: with
  // ".text" ahead of ".text.init" in the layout, an input ".text.init" ends up in ".text".
  for (const placement &p : layout) {
    oxl_section *osec = oxl_get_section_by_name(output, p.name.c_str());
    if (!osec) {
      // Section names must live as long as the output.
      char *name = static_cast<char *>(oxl_alloc(output, p.name.size() + 1));
      if (!name) return false;
      memcpy(name, p.name.c_str(), p.name.size() + 1);
      // Made without flags; they are gathered from the inputs below and set once at the end.
      osec = oxl_make_section_anyway_with_flags(output, name, 0);
    }
    if (!osec) return false;
    // One entry per placement, in the same order, because place_sections reads layout[i] for
    // outs[i]. A dropped section therefore leaves a null here and is not erased.
    outs.push_back(osec);
    uint32_t flags = 0;
    // The first pass serves ".got" alone and takes just the linker-made ".got.plt"; the second
    // takes what matches in the ordinary way. For other names the first pass does nothing.
    for (int pass = 0; pass < 2; pass++)
    for (oxl *f = info->input_oxls; f; f = f->link_next)
      for (oxl_section *s = f->sections; s; s = s->next) {
        if (pass == 0 && p.name != ".got") break;
        const bool made = (s->flags & SEC_LINKER_CREATED) != 0;
        // Commons and the linker's ".dynbss" carry names that do not match ".bss", so they are let
        // in by hand.
        bool common = (strcmp(s->name, "COMMON") == 0 || (made && strcmp(s->name, ".dynbss") == 0)) &&
                      p.name == ".bss";
        bool group = (s->flags & SEC_GROUP) != 0;
        // The glue the link makes goes with the code.
        bool glue = p.name == ".text" && made && (s->flags & SEC_CODE) && strcmp(s->name, ".plt") != 0;
        // ".rel.dyn" gathers the dynamic relocations but the PLT's; ".got"
        // holds ".got.plt" (with the GOT header) first.
        bool reldyn = p.name == ".rel.dyn" && made && strncmp(s->name, ".rel", 4) == 0 &&
                      strcmp(s->name, ".rel.plt") != 0;
        // Setting common is what gets the section past the name test below; ".rel.got", for one,
        // does not match ".rel.dyn".
        if (reldyn && !s->output_section && !(s->flags & SEC_EXCLUDE)) common = true;
        if (p.name == ".got" && pass == 0 && !(made && strcmp(s->name, ".got.plt") == 0)) continue;
        if (s->output_section || (s->flags & SEC_EXCLUDE) || (group && !info->relocatable) ||
            (!common && !glue && !name_matches(p.name, s->name)))
          continue;
        // From here the section is taken. The link order records its turn in the output section,
        // and place_sections later works out the offsets from those orders.
        s->output_section = osec;
        oxl_link_order *o = oxl_new_link_order(output, osec);
        if (!o) return false;
        o->type = oxl_indirect_link_order;
        o->u.indirect.section = s;
        // An output section needs the strictest alignment among its inputs, or their aligned
        // offsets would not give aligned addresses.
        if (osec->alignment_power < s->alignment_power) osec->alignment_power = s->alignment_power;
        flags |= s->flags & (SEC_ALLOC | SEC_LOAD | SEC_READONLY | SEC_CODE | SEC_DATA | SEC_HAS_CONTENTS |
                             SEC_THREAD_LOCAL | SEC_DEBUGGING);
        // Groups and link-once marks matter to a later link, so they are passed on only when the
        // output is itself relocatable.
        if (info->relocatable) flags |= s->flags & (SEC_GROUP | SEC_LINK_ONCE | SEC_LINK_DUPLICATES);
      }
    // A section is read-only only when all its inputs are.
    for (oxl_link_order *o = osec->link_orders_head; o; o = o->next)
      if (!(o->u.indirect.section->flags & SEC_READONLY)) flags &= ~SEC_READONLY;
    if (osec->link_orders_head) osec->bits |= SEC_BIT_LINKER_HAS_INPUT;
    // An empty section stays (an allocated place) only when a symbol names it.
    if (!osec->link_orders_head) {
      bool named = false;
      for (const std::string &n : referenced)
        if (n == p.name) named = true;
      if (!named) {
        unlink_section(output, osec);
        outs.back() = nullptr;
        continue;
      }
      // With no input to take flags from, a section kept for its symbol gets those of loaded data,
      // which gives it an address.
      flags = SEC_ALLOC | SEC_LOAD | SEC_DATA;
    }
    oxl_set_section_flags(output, osec, flags);
  }
  for (oxl *f = info->input_oxls; f; f = f->link_next)
    for (oxl_section *s = f->sections; s; s = s->next)
      if (!s->output_section) s->output_section = oxl_abs_section;
  return true;
}

// Inputs the sizing excluded leave their output sections; sections left
// empty go unless a symbol names them.
void drop_excluded(oxl *output, std::vector<oxl_section *> &outs, const std::vector<std::string> &referenced) {
  // Runs after the dynamic sections are sized, as that is when linker-made sections found to be
  // unneeded get their exclude flag. Without this step they would still take up room and
  // alignment.
  for (oxl_section *&osec : outs) {
    if (!osec) continue;
    oxl_link_order **pp = &osec->link_orders_head;
    // The tail is rebuilt during the walk: each order kept becomes the tail in turn, so a list
    // that ends up empty has a null tail. Walking by the address of the link lets an order be cut
    // out without remembering the one before.
    osec->link_orders_tail = nullptr;
    while (*pp) {
      oxl_section *s = (*pp)->u.indirect.section;
      if ((*pp)->type == oxl_indirect_link_order && (s->flags & SEC_EXCLUDE)) {
        s->output_section = oxl_abs_section;
        *pp = (*pp)->next;
      } else {
        osec->link_orders_tail = *pp;
        pp = &(*pp)->next;
      }
    }
    if (osec->link_orders_head || std::find(referenced.begin(), referenced.end(), osec->name) != referenced.end())
      continue;
    unlink_section(output, osec);
    // Null and not erased, so that the entries stay in step with the layout.
    osec = nullptr;
  }
}

// Offsets and sizes from the inputs' final sizes, addresses from the layout.
void place_sections(oxl *output, const std::vector<placement> &layout, const std::vector<oxl_section *> &outs,
                    bool relocatable) {
  // Works everything out afresh from the inputs' present sizes, so it can be called again whenever
  // stubs or tables have grown.
  oxl_vma dot = 0;
  for (size_t i = 0; i < outs.size(); i++) {
    oxl_section *osec = outs[i];
    if (!osec) continue;
    oxl_vma size = 0;
    for (oxl_link_order *o = osec->link_orders_head; o; o = o->next) {
      oxl_section *s = o->u.indirect.section;
      // An input of 6 bytes followed by one aligned to 4 puts the second at offset 8, not 6. The
      // section and its link order must hold the same offset.
      size = align_up(size, s->alignment_power);
      s->output_offset = size;
      o->offset = size;
      o->size = s->size;
      size += s->size;
    }
    oxl_set_section_size(output, osec, size);
    // Sections without a place in memory, and those of a relocatable output, stand at address 0
    // and do not move dot.
    if (relocatable || !(osec->flags & SEC_ALLOC)) {
      osec->vma = osec->lma = 0;
      continue;
    }
    // A fixed address is taken as given; otherwise the section follows the last one. With dot at
    // 0x8123 and alignment power 4 it starts at 0x8130.
    oxl_vma at = layout[i].fixed ? layout[i].address : align_up(dot, osec->alignment_power);
    osec->vma = osec->lma = at;
    dot = at + size;
  }
}

// The stub sections the ARM back end asks for: "<input>.stub" after the
// input section, in the stub file, laid out again when they grow.
struct stub_layout {
  // Held in a global because the two callbacks given to the stub sizing have no parameter to carry
  // it. The pointers are borrowed and hold while elf_final is running.
  oxl *output;
  oxl *stub_file;
  const std::vector<placement> *layout;
  const std::vector<oxl_section *> *outs;
} stub_state;

// Called back by the stub sizing when it wants a new section after a given one. A null result
// reports failure, also when the given section has no real output section to put stubs in.
oxl_section *make_stub_section(const char *name, oxl_section *after) {
  oxl_section *osec = after->output_section;
  if (!osec || oxl_is_abs_section(osec)) return nullptr;
  oxl_section *s = oxl_make_section_anyway_with_flags(stub_state.stub_file, name, 0x10411b);
  if (!s) return nullptr;
  // A power of 3, so stubs start on an 8-byte boundary.
  s->alignment_power = 3;
  s->output_section = osec;
  // Built by hand and not with oxl_new_link_order, since the stubs must directly follow the code
  // they serve and not stand at the end of the output section.
  oxl_link_order *o = static_cast<oxl_link_order *>(oxl_zalloc(stub_state.output, sizeof(oxl_link_order)));
  if (!o) return nullptr;
  o->type = oxl_indirect_link_order;
  o->u.indirect.section = s;
  for (oxl_link_order *l = osec->link_orders_head; l; l = l->next)
    if (l->type == oxl_indirect_link_order && l->u.indirect.section == after) {
      o->next = l->next;
      l->next = o;
      // If the code was last, the stubs are the new tail; a stale tail would lose them when
      // another order is appended.
      if (osec->link_orders_tail == l) osec->link_orders_tail = o;
      break;
    }
  if (osec->alignment_power < s->alignment_power) osec->alignment_power = s->alignment_power;
  return s;
}

// The sizing calls this after stubs change size, so that it measures branches against the moved
// addresses. Stubs are made for final links alone, hence the false.
void relayout_stubs() { place_sections(stub_state.output, *stub_state.layout, *stub_state.outs, false); }

// --print-stub-passes: how many passes the stub sizing took.
bool print_stub_passes = false;

bool arm_stubs_and_tables(oxl *output, oxl_link_info *info, const elf_link_request &req,
                          const std::vector<oxl_section *> &outs, oxl *glue_file) {
  // Stubs go in the file holding the link's glue, or else in the first input; with no input at all
  // there is nothing to do.
  oxl *stub_file = glue_file ? glue_file : info->input_oxls;
  if (!stub_file) return true;
  stub_state = {output, stub_file, &req.layout, &outs};
  // Below zero is an error; zero skips the stub sizing but still leaves the exception index tables
  // to be done; above zero asks for both.
  int ret = elf32_arm_setup_section_lists(output, info);
  if (ret < 0) return false;
  std::vector<oxl_section *> code;
  for (oxl_section *osec : outs) {
    if (!osec) continue;
    for (oxl_link_order *o = osec->link_orders_head; o; o = o->next)
      if (o->type == oxl_indirect_link_order) {
        // Sections are handed over in the order they stand in the output, from which the back end
        // forms its stub groups. Code sections are also collected for the index tables.
        elf32_arm_next_input_section(info, o->u.indirect.section);
        if (o->u.indirect.section->flags & SEC_CODE) code.push_back(o->u.indirect.section);
      }
  }
  if (ret > 0 && !elf32_arm_size_stubs(output, stub_file, info, req.arm.stub_group_size, make_stub_section,
                                       relayout_stubs))
    return false;
  if (ret > 0 && print_stub_passes) printf("stub sizing passes: %u\n", elf32_arm_hash_table(info)->sizing_passes);
  // Sorted by final address, because the index table covers code in ascending order. That is only
  // known now, after the stubs have pushed sections apart.
  std::sort(code.begin(), code.end(), [](oxl_section *a, oxl_section *b) {
    return a->output_section->vma + a->output_offset < b->output_section->vma + b->output_offset;
  });
  if (!elf32_arm_fix_exidx_coverage(code.data(), unsigned(code.size()), info, req.arm.merge_exidx)) return false;
  // The coverage step can change the size of index sections, so what follows them is placed once
  // more.
  place_sections(output, req.layout, outs, false);
  return true;
}

// Carries the link from loaded inputs to the written file. Sections are assigned before sizing,
// sizing comes before placing, and placing is repeated as stubs and symbol tables settle. Contents
// that hold addresses, and the symbols the layout defines, are done after the last placement. A
// false return leaves the message to main and, in some cases, adds one of its own.
bool elf_final(oxl *output, oxl_link_info *info, elf_link_request &req) {
  // Each input's attributes and flags join the output's, whose
  // architecture is the vector's own until then.
  if (elf32_arm_hash_table(info)) oxl_set_arch_mach(output, oxl_arch_arm, 0);
  if (elf32_arm_hash_table(info))
    for (oxl *f = info->input_oxls; f; f = f->link_next)
      if (f->target->flavour == oxl_target_elf_flavour && f->format_data && !(f->flags & DYNAMIC) &&
          !output->target->merge_private_oxl_data(f, output)) {
        fprintf(stderr, "%s: failed to merge target specific data of file %s\n", program, file_text(f).c_str());
        return false;
      }
  // Symbols the layout defines exist before the sizing looks at them.
  for (const defined_symbol &d : req.syms) {
    if (!oxl_elf_record_link_assignment(output, info, d.name.c_str(), false, false)) return false;
    oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, d.name.c_str(), false, false, false);
    if (!h) return false;
    h->type = link_sym_defined;
    h->u.def.section = oxl_abs_section;
    h->u.def.value = 0;
  }
  // The version nodes, numbered from 1 in the order given.
  std::vector<version_node> nodes(req.versions.size());
  // Nodes and patterns are linked by address, so the vectors get their full size before an address
  // is taken and are not resized afterwards.
  std::vector<std::vector<version_pattern>> patterns(req.versions.size());
  for (size_t i = 0; i < req.versions.size(); i++) {
    const version_text &v = req.versions[i];
    patterns[i].resize(v.globals.size());
    for (size_t j = 0; j < v.globals.size(); j++) {
      patterns[i][j].pattern = v.globals[j].c_str();
      // "*" has no literal flag, since it stands for any name.
      patterns[i][j].flags = v.globals[j] == "*" ? 0 : version_pattern_literal | version_pattern_from_script;
      patterns[i][j].next = j + 1 < v.globals.size() ? &patterns[i][j + 1] : nullptr;
    }
    version_node &n = nodes[i];
    n = version_node{};
    n.name = v.name.c_str();
    n.vernum = unsigned(i + 1);
    n.globals = patterns[i].empty() ? nullptr : &patterns[i][0];
    n.name_indx = -1;
    n.match = match_literal;
    n.next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
  }
  // Inputs go to their output sections first: the sizing asks which
  // output sections received input.
  oxl_link_hash_traverse(info->hash, define_common, info);
  // Names of sections that symbols refer to; these are kept even when they have no input.
  std::vector<std::string> referenced;
  for (const defined_symbol &d : req.syms) referenced.push_back(d.section);
  std::vector<oxl_section *> outs;
  elf32_arm_link_hash_table *arm = elf32_arm_hash_table(info);
  // The merged build attributes are written as a link script would place
  // them, after the layout's sections.
  if (arm && std::none_of(req.layout.begin(), req.layout.end(),
                          [](const placement &p) { return p.name == ".ARM.attributes"; }))
    req.layout.push_back({".ARM.attributes", 0, false});
  // The first regular ELF input is offered as the home for linker-made glue, and the table tells
  // which file was settled on. The glue sections must exist before sections are assigned, or they
  // would get no place beside the code.
  oxl *glue_file = nullptr;
  if (arm && !info->relocatable) {
    oxl_elf32_arm_set_byteswap_code(info, req.arm.be8);
    oxl_elf32_arm_set_vfp11_fix(output, info);
    for (oxl *f = info->input_oxls; f; f = f->link_next)
      if (f->target->flavour == oxl_target_elf_flavour && !(f->flags & DYNAMIC)) {
        if (!oxl_elf32_arm_get_oxl_for_interworking(f, info)) return false;
        glue_file = arm->glue_file;
        break;
      }
    if (glue_file && !oxl_elf32_arm_add_glue_sections_to_oxl(glue_file, info)) return false;
  }
  if (!assign_sections(output, info, req.layout, referenced, outs)) return false;
  if (!info->relocatable) _oxl_elf_tls_setup(output, info);
  oxl_section *sinterp = nullptr;
  // May create and exclude sections and give back the interpreter section, which stays null when
  // the link needs none.
  if (!oxl_elf_size_dynamic_sections(output, req.soname, req.rpath, nullptr, nullptr, nullptr, nullptr, info,
                                     &sinterp, nodes.empty() ? nullptr : &nodes[0]))
    return false;
  if (arm && !info->relocatable && !elf_hash_table(info)->dynamic_owner && !elf32_arm_before_allocation(output, info))
    return false;
  drop_excluded(output, outs, referenced);
  // The interpreter's path is written, never run here.
  static const char interp[] = "/lib/ld-linux.so.3";
  if (sinterp && !sinterp->contents) {
    sinterp->contents = reinterpret_cast<uint8_t *>(const_cast<char *>(interp));
    // Counts the closing null, which the ELF format wants in the path. The contents are this
    // static array, so the flag marks them as already in memory.
    sinterp->size = sizeof interp;
    sinterp->flags |= SEC_IN_MEMORY;
  }
  // The first addresses, good enough for the stub sizing to judge which branches are out of reach.
  place_sections(output, req.layout, outs, info->relocatable);
  if (arm && !info->relocatable && !arm_stubs_and_tables(output, info, req, outs, glue_file)) return false;
  if (!oxl_elf_size_dynsym_hash_dynstr(output, info)) return false;
  // The symbol, string and hash tables have just got their final sizes, so what follows them
  // moves. From here on addresses are fixed, and stubs and veneers can be written with them.
  place_sections(output, req.layout, outs, info->relocatable);
  if (arm && !info->relocatable && !elf32_arm_build_stubs(info)) return false;
  for (oxl *f = info->input_oxls; arm && !info->relocatable && f; f = f->link_next)
    if (!oxl_elf32_arm_vfp11_fix_veneer_locations(f, info)) return false;

  for (const defined_symbol &d : req.syms) {
    oxl_section *osec = oxl_get_section_by_name(output, d.section.c_str());
    oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, d.name.c_str(), false, false, false);
    // The section may be missing from the layout, or the symbol from the table; either way the
    // request cannot be met.
    if (!osec || !h) {
      fprintf(stderr, "%s: --sym %s: no output section %s\n", program, d.name.c_str(), d.section.c_str());
      return false;
    }
    // An output section serves as its own output section, so that a symbol defined directly in it
    // gets its address by the usual sum.
    osec->output_section = osec;
    h->u.def.section = osec;
    // Values are relative to the section: "+end" on a section of 0x40 bytes gives 0x40.
    h->u.def.value = d.at_end ? osec->size : d.offset;
  }
  // The start address is the sum of output section, input offset and symbol value: 0x8000 + 0x20 +
  // 4 gives 0x8024. An entry that is missing or undefined leaves the start address as it was.
  if (req.entry_name) {
    oxl_link_hash_entry *h = oxl_link_hash_lookup(info->hash, req.entry_name, false, false, true);
    if (h && (h->type == link_sym_defined || h->type == link_sym_defined_weak) && h->u.def.section->output_section)
      oxl_set_start_address(output, h->u.def.section->output_section->vma + h->u.def.section->output_offset +
                                        h->u.def.value);
  }
  // Without the ARM merging done at the top, the first regular ELF input speaks for all and gives
  // the output its architecture and header flags.
  if (!arm)
    for (oxl *f = info->input_oxls; f; f = f->link_next)
      if (f->target->flavour == oxl_target_elf_flavour && f->format_data && !(f->flags & DYNAMIC)) {
        oxl_set_arch_mach(output, oxl_get_arch(f), oxl_get_mach(f));
        output->target->set_private_flags(output, elf_elfheader(f)->e_flags);
        break;
      }
  // Set before the segments are planned and the file is written, both of which depend on the kind
  // of output.
  if (info->shared_output) output->flags |= DYNAMIC | DEMAND_PAGED;
  else if (!info->relocatable) output->flags |= EXECUTABLE | DEMAND_PAGED;
  else output->flags |= HAS_RELOCS;
  // The segments follow the layout, as a link driver plans them.
  if (!info->relocatable && !_oxl_elf_map_sections_to_segments(output, info)) return false;
  return output->target->final_link(output, info);
}
} // namespace

// Reads the options, sets up the link record, adds the inputs, runs collection, frame editing and
// listings, then links by one of two paths and cleans up. Once the inputs are being added,
// failures set status and do not return, so that later steps are skipped but the cleanup at the
// end still runs.
int main(int argc, char **argv) {
  oxl_set_error_program_name(program);
  if (argc > 1 && strcmp(argv[1], "--compare") == 0) return compare(argc - 2, argv + 2);

  const char *target = "elf32-littlearm";
  const char *out_path = nullptr;
  const char *entry_name = nullptr;
  const char *reference = nullptr;
  bool dump = false, gc = false, print_gc = false, discarded = false, frames = false, shared = false;
  std::vector<placement> layout;
  std::vector<const char *> undefs, wraps, inputs, syms, version_texts;
  const char *soname = nullptr, *rpath = nullptr, *hash_style = "both";
  unsigned int spare_tags = 0;
  arm_options arm;
  bool relocatable = false, emit_relocs = false, strip_all_syms = false, discard_all_syms = false,
       default_version = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the following argument and moves the loop past it, or gives null at the end, which the
    // callers answer with the usage text.
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--sym" || a == "--soname" || a == "--rpath" || a == "--hash-style" || a == "--spare-tags" ||
        a == "--version") {
      const char *v = next();
      if (!v) return usage();
      if (a == "--sym") syms.push_back(v);
      else if (a == "--soname") soname = v;
      else if (a == "--rpath") rpath = v;
      else if (a == "--hash-style") hash_style = v;
      else if (a == "--spare-tags") spare_tags = unsigned(strtoul(v, nullptr, 0));
      else version_texts.push_back(v);
      continue;
    }
    if (a == "-r") {
      relocatable = true;
      continue;
    }
    // Tried before main's own remaining options, and before the test that rejects an unknown '-'
    // argument.
    if (arm_option(a, arm)) continue;
    if (a == "--emit-relocs" || a == "--strip-all" || a == "--discard-all" || a == "--default-version") {
      if (a == "--emit-relocs") emit_relocs = true;
      else if (a == "--strip-all") strip_all_syms = true;
      else if (a == "--discard-all") discard_all_syms = true;
      else default_version = true;
      continue;
    }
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
        // ".text=0x8000" is placed at that address; plain ".data" follows the section before it.
        const char *eq = strchr(v, '=');
        if (!eq) layout.push_back({v, 0, false});
        else layout.push_back({std::string(v, eq), oxl_vma(strtoul(eq + 1, nullptr, 0)), true});
      }
    } else if (a == "--dump") dump = true;
    else if (a == "--gc-sections") gc = true;
    else if (a == "--print-gc-sections") print_gc = true;
    else if (a == "--discarded") discarded = true;
    else if (a == "--eh-frame") frames = true;
    else if (a == "--print-stub-passes") print_stub_passes = true;
    else if (a == "--shared") shared = true;
    else if (!a.empty() && a[0] == '-') return usage();
    else inputs.push_back(argv[i]);
  }
  if (inputs.empty()) return usage();

  // The output (a scratch file when none is asked for).
  std::string scratch;
  // mkstemp creates the file to reserve its name; the library then opens it by name, so the
  // descriptor is closed. out_path points into scratch, which therefore has to live until the end
  // of main.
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
  // ELF outputs link through the ELF table (the ARM one for ARM outputs).
  const bool elf_output = output->target->flavour == oxl_target_elf_flavour;
  info.executable_output = !shared;
  info.shared_output = shared;
  // A shared object may leave what the libraries it uses need to the
  // program that loads them.
  if (shared) info.unresolved_in_shared_libs = 1;
  info.keep_memory = true;
  info.relocatable = relocatable;
  // A relocatable output is not an executable, whatever the line above chose.
  if (relocatable) info.executable_output = false;
  info.emit_relocations = emit_relocs;
  if (strip_all_syms) info.strip = strip_all;
  if (discard_all_syms) info.discard = discard_all;
  // "sysv" turns on the first table alone, "zuk" the second alone; "both", or another word, turns
  // on the two.
  info.emit_hash = strcmp(hash_style, "zuk") != 0;
  info.emit_zuk_hash = strcmp(hash_style, "sysv") != 0;
  info.spare_dynamic_tags = spare_tags;
  info.make_default_version = default_version;
  info.combine_relocs = true;
  info.warn_shared_textrel = true;
  info.report_removed_sections = print_gc;
  // The target is known as ARM by the function that makes its table, so the table's type is
  // certain where ARM calls are made on it.
  const bool arm_output = output->target->link_hash_table_create == elf32_arm_link_hash_table_create;
  info.hash = arm_output   ? elf32_arm_link_hash_table_create(output)
              : elf_output ? _oxl_elf_link_hash_table_create(output)
                           : oxl_link_hash_table_create(output);
  is_elf_table = elf_output;
  std::vector<oxl_link_info::gc_kept_symbol> kept;
  // The entries form a list by address. They are linked after the last one is added, when the
  // vector can no longer move them.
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
  // The ARM options come first: reading the inputs counts their relocations
  // by the types TARGET1 and TARGET2 stand for.
  if (arm_output && !relocatable)
    oxl_elf32_arm_set_target_relocs(output, &info, arm.target1_rel, arm.target2, arm.v4bx, arm.use_blx, arm.vfp11,
                                    arm.no_enum_warn, arm.no_wchar_warn, arm.pic_veneer, arm.fix_a8);
  // Has to exist before the first input, whose sections are entered in it to find later
  // duplicates.
  oxl_section_already_linked_table_init();
  if (!wraps.empty()) {
    oxl_hash_table_init(&wrapped, oxl_hash_newfunc, sizeof(oxl_hash_entry));
    for (const char *w : wraps) oxl_hash_lookup(&wrapped, w, true, true);
    info.wrapped_names = &wrapped;
  }
  for (const char *u : undefs) {
    oxl_link_hash_entry *h = oxl_link_hash_lookup(info.hash, u, true, true, false);
    // A name given twice is no longer new the second time and is not put on the undefined list
    // again. Entering these before the inputs is what lets an archive member that defines one be
    // pulled in.
    if (h && h->type == link_sym_new) {
      h->type = link_sym_undefined;
      h->u.undef.owner_file = nullptr;
      oxl_link_add_undef(info.hash, h);
    }
  }

  // Points to the link where the next input goes, first the head and then the last file's
  // link_next, so files and members are appended in link order.
  oxl **tail = &info.input_oxls;
  for (const char *path : inputs) {
    oxl *f = oxl_openr(path, nullptr);
    if (!f || (!oxl_check_format(f, oxl_object) && !oxl_check_format(f, oxl_archive))) {
      fprintf(stderr, "%s: %s: %s\n", program, path, oxl_errmsg(oxl_get_error()));
      if (f) oxl_close(f);
      status = 1;
      break;
    }
    // Kept for closing at the end; an archive is here too, though it is not itself on the input
    // list.
    files.push_back(f);
    if (f->format == oxl_object) {
      // Duplicate sections are dropped before the file's symbols are added, so that their symbols
      // are not taken as second definitions.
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
  // The array sections are kept as a link script keeps them.
  if (gc && elf_output)
    for (oxl *f = info.input_oxls; f; f = f->link_next)
      for (oxl_section *s = f->sections; f->target->flavour == oxl_target_elf_flavour && s; s = s->next) {
        // A section with no ELF data counts as type 0 and is left alone.
        uint32_t type = s->format_data ? elf_section_data_of(s)->this_hdr.sh_type : 0;
        if (type == SHT_INIT_ARRAY || type == SHT_FINI_ARRAY || type == SHT_PREINIT_ARRAY) s->flags |= SEC_KEEP;
      }
  // Collection runs before the frames are edited, as the editing drops the records of collected
  // code; the listings then show the outcome of both.
  if (status == 0 && gc && !output->target->gc_sections(output, &info)) status = 1;
  if (status == 0 && frames && elf_output && !edit_frames(output, &info)) status = 1;

  if (status == 0 && discarded) list_discarded(&info, gc);
  if (status == 0 && dump) dump_table(&info);

  bool linked = false;
  // ELF outputs with a layout, or made with -r, go through elf_final. Setting linked keeps the
  // simpler path below from running on them as well.
  if (status == 0 && elf_output && (!layout.empty() || relocatable)) {
    elf_link_request req;
    req.arm = arm;
    req.layout = layout;
    req.entry_name = entry_name;
    req.soname = soname;
    req.rpath = rpath;
    for (const char *t : syms) {
      defined_symbol d;
      if (!parse_sym(t, &d)) return usage();
      req.syms.push_back(d);
    }
    for (const char *t : version_texts) {
      version_text v;
      const char *colon = strchr(t, ':');
      v.name = colon ? std::string(t, colon) : std::string(t);
      // "V1:foo,bar" gives the name "V1" with globals "foo" and "bar". Without a colon there are
      // none, and a comma at the end adds no empty name.
      for (const char *p = colon ? colon + 1 : nullptr; p && *p;) {
        const char *comma = strchr(p, ',');
        v.globals.push_back(comma ? std::string(p, comma) : std::string(p));
        p = comma ? comma + 1 : nullptr;
      }
      req.versions.push_back(v);
    }
    linked = true;
    if (!elf_final(output, &info, req)) {
      fprintf(stderr, "%s: final link failed: %s\n", program, oxl_errmsg(oxl_get_error()));
      status = 1;
    }
  }
  // The path for outputs that are not ELF: one pass that assigns and places sections together,
  // with no stubs, dynamic sections or second placement.
  if (status == 0 && !layout.empty() && !linked) {
    // Commons get their places first, in their "COMMON" sections, which the
    // layout then places like any other section.
    oxl_link_hash_traverse(info.hash, define_common, &info);
    for (const placement &p : layout) {
      // The name is borrowed from the layout, which is still there when the output is closed.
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
          // Taken by the first placement that matches, as in assign_sections, but limited to
          // sections that occupy memory.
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
      // The first input decides the architecture, since nothing is merged on this path.
      if (first) oxl_set_arch_mach(output, oxl_get_arch(first), oxl_get_mach(first));
      if (!output->target->final_link(output, &info)) {
        fprintf(stderr, "%s: final link failed: %s\n", program, oxl_errmsg(oxl_get_error()));
        status = 1;
      }
    }
  }

  // Saved because closing the output frees its record, while the table's free function is needed
  // afterwards.
  const oxl_target *otarget = output->target;
  if (status != 0) {
    // A failed link leaves no output behind.
    oxl_close_all_done(output);
    unlink(out_path);
  } else if (!oxl_close(output)) {
    fprintf(stderr, "%s: %s: %s\n", program, out_path, oxl_errmsg(oxl_get_error()));
    status = 1;
  }
  // A link can be written in full and still have reported errors, such as an undefined symbol; its
  // file is removed too.
  if (linked && status == 0 && link_errors) unlink(out_path);
  // Each table is freed by the partner of the function that made it, chosen by the same tests as
  // at its creation.
  if (arm_output) elf32_arm_hash_table_free(info.hash);
  else if (elf_output) _oxl_elf_link_hash_table_free(info.hash);
  else otarget->link_hash_table_free(info.hash);
  if (info.wrapped_names) oxl_hash_table_free(&wrapped);
  oxl_section_already_linked_table_free();
  // Inputs are closed last, in reverse order of opening, after the output and the tables that
  // refer to their sections.
  for (auto it = files.rbegin(); it != files.rend(); ++it) oxl_close(*it);
  // The output has to be closed by now, as the comparison reads it back from disk; a scratch file
  // is removed after this.
  if (status == 0 && reference && !layout.empty()) {
    // Raw binary images start at the lowest placed address.
    oxl_vma low = layout[0].address;
    for (const placement &p : layout) low = std::min(low, p.address);
    char base[24];
    // Written with a leading 0x, as in "0x8000", which compare reads back as hexadecimal.
    snprintf(base, sizeof base, "%#x", unsigned(low));
    char *args[] = {const_cast<char *>(reference), const_cast<char *>(out_path), base};
    // The base is passed for raw binary output alone; other formats carry their own addresses.
    status = compare(strcmp(target, "binary") == 0 ? 3 : 2, args);
  }
  if (!scratch.empty()) unlink(scratch.c_str());
  // Reported link errors turn an otherwise good status into 1.
  return status ? status : link_errors ? 1 : 0;
}
