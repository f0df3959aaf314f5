// The bottom of the DWARF reader: sections, unit headers, abbreviations,
// attributes and the skipping of DIEs, the unit list, type units, the unit
// cache, DIE dumps, the code names, the settings and the per-unit queries
// of the location code.  Every byte of a section is read through one
// checked cursor; what cannot be read is a "Dwarf Error" of the unit.
#include "kvt/dwarf/dwarf2read-internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "libmerrow/objalloc.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/complaints.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/ui-file.h"
#include "kvt/dwarf/dwarf2expr.h"
#include "kvt/dwarf/dwarf2read-index.h"
#include "kvt/dwarf/dwarf2loc.h"
#include "oxl/dwarf2.h"
#include "oxl/oxl.h"

// The record of the object file being read. Most functions below take it from here and not from a
// parameter, so code that works on another object file switches it first and puts the old value
// back afterwards. It is null until dwarf2_has_info has run for some object file.
struct dwarf2_per_objfile *dwarf2_per_objfile;

// Compared with last_used in age_cached_comp_units after that count has gone up by one. With 5, a
// unit that nothing uses survives five agings (counts 1 to 5) and is freed by the sixth, unless a
// younger unit depends on it.
int dwarf2_max_cache_age = 5;
int dwarf2_always_disassemble;
int dwarf2_die_debug;

// DIEs nested deeper than this are damage: every walk of a DIE tree is
// then bounded however the tree was built.
static constexpr int max_die_nesting = 512;
// Nested DW_FORM_indirect forms.
static constexpr int max_indirect_forms = 8;

// ---------------------------------------------------------------- records
//
// The DWARF records, kept here by object file.

namespace {
// Never destroyed: records of object files still loaded at exit stay
// reachable.
std::unordered_map<const objfile *, struct dwarf2_per_objfile *> &dwarf2_records() {
  static auto *records = new std::unordered_map<const objfile *, struct dwarf2_per_objfile *>;
  return *records;
}
}

static void dwarf2_queue_forget_record(const struct dwarf2_per_objfile *d);

// The queue is cleaned first because that step reads d->units, which dwarf2_per_objfile_free
// deletes. The global dwarf2_per_objfile is left alone here, so both callers see to it that it
// does not go on pointing at the freed record.
static void dwarf2_drop_record(const objfile *o, struct dwarf2_per_objfile *d) {
  dwarf2_queue_forget_record(d);
  dwarf2_records().erase(o);
  dwarf2_per_objfile_free(nullptr, d);
}

// Zero stands for an object file without an oxl. The added 1 keeps a real id of 0 apart from that
// case: id 0 gives 1, id 6 gives 7.
static unsigned int obfd_id_of(const objfile *o) { return o->obfd != nullptr ? o->obfd->id + 1 : 0; }

// Finds the record by the address of the object file. An address can be used again after an object
// file is freed, so the stored id is compared too. On a mismatch the old record is dropped and
// null returned, which makes dwarf2_has_info build a new one for the new file.
static struct dwarf2_per_objfile *dwarf2_record_of(const objfile *o) {
  auto it = dwarf2_records().find(o);
  if (it == dwarf2_records().end())
    return nullptr;
  struct dwarf2_per_objfile *d = it->second;
  if (d->obfd_id != obfd_id_of(o)) {
    // The record of an object file freed without the reader's finish; its
    // pool went with it.
    if (dwarf2_per_objfile == d)
      dwarf2_per_objfile = nullptr;
    dwarf2_drop_record(o, d);
    return nullptr;
  }
  return d;
}

// Notes U in the current record, whose list is created on first use. dwarf2_queue_forget_record
// later needs these addresses to tell which queue items belong to the record, so code that creates
// a unit record has to register it here.
void dwarf2_register_unit(const dwarf2_per_cu_data *u) {
  if (dwarf2_per_objfile->units == nullptr)
    dwarf2_per_objfile->units = new std::vector<const dwarf2_per_cu_data *>;
  dwarf2_per_objfile->units->push_back(u);
}

// ---------------------------------------------------------------- errors

const char *dwarf2_objfile_name(void) {
  // The answer is an empty string, not null, when there is no current record, no object file in it
  // or no name, so the result can go straight to a %s.
  objfile *o = dwarf2_per_objfile != nullptr ? dwarf2_per_objfile->objfile : nullptr;
  return o != nullptr && o->name != nullptr ? o->name : "";
}

// The formatted text is copied into a std::string and freed before error is called, because error
// does not return. The finished message is passed through "%s" so that a percent sign in the text
// or in the module name is not taken for a directive.
void dwarf2_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *text = xstrvprintf(fmt, ap);
  va_end(ap);
  std::string msg = std::string("Dwarf Error: ") + text + " [in module " + dwarf2_objfile_name() + "]";
  xfree(text);
  error("%s", msg.c_str());
}

// ---------------------------------------------------------------- sections

static bool section_is_p(const char *name, const char *want) {
  // WANT is given without its dot. For "debug_info" both ".debug_info" (compared from name + 1)
  // and the compressed ".zdebug_info" (a 'z', then compared from name + 2) match. A null name or
  // one without a leading dot matches nothing.
  if (name == nullptr || name[0] != '.')
    return false;
  if (strcmp(name + 1, want) == 0)
    return true;
  return name[1] == 'z' && strcmp(name + 2, want) == 0;
}

// Called once for each section by oxl_map_over_sections. It notes only the section and its size in
// the current record; the bytes are read later by dwarf2_read_section. If two sections match the
// same slot, the one visited last stays.
static void dwarf2_locate_sections(oxl *, oxl_section *sectp, void *) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  const char *name = sectp->name;
  dwarf2_section_info *info = nullptr;
  if (section_is_p(name, "debug_info"))
    info = &d->info;
  else if (section_is_p(name, "debug_abbrev"))
    info = &d->abbrev;
  else if (section_is_p(name, "debug_line"))
    info = &d->line;
  else if (section_is_p(name, "debug_loc"))
    info = &d->loc;
  else if (section_is_p(name, "debug_macinfo"))
    info = &d->macinfo;
  else if (section_is_p(name, "debug_str"))
    info = &d->str;
  else if (section_is_p(name, "debug_frame"))
    info = &d->frame;
  else if (section_is_p(name, "eh_frame")) {
    // An .eh_frame header without contents has no bytes to read, so it is treated as if the
    // section were absent.
    if (sectp->flags & SEC_HAS_CONTENTS)
      info = &d->eh_frame;
  } else if (section_is_p(name, "debug_ranges"))
    info = &d->ranges;
  else if (section_is_p(name, "debug_types"))
    info = &d->types;
  else if (section_is_p(name, "kvt_index"))
    info = &d->kvt_index;
  if (info != nullptr) {
    info->asection = sectp;
    info->size = sectp->size;
  }
  // Tested for each section, not just the DWARF ones: a loaded section at address 0 means that 0
  // can be a real address in this object file.
  if ((sectp->flags & SEC_LOAD) && sectp->vma == 0)
    d->has_section_at_zero = 1;
}

static struct dwarf2_per_objfile *new_dwarf2_record(void) {
  using record = struct dwarf2_per_objfile;
  // The variable dwarf2_per_objfile hides the type of the same name, hence the alias. The empty
  // braces value-initialize the record, so plain pointers, sizes and flags start at zero, which
  // the code below reads as "not there yet".
  return new record{};
}

// Finds or builds the record of the object file and, as a lasting side effect, makes it the
// current one. The result says whether there is anything to read: .debug_info cannot be decoded
// without .debug_abbrev, so both are required.
int dwarf2_has_info(objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_record_of(objfile);
  if (d == nullptr) {
    d = new_dwarf2_record();
    dwarf2_records()[objfile] = d;
    // Set before the sections are mapped, since dwarf2_locate_sections fills in whatever record is
    // current.
    dwarf2_per_objfile = d;
    d->obfd_id = obfd_id_of(objfile);
    if (objfile->obfd != nullptr)
      oxl_map_over_sections(objfile->obfd, dwarf2_locate_sections, nullptr);
    d->objfile = objfile;
  }
  dwarf2_per_objfile = d;
  return d->info.asection != nullptr && d->abbrev.asection != nullptr;
}

// A section that cannot be read is empty to every reader: its header's
// size must not outlive the failure (the next reader finds it read in).
static void forget_section(dwarf2_section_info *info) {
  info->size = 0;
  info->buffer = nullptr;
}

// The header of a ".zdebug" section, checked before anything is inflated:
// the size is held in 32 bits and must be one the stored bytes can reach.
static void check_zlib_header(objfile *objfile, dwarf2_section_info *info) {
  oxl *abfd = objfile->obfd;
  oxl_section *sec = info->asection;
  // A nonzero stored_size is the number of bytes in the file; otherwise the section's size serves.
  // The limit below is about stored bytes, not inflated ones.
  oxl_size_type stored = sec->stored_size ? sec->stored_size : sec->size;
  if (sec->name == nullptr || strncmp(sec->name, ".z", 2) != 0 || stored <= 4)
    return;
  uint8_t head[12];
  // The header is "ZLIB" followed by an eight-byte size, 12 bytes in all. A shorter section gives
  // the cursor fewer bytes, the read of the size then fails, and the section is reported as
  // corrupt.
  size_t n = stored < 12 ? size_t(stored) : 12;
  if (!oxl_get_section_contents(abfd, sec, head, 0, n))
    return;
  if (memcmp(head, "ZLIB", 4) != 0)
    return;
  // The size is big-endian whatever the target's byte order, hence the constant true. For 100
  // stored bytes a claimed 103200 passes (103200 / 1032 is 100), while 104232 gives 101 and is
  // refused.
  oxl_cursor c(head, n, true);
  c.skip(4);
  uint64_t size = c.u64();
  // zlib reaches at most about 1032 bytes per stored byte.
  if (!c.ok() || size > 0xffffffffu || size / 1032 > stored) {
    forget_section(info);
    error(_("Dwarf Error: Corrupt DWARF ZLIB header from '%s'"), abfd->filename);
  }
}

// Gives the section its buffer, at most once. Afterwards either buffer and size describe readable
// bytes, or the buffer is null and the size 0. Readers build their cursors on that rule, so a
// missing section looks like an empty one.
void dwarf2_read_section(objfile *objfile, dwarf2_section_info *info) {
  if (info->readin)
    return;
  // Set before the work and not after it, so a failed read is not tried again: the first caller
  // gets the error, later ones return at once and find an empty section.
  info->readin = true;
  info->buffer = nullptr;
  oxl_section *sec = info->asection;
  if (sec == nullptr || info->size == 0) {
    info->size = 0;
    return;
  }
  oxl *abfd = objfile->obfd;
  // A relocatable object's sections are relocated, never mapped.
  if ((abfd->flags & HAS_RELOCS) && (sec->flags & SEC_RELOC) && objfile->sf != nullptr &&
      objfile->sf->sym_relocate != nullptr) {
    // A size the file's bytes cannot hold (or inflate to) is refused
    // before anything is allocated.
    check_zlib_header(objfile, info);
    oxl_size_type stored = sec->stored_size ? sec->stored_size : sec->size;
    // The bytes in the file have to fit within the file, and the full size has to be within the
    // same 1032-fold reach as above. This comes before sym_relocate because that call allocates
    // the buffer.
    file_ptr file_size = oxl_get_size(abfd);
    size_t full = 0;
    if (!_oxl_full_contents_size(abfd, sec, &full) || file_size < 0 ||
        stored > static_cast<oxl_size_type>(file_size) || full / 1032 > stored) {
      forget_section(info);
      error(_("Dwarf Error: Can't read DWARF data from '%s'"), abfd->filename);
    }
    // The library sizes the buffer itself: a compressed section inflates
    // to more than its header says.
    uint8_t *r = objfile->sf->sym_relocate(objfile, sec, nullptr);
    // A null result is no error here: control falls through to the plain, unrelocated read below.
    if (r != nullptr) {
      info->buffer = r;
      info->owned = r;
      info->size = full;
      return;
    }
  }
  check_zlib_header(objfile, info);
  const uint8_t *data = nullptr;
  size_t size = 0;
  uint8_t *owned = nullptr;
  if (!_oxl_dwarf_section_bytes(abfd, sec, nullptr, &data, &size, &owned)) {
    forget_section(info);
    if (sec->name != nullptr && strncmp(sec->name, ".z", 2) == 0)
      error(_("Dwarf Error: zlib error uncompressing from '%s': %d"), abfd->filename, -3);
    error(_("Dwarf Error: Can't read DWARF data from '%s'"), abfd->filename);
  }
  info->buffer = data;
  info->size = data != nullptr ? size : 0;
  // The buffer is what readers use, while owned is what dwarf2_per_objfile_free hands to free. The
  // two are kept apart because the bytes need not be a heap copy; freeing a null owned does
  // nothing.
  info->owned = owned;
}

// Serves callers outside the symbol reader. It accepts just the two frame sections; a different
// name is a programming error and ends in internal_error. The outputs are cleared first, so an
// object file without a record yields null, null and 0.
void dwarf2_get_section_info(objfile *objfile, const char *section_name, oxl_section **sectp,
                             const uint8_t **bufp, size_t *sizep) {
  struct dwarf2_per_objfile *data = dwarf2_record_of(objfile);
  *sectp = nullptr;
  *bufp = nullptr;
  *sizep = 0;
  if (data == nullptr && objfile->obfd != nullptr) {
    // The frame reader may come before any symbol reader did.
    dwarf2_has_info(objfile);
    data = dwarf2_per_objfile;
  }
  if (data == nullptr)
    return;
  dwarf2_section_info *info;
  if (section_is_p(section_name, "eh_frame"))
    info = &data->eh_frame;
  else if (section_is_p(section_name, "debug_frame"))
    info = &data->frame;
  else
    internal_error(__FILE__, __LINE__, _("%s: %s"), "dwarf2_get_section_info", "unexpected section");
  if (info->asection != nullptr && info->size != 0 && info->buffer == nullptr) {
    struct dwarf2_per_objfile *saved = dwarf2_per_objfile;
    // dwarf2_error and its helpers name the module from the current record, so the record of this
    // object file is made current for the read and the old one restored.
    dwarf2_per_objfile = data;
    dwarf2_read_section(objfile, info);
    dwarf2_per_objfile = saved;
  }
  *sectp = info->asection;
  *bufp = info->buffer;
  // A section whose contents could not be read is empty to its callers.
  *sizep = info->buffer != nullptr ? info->size : 0;
}

// The unused first parameter and the void pointer give it the shape of a cleanup callback. It
// frees the section buffers and the tables, not the unit records they point to, which live in the
// object file's pool. Units still cached have to be freed before this, as dwarf2_free_objfile
// does.
void dwarf2_per_objfile_free(objfile *, void *d) {
  struct dwarf2_per_objfile *data = static_cast<struct dwarf2_per_objfile *>(d);
  for (dwarf2_section_info *s : {&data->info, &data->abbrev, &data->line, &data->loc, &data->macinfo,
                                 &data->str, &data->ranges, &data->types, &data->frame, &data->eh_frame,
                                 &data->kvt_index})
    free(s->owned);
  delete data->signatured_types;
  delete data->signatured_order;
  delete data->debug_info_type_hash;
  delete data->debug_types_type_hash;
  delete data->units;
  delete data;
}

// ---------------------------------------------------------------- numbers

bool abfd_big_endian(oxl *abfd) {
  // A null file or one without a target counts as little-endian.
  return abfd != nullptr && abfd->target != nullptr && abfd->target->byteorder == OXL_ENDIAN_BIG;
}

// Reads a length in one of three encodings and says how many bytes it took. A plain 32-bit length
// takes 4. The escape 0xffffffff is followed by a 64-bit length, 12 in all. The length is not
// checked against the section, and a short read shows only in c.ok(), so callers test both.
uint64_t read_initial_length(oxl_cursor &c, unsigned int *bytes_read) {
  size_t start = c.pos();
  uint64_t length = c.u32();
  if (length == 0xffffffff) {
    length = c.u64();
    *bytes_read = 12;
  } else if (length == 0) {
    // A first word of zero is taken for the upper half of a bare big-endian 64-bit length, so the
    // cursor goes back and reads all eight bytes. For 00 00 00 00 00 00 00 2a that gives 0x2a with
    // 8 bytes read.
    c.seek(start);
    length = c.u64();
    *bytes_read = 8;
  } else
    *bytes_read = 4;
  return length;
}

// The size is derived from the initial length and can only be 4 or 8; anything else is a mistake
// in the reader and not damage in the input, hence internal_error.
uint64_t read_offset_1(oxl_cursor &c, unsigned int offset_size) {
  switch (offset_size) {
  case 4:
    return c.u32();
  case 8:
    return c.u64();
  default:
    internal_error(__FILE__, __LINE__, _("read_offset_1: bad switch [in module %s]"), dwarf2_objfile_name());
  }
}

// Reads a target address of the unit's size. Where the file format sign-extends addresses, the
// narrow value is widened as signed: the four bytes of 0x80000000 become 0xffffffff80000000 and
// not 0x80000000. Other sizes are refused by partial_read_comp_unit_head, so reaching the default
// is an internal error.
CORE_ADDR read_address(oxl_cursor &c, dwarf2_cu *cu) {
  unsigned int size = cu->header.addr_size;
  bool sign = cu->header.signed_addr_p;
  switch (size) {
  case 2:
    return sign ? CORE_ADDR(int16_t(c.u16())) : c.u16();
  case 4:
    return sign ? CORE_ADDR(int32_t(c.u32())) : c.u32();
  case 8:
    return CORE_ADDR(c.u64());
  default:
    internal_error(__FILE__, __LINE__,
                   sign ? _("read_address: bad switch, signed [in module %s]")
                        : _("read_address: bad switch, unsigned [in module %s]"),
                   dwarf2_objfile_name());
  }
}

// ---------------------------------------------------------------- unit headers

void read_comp_unit_head(comp_unit_head *cu_header, oxl_cursor &c, oxl *abfd) {
  // Decodes the header fields and judges none of them. Damage shows in c.ok() or in odd values,
  // and partial_read_comp_unit_head is the variant that checks. The offset field of the header is
  // not set here.
  unsigned int bytes_read;
  cu_header->length = read_initial_length(c, &bytes_read);
  cu_header->initial_length_size = bytes_read;
  // Both long encodings, with 8 and with 12 bytes of length, mean 64-bit offsets inside the unit.
  cu_header->offset_size = bytes_read == 4 ? 4 : 8;
  cu_header->version = c.u16();
  uint64_t abbrev_offset = read_offset_1(c, cu_header->offset_size);
  // Held at the maximum instead of being cut to 32 bits. 0x100000010 would otherwise turn into
  // 0x10 and look like a good offset, while 0xffffffff fails the comparison with the size of
  // .debug_abbrev.
  cu_header->abbrev_offset = abbrev_offset > 0xffffffffu ? 0xffffffffu : unsigned(abbrev_offset);
  cu_header->addr_size = c.u8();
  int signed_addr = abfd != nullptr ? oxl_get_sign_extend_vma(abfd) : 0;
  if (signed_addr < 0)
    internal_error(__FILE__, __LINE__, _("read_comp_unit_head: dwarf from non elf file"));
  cu_header->signed_addr_p = signed_addr;
}

// Shared by the header check and dwarf2_refuse_unit, so that a unit refused by the one is also an
// error to the other.
static bool unit_version_is_read(unsigned version) { return version >= 2 && version <= 4; }

// Reads a header and throws an error on the first thing wrong. The order matters: after a short
// read the fields mean nothing, so c.ok() is tested before any of them, and the version comes
// before the fields whose layout depends on it.
void partial_read_comp_unit_head(comp_unit_head *header, oxl_cursor &c, const dwarf2_section_info *section,
                                 oxl *abfd) {
  size_t start = c.pos();
  read_comp_unit_head(header, c, abfd);
  const char *name = dwarf2_objfile_name();
  if (!c.ok())
    error(_("Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0) [in module %s]"),
          (unsigned long)header->length, (unsigned long)start, name);
  if (!unit_version_is_read(header->version))
    error(_("Dwarf Error: wrong version in compilation unit header (is %d, should be 2, 3, or 4) [in "
            "module %s]"),
          header->version, name);
  if (header->abbrev_offset >= dwarf2_per_objfile->abbrev.size)
    error(_("Dwarf Error: bad offset (0x%lx) in compilation unit header (offset 0x%lx + 6) [in module %s]"),
          (unsigned long)header->abbrev_offset, (unsigned long)start, name);
  // The length alone is compared first. A 64-bit length such as 0xfffffffffffffff0 would wrap
  // round in the sum that follows and come out small enough to pass.
  if (header->length > section->size || start + header->length + header->initial_length_size > section->size)
    error(_("Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0) [in module %s]"),
          (unsigned long)header->length, (unsigned long)start, name);
  // read_address treats other sizes as an internal error, so they are stopped here as damage. The
  // reported position is that of the size byte: in a 32-bit unit 4 + 2 + 4, ten bytes into the
  // header.
  if (header->addr_size != 2 && header->addr_size != 4 && header->addr_size != 8)
    error(_("Dwarf Error: bad address size (%d) in compilation unit header (offset 0x%lx + %u) [in module "
            "%s]"),
          header->addr_size, (unsigned long)start, header->initial_length_size + 2 + header->offset_size, name);
}

// Marks a unit of an unread version as refused and returns true, so that the caller can pass over
// it. Only the first such unit of an object file is reported; the others set their flag silently.
bool dwarf2_refuse_unit(dwarf2_per_cu_data *per_cu, const dwarf2_section_info *section, size_t offset) {
  objfile *objfile = per_cu->objfile;
  oxl_cursor c(section->buffer, section->buffer != nullptr ? section->size : 0, abfd_big_endian(objfile->obfd));
  c.seek(offset);
  unsigned int bytes_read;
  read_initial_length(c, &bytes_read);
  unsigned version = c.u16();
  // A header too short to name its version is the header check's to report.
  if (!c.ok() || unit_version_is_read(version))
    return false;
  per_cu->refused = 1;
  if (!dwarf2_per_objfile->refusal_reported) {
    dwarf2_per_objfile->refusal_reported = true;
    // The header check is run again from the start of the unit just to form its usual message. The
    // error it throws is caught and printed, so reading of the other units can go on.
    c.seek(offset);
    comp_unit_head header;
    kvt_exception e = kvt_catch(nullptr, mask_error,
                                [&] { partial_read_comp_unit_head(&header, c, section, objfile->obfd); });
    exception_print(kvt_stderr, e);
  }
  return true;
}

// ---------------------------------------------------------------- unit records

void *cu_pool_alloc(dwarf2_cu *cu, size_t size) {
  // Memory from the unit's pool, cleared, because DIE and block records rely on null links and
  // zero fields. It is never freed piece by piece: it goes with the pool in free_one_comp_unit.
  void *p = objalloc_alloc(cu->comp_unit_obstack, size);
  if (p == nullptr)
    xmalloc_failed(size);
  memset(p, 0, size);
  return p;
}

// Resets all fields before creating the pool, so it is for a unit that owns nothing yet; pointers
// held before the call would be lost. The DIE hash and the abbreviation table are not made here.
void init_one_comp_unit(dwarf2_cu *cu, objfile *objfile) {
  *cu = dwarf2_cu{};
  cu->objfile = objfile;
  cu->comp_unit_obstack = objalloc_create();
  if (cu->comp_unit_obstack == nullptr)
    xmalloc_failed(sizeof(dwarf2_cu));
}

// The unit comes from new, which is what the delete at the end of free_one_comp_unit expects.
dwarf2_cu *alloc_comp_unit(objfile *objfile) {
  dwarf2_cu *cu = new dwarf2_cu;
  init_one_comp_unit(cu, objfile);
  return cu;
}

void init_cu_die_reader(die_reader_specs *reader, dwarf2_cu *cu) {
  reader->abfd = cu->objfile->obfd;
  reader->cu = cu;
  if (cu->per_cu != nullptr && cu->per_cu->from_debug_types) {
    kvt_assert(dwarf2_per_objfile->types.readin);
    reader->buffer = dwarf2_per_objfile->types.buffer;
    reader->size = dwarf2_per_objfile->types.size;
  } else {
    kvt_assert(dwarf2_per_objfile->info.readin);
    reader->buffer = dwarf2_per_objfile->info.buffer;
    reader->size = dwarf2_per_objfile->info.size;
  }
}

// The cursor starts at the section's first byte and ends where the unit ends, so positions are
// section offsets and a damaged DIE cannot run on into the next unit. A unit at 0x100 with length
// 0x50 and a 4-byte length field ends at 0x154, or at the end of the section if that is sooner.
oxl_cursor unit_cursor(const die_reader_specs *reader, size_t pos) {
  const comp_unit_head &h = reader->cu->header;
  size_t end = size_t(h.offset) + size_t(h.length) + h.initial_length_size;
  if (end > reader->size)
    end = reader->size;
  oxl_cursor c(reader->buffer, end, abfd_big_endian(reader->abfd));
  c.seek(pos);
  return c;
}

// Keeps the raw code and also folds it into the smaller set the reader works with, so C89, C99 and
// C become one language. Unknown codes, and the 0 passed when a unit names no language, become
// minimal.
void set_cu_language(unsigned int lang, dwarf2_cu *cu) {
  cu->language = lang;
  switch (lang) {
  // Producers of DWARF 4 also give the later standards' codes: C11 (0x1d),
  // C++03 (0x19), C++11 (0x1a), C++14 (0x21).
  case DW_LANG_C89: case DW_LANG_C99: case DW_LANG_C: case 0x1d: cu->lang = unit_lang_c; break;
  case DW_LANG_C_plus_plus: case 0x19: case 0x1a: case 0x21: cu->lang = unit_lang_cplus; break;
  case DW_LANG_Fortran77: case DW_LANG_Fortran90: case DW_LANG_Fortran95: cu->lang = unit_lang_fortran; break;
  case DW_LANG_Mips_Assembler: cu->lang = unit_lang_asm; break;
  case DW_LANG_Java: cu->lang = unit_lang_java; break;
  case DW_LANG_Ada83: case DW_LANG_Ada95: cu->lang = unit_lang_ada; break;
  case DW_LANG_Modula2: cu->lang = unit_lang_m2; break;
  case DW_LANG_Pascal83: cu->lang = unit_lang_pascal; break;
  case DW_LANG_ObjC: cu->lang = unit_lang_objc; break;
  case DW_LANG_D: cu->lang = unit_lang_d; break;
  default: cu->lang = unit_lang_minimal; break;
  }
}

// Maps the reader's own language values to the debugger's. There is no default label, so a
// compiler that checks switches over enums can point out a value added without a mapping.
enum language dwarf2_cu_language(const dwarf2_cu *cu) {
  switch (cu->lang) {
  case unit_lang_c: return language_c;
  case unit_lang_cplus: return language_cplus;
  case unit_lang_ada: return language_ada;
  case unit_lang_fortran: return language_fortran;
  case unit_lang_pascal: return language_pascal;
  case unit_lang_m2: return language_m2;
  case unit_lang_java: return language_java;
  case unit_lang_objc: return language_objc;
  case unit_lang_d: return language_d;
  case unit_lang_asm: return language_asm;
  case unit_lang_opencl: return language_opencl;
  case unit_lang_minimal: break;
  }
  return language_minimal;
}

// The language steers how the unit's DIEs are read, so it is settled from the unit DIE; without
// the attribute the unit counts as minimal.
void prepare_one_comp_unit(dwarf2_cu *cu, die_info *comp_unit_die) {
  attribute *attr = dwarf2_attr(comp_unit_die, DW_AT_language, cu);
  if (attr != nullptr)
    set_cu_language(unsigned(attr->u.unsnd), cu);
  else
    set_cu_language(0, cu);
}

// ---------------------------------------------------------------- abbreviations

static void abbrev_damage(unsigned int offset) {
  dwarf2_error(_("abbreviation table at 0x%x runs off the end of .debug_abbrev"), offset);
}

// Abbreviation numbers up to this are looked up by index.
static constexpr unsigned max_indexed_abbrev = 1024;

// Builds the unit's table from header.abbrev_offset, so the header must have been read. All
// entries go into hash chains, and small numbers into an array as well. Everything lies in a pool
// of its own. If damage throws half way, that pool already hangs on the unit and is released with
// it.
void dwarf2_read_abbrevs(oxl *abfd, dwarf2_cu *cu) {
  // The index size has to be 0 while the table is being read: the lookup inside the loop then
  // skips the unfinished index and searches the hash chains.
  cu->abbrevs_by_number = nullptr;
  cu->abbrevs_by_number_size = 0;
  cu->abbrev_obstack = objalloc_create();
  if (cu->abbrev_obstack == nullptr)
    xmalloc_failed(ABBREV_HASH_SIZE);
  size_t table_size = sizeof(abbrev_info *) * ABBREV_HASH_SIZE;
  cu->dwarf2_abbrevs = static_cast<abbrev_info **>(objalloc_alloc(cu->abbrev_obstack, table_size));
  if (cu->dwarf2_abbrevs == nullptr)
    xmalloc_failed(table_size);
  memset(cu->dwarf2_abbrevs, 0, table_size);
  dwarf2_read_section(dwarf2_per_objfile->objfile, &dwarf2_per_objfile->abbrev);
  const dwarf2_section_info &sec = dwarf2_per_objfile->abbrev;
  oxl_cursor c(sec.buffer, sec.buffer != nullptr ? sec.size : 0, abfd_big_endian(abfd));
  c.seek(cu->header.abbrev_offset);
  std::vector<attr_abbrev> attrs;
  uint64_t number = c.uleb();
  while (number != 0) {
    if (!c.ok())
      abbrev_damage(cu->header.abbrev_offset);
    if (number > 0xffffffffu)
      dwarf2_error(_("abbreviation number %s out of range"), pulongest(number));
    abbrev_info *cur = static_cast<abbrev_info *>(objalloc_alloc(cu->abbrev_obstack, sizeof(abbrev_info)));
    if (cur == nullptr)
      xmalloc_failed(sizeof(abbrev_info));
    memset(cur, 0, sizeof *cur);
    cur->number = unsigned(number);
    uint64_t tag = c.uleb();
    if (tag > 0xffff)
      dwarf2_error(_("bad tag 0x%s in abbreviation %u"), phex_nz(tag, 8), cur->number);
    cur->tag = unsigned(tag);
    cur->has_children = c.u8();
    if (cur->tag == DW_TAG_namespace)
      cu->has_namespace_info = 1;
    attrs.clear();
    for (;;) {
      uint64_t name = c.uleb();
      uint64_t form = c.uleb();
      if (!c.ok())
        abbrev_damage(cu->header.abbrev_offset);
      // The pair that ends the list is read in full before the test, so the cursor is already past
      // its form when the loop ends.
      if (name == 0)
        break;
      if (name > 0xffff || form > 0xffff)
        dwarf2_error(_("bad attribute (0x%s, form 0x%s) in abbreviation %u"), phex_nz(name, 8), phex_nz(form, 8),
                     cur->number);
      // The real form of DW_FORM_indirect is known only when a DIE is read and may be
      // DW_FORM_ref_addr, so either one sets the flag.
      if (form == DW_FORM_ref_addr || form == DW_FORM_indirect)
        cu->has_form_ref_addr = 1;
      attrs.push_back({uint16_t(name), uint16_t(form)});
      // num_attrs has 16 bits; without this limit the count stored below would wrap and disagree
      // with the array.
      if (attrs.size() > 0xffff)
        dwarf2_error(_("too many attributes in abbreviation %u"), cur->number);
    }
    cur->num_attrs = uint16_t(attrs.size());
    size_t bytes = sizeof(attr_abbrev) * (attrs.empty() ? 1 : attrs.size());
    cur->attrs = static_cast<attr_abbrev *>(objalloc_alloc(cu->abbrev_obstack, bytes));
    if (cur->attrs == nullptr)
      xmalloc_failed(bytes);
    if (!attrs.empty())
      memcpy(cur->attrs, attrs.data(), sizeof(attr_abbrev) * attrs.size());
    unsigned hash = cur->number % ABBREV_HASH_SIZE;
    // Pushed at the head of its chain. Numbers in the table are unique, because the loop ends at
    // the first number it has already seen.
    cur->next = cu->dwarf2_abbrevs[hash];
    cu->dwarf2_abbrevs[hash] = cur;
    // Some producers do not end a table: the next table's first number,
    // already seen here, ends this one too.
    if (c.at_end())
      break;
    number = c.uleb();
    // A table cut off between two entries is accepted with what was read so far; one cut off
    // inside an entry is an error, raised above.
    if (!c.ok())
      break;
    if (number <= 0xffffffffu && dwarf2_lookup_abbrev(unsigned(number), cu) != nullptr)
      break;
  }
  // Producers number abbreviations from 1 up: small numbers are looked up
  // by index, without the hash chains.
  unsigned top = 0;
  // Finds the largest number worth indexing. With abbreviations 1 to 40 and 5000, top is 40: the
  // array gets 41 slots and 5000 stays reachable through its chain alone.
  for (unsigned h = 0; h < ABBREV_HASH_SIZE; h++)
    for (abbrev_info *a = cu->dwarf2_abbrevs[h]; a != nullptr; a = a->next)
      if (a->number <= max_indexed_abbrev)
        top = std::max(top, a->number);
  size_t bytes = sizeof(abbrev_info *) * (top + 1);
  auto **by_number = static_cast<abbrev_info **>(objalloc_alloc(cu->abbrev_obstack, bytes));
  if (by_number == nullptr)
    xmalloc_failed(bytes);
  // Slots of unused numbers stay null, slot 0 among them, as number 0 ends a table and never
  // enters it.
  memset(by_number, 0, bytes);
  for (unsigned h = 0; h < ABBREV_HASH_SIZE; h++)
    for (abbrev_info *a = cu->dwarf2_abbrevs[h]; a != nullptr; a = a->next)
      if (a->number <= top && by_number[a->number] == nullptr)
        by_number[a->number] = a;
  cu->abbrevs_by_number = by_number;
  cu->abbrevs_by_number_size = top + 1;
}

// Returns null for an unknown number. Below the index size a null slot is a final answer, since
// each number up to the largest indexed one has its slot; larger numbers are searched in the hash
// chain.
abbrev_info *dwarf2_lookup_abbrev(unsigned int number, dwarf2_cu *cu) {
  if (cu->dwarf2_abbrevs == nullptr)
    return nullptr;
  if (number < cu->abbrevs_by_number_size)
    return cu->abbrevs_by_number[number];
  for (abbrev_info *a = cu->dwarf2_abbrevs[number % ABBREV_HASH_SIZE]; a != nullptr; a = a->next)
    if (a->number == number)
      return a;
  return nullptr;
}

// Takes a void pointer so that it can serve as a cleanup. The pointers are cleared afterwards,
// which makes a second call harmless and keeps free_one_comp_unit from freeing the pool again.
void dwarf2_free_abbrev_table(void *ptr_to_cu) {
  dwarf2_cu *cu = static_cast<dwarf2_cu *>(ptr_to_cu);
  if (cu->abbrev_obstack != nullptr)
    objalloc_free(cu->abbrev_obstack);
  cu->abbrev_obstack = nullptr;
  cu->dwarf2_abbrevs = nullptr;
  cu->abbrevs_by_number = nullptr;
  cu->abbrevs_by_number_size = 0;
}

static void die_damage(size_t offset) {
  dwarf2_error(_("DIE at 0x%lx runs off the end of its unit"), (unsigned long)offset);
}

// Despite its name it moves the cursor past the number. Null means the zero that ends a list of
// siblings. An unknown number is an error and cannot be stepped over, because without its
// abbreviation the size of the DIE is unknown.
abbrev_info *peek_die_abbrev(oxl_cursor &c, dwarf2_cu *cu) {
  size_t at = c.pos();
  // Most numbers take one byte and name an abbreviation of the table by
  // number.
  if (c.ok() && at < c.size()) {
    unsigned number = c.data()[at];
    abbrev_info *a = number < cu->abbrevs_by_number_size ? cu->abbrevs_by_number[number] : nullptr;
    // A byte of 0x80 or more is just the start of a longer number and must not be looked up as it
    // stands: 0x85 0x01 is 133, not abbreviation 0x85 by itself. Those bytes, and numbers missing
    // from the index, take the full path below.
    if (number == 0 || (number < 0x80 && a != nullptr)) {
      c.seek(at + 1);
      return number == 0 ? nullptr : a;
    }
  }
  uint64_t number = c.uleb();
  if (!c.ok())
    die_damage(at);
  if (number == 0)
    return nullptr;
  abbrev_info *abbrev = number <= 0xffffffffu ? dwarf2_lookup_abbrev(unsigned(number), cu) : nullptr;
  if (abbrev == nullptr)
    error(_("Dwarf Error: Could not find abbrev number %d [in module %s]"), int(number), dwarf2_objfile_name());
  return abbrev;
}

// ---------------------------------------------------------------- attributes

dwarf_block *dwarf_alloc_block(dwarf2_cu *cu) {
  return static_cast<dwarf_block *>(cu_pool_alloc(cu, sizeof(dwarf_block)));
}

// The block points into the section buffer and is not copied. Running out of bytes is not reported
// here: the cursor fails, and the reader of the DIE checks it after the last attribute.
static void read_block(oxl_cursor &c, attribute *attr, uint64_t size, dwarf2_cu *cu) {
  dwarf_block *blk = dwarf_alloc_block(cu);
  // An oversized length is replaced by one byte more than is left, so the cursor fails for certain
  // and a 64-bit length is never narrowed to a size_t that happens to fit.
  std::span<const uint8_t> b = c.bytes(size > c.remaining() ? c.remaining() + 1 : size_t(size));
  blk->size = b.size();
  blk->data = b.data();
  attr->u.blk = blk;
}

// Turns a reference relative to the unit into a section offset: 0x2d in a unit at 0x100 gives
// 0x12d. The value is tested by itself as well, because a huge one can wrap round in the addition
// and give a small sum.
unsigned int ref_offset(uint64_t value, dwarf2_cu *cu) {
  uint64_t off = value + cu->header.offset;
  if (value > 0xffffffffu || off > 0xffffffffu)
    dwarf2_error(_("DIE reference 0x%s out of range"), phex_nz(value, 8));
  return unsigned(off);
}

const char *read_strp_string(oxl_cursor &c, dwarf2_cu *cu) {
  return strp_string_at(read_offset_1(c, cu->header.offset_size), cu);
}

// Returns a pointer into the section buffer, not a copy, and null for an empty string, the same as
// DW_FORM_string does below. The section is read on first use.
const char *strp_string_at(uint64_t off, dwarf2_cu *) {
  dwarf2_read_section(dwarf2_per_objfile->objfile, &dwarf2_per_objfile->str);
  const dwarf2_section_info &str = dwarf2_per_objfile->str;
  if (str.buffer == nullptr)
    error(_("DW_FORM_strp used without .debug_str section [in module %s]"), dwarf2_objfile_name());
  // A section that ends in a NUL ends every string that starts in it.
  if (off >= str.size || (str.buffer[str.size - 1] != 0 && memchr(str.buffer + off, 0, str.size - size_t(off)) == nullptr))
    error(_("DW_FORM_strp pointing outside of .debug_str section [in module %s]"), dwarf2_objfile_name());
  const char *s = reinterpret_cast<const char *>(str.buffer + off);
  return *s != '\0' ? s : nullptr;
}

// Stores the value along with the form it was really read in. Short reads are left to the cursor,
// and callers test c.ok() once they are done. Forms that refer to DIEs are stored as section
// offsets, so later code need not know the unit they came from.
static void read_attribute_value(attribute *attr, unsigned int form, oxl_cursor &c, dwarf2_cu *cu, int depth) {
  attr->form = form;
  attr->u.unsnd = 0;
  switch (form) {
  case DW_FORM_ref_addr:
    // DWARF 2 gave this form the size of an address; later versions use the size of an offset. The
    // value already counts from the start of the section, so ref_offset is not applied.
    if (cu->header.version == 2)
      attr->u.unsnd = c.address(cu->header.addr_size);
    else
      attr->u.unsnd = read_offset_1(c, cu->header.offset_size);
    if (attr->u.unsnd > 0xffffffffu)
      dwarf2_error(_("DIE reference 0x%s out of range"), phex_nz(attr->u.unsnd, 8));
    break;
  case DW_FORM_addr:
    attr->u.addr = read_address(c, cu);
    break;
  case DW_FORM_block2:
    read_block(c, attr, c.u16(), cu);
    break;
  case DW_FORM_block4:
    read_block(c, attr, c.u32(), cu);
    break;
  case DW_FORM_data2:
    attr->u.unsnd = c.u16();
    break;
  case DW_FORM_data4:
    attr->u.unsnd = c.u32();
    break;
  case DW_FORM_data8:
    attr->u.unsnd = c.u64();
    break;
  case DW_FORM_sec_offset:
    attr->u.unsnd = read_offset_1(c, cu->header.offset_size);
    break;
  case DW_FORM_string: {
    const char *s = c.c_str();
    attr->u.str = s != nullptr && *s != '\0' ? s : nullptr;
    attr->string_is_canonical = 0;
    break;
  }
  case DW_FORM_strp:
    attr->u.str = read_strp_string(c, cu);
    attr->string_is_canonical = 0;
    break;
  case DW_FORM_exprloc:
  case DW_FORM_block:
    read_block(c, attr, c.uleb(), cu);
    break;
  case DW_FORM_block1:
    read_block(c, attr, c.u8(), cu);
    break;
  case DW_FORM_data1:
  case DW_FORM_flag:
    attr->u.unsnd = c.u8();
    break;
  case DW_FORM_flag_present:
    attr->u.unsnd = 1;
    break;
  case DW_FORM_sdata:
    attr->u.snd = c.sleb();
    break;
  case DW_FORM_udata:
    attr->u.unsnd = c.uleb();
    break;
  case DW_FORM_ref1:
    attr->u.unsnd = ref_offset(c.u8(), cu);
    break;
  case DW_FORM_ref2:
    attr->u.unsnd = ref_offset(c.u16(), cu);
    break;
  case DW_FORM_ref4:
    attr->u.unsnd = ref_offset(c.u32(), cu);
    break;
  case DW_FORM_ref8:
    attr->u.unsnd = ref_offset(c.u64(), cu);
    break;
  case DW_FORM_ref_udata:
    attr->u.unsnd = ref_offset(c.uleb(), cu);
    break;
  // The value becomes a pointer to the type unit's record. It is null both when there is no table,
  // which draws a complaint, and when the signature is unknown, so users of the attribute have to
  // allow for null.
  case DW_FORM_sig8: {
    uint64_t sig = c.u64();
    if (dwarf2_per_objfile->signatured_types == nullptr) {
      complaint(&symfile_complaints, _("missing `.debug_types' section for DW_FORM_sig8 die"));
      attr->u.signatured_type = nullptr;
    } else
      attr->u.signatured_type = lookup_signatured_type(sig);
    break;
  }
  case DW_FORM_indirect: {
    uint64_t actual = c.uleb();
    if (depth >= max_indirect_forms)
      dwarf2_error(_("DW_FORM_indirect nested too deeply"));
    // The recursion overwrites attr->form, so an attribute that was read never shows
    // DW_FORM_indirect. A form number too large is replaced by 0x7fff, which ends in the error
    // below; cut to 32 bits, 0x100000008 would pass for form 8.
    read_attribute_value(attr, actual > 0x7fff ? 0x7fff : unsigned(actual), c, cu, depth + 1);
    return;
  }
  // An unknown form has an unknown size, so nothing after it in the DIE could be found; the unit
  // is given up.
  default:
    error(_("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]"), dwarf_form_name(form),
          dwarf2_objfile_name());
  }
}

void read_attribute(attribute *attr, const attr_abbrev *abbrev, oxl_cursor &c, dwarf2_cu *cu) {
  attr->name = abbrev->name;
  attr->string_is_canonical = 0;
  read_attribute_value(attr, abbrev->form, c, cu, 0);
  // A four-byte value cannot exceed 0xffffffff, so this catches just that one size, which is taken
  // as zero with a complaint.
  if (attr->name == DW_AT_byte_size && attr->form == DW_FORM_data4 && attr->u.unsnd >= 0xffffffff) {
    complaint(&symfile_complaints, _("Suspicious DW_AT_byte_size value treated as zero instead of %s"),
              hex_string(LONGEST(attr->u.unsnd)));
    attr->u.unsnd = 0;
  }
}

// DW_FORM_sig8 is not counted: its value is a pointer to a record, whereas the forms listed here
// hold a section offset in u.unsnd.
int is_ref_attr(const attribute *attr) {
  switch (attr->form) {
  case DW_FORM_ref_addr: case DW_FORM_ref1: case DW_FORM_ref2: case DW_FORM_ref4: case DW_FORM_ref8:
  case DW_FORM_ref_udata:
    return 1;
  default:
    return 0;
  }
}

// Takes a null attribute and answers 0, unlike the tests around it, which read the form at once.
int attr_form_is_block(const attribute *attr) {
  return attr != nullptr && (attr->form == DW_FORM_block1 || attr->form == DW_FORM_block2 ||
                             attr->form == DW_FORM_block4 || attr->form == DW_FORM_block ||
                             attr->form == DW_FORM_exprloc);
}

// Before DWARF 4 brought DW_FORM_sec_offset, offsets into other sections were written as data4 or
// data8. Those two therefore pass both this test and attr_form_is_constant, and the caller has to
// settle which meaning applies to its attribute.
int attr_form_is_section_offset(const attribute *attr) {
  return attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8 || attr->form == DW_FORM_sec_offset;
}

int attr_form_is_constant(const attribute *attr) {
  switch (attr->form) {
  case DW_FORM_sdata: case DW_FORM_udata: case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4:
  case DW_FORM_data8:
    return 1;
  default:
    return 0;
  }
}

// The 0 returned after the complaint lies inside the first unit's header, so it is not the offset
// of a DIE.
unsigned int dwarf2_get_ref_die_offset(const attribute *attr) {
  if (is_ref_attr(attr))
    return unsigned(attr->u.unsnd);
  complaint(&symfile_complaints, _("unsupported die ref attribute form: '%s'"), dwarf_form_name(attr->form));
  return 0;
}

void dwarf2_invalid_attrib_class_complaint(const char *arg1, const char *arg2) {
  complaint(&symfile_complaints, _("invalid attribute class or form for '%s' in '%s'"), arg1, arg2);
}

attribute *dwarf2_attr_no_follow(die_info *die, unsigned int name, dwarf2_cu *) {
  for (unsigned i = 0; i < die->num_attrs; ++i)
    if (die->attrs[i].name == name)
      return &die->attrs[i];
  return nullptr;
}

// Looks in the DIE itself, then in the DIE that its specification or abstract origin refers to,
// and so on. The chain may lead into another unit: follow_die_ref updates the local CU, but the
// caller's stays as it was. The hop limit ends chains that lead back to themselves.
attribute *dwarf2_attr(die_info *die, unsigned int name, dwarf2_cu *cu) {
  for (int hops = 0;; hops++) {
    attribute *spec = nullptr;
    for (unsigned i = 0; i < die->num_attrs; ++i) {
      if (die->attrs[i].name == name)
        return &die->attrs[i];
      // The reference is only remembered here. The scan goes on to the end, so an attribute of the
      // DIE itself wins even if it comes after the reference.
      if (die->attrs[i].name == DW_AT_specification || die->attrs[i].name == DW_AT_abstract_origin)
        spec = &die->attrs[i];
    }
    if (spec == nullptr)
      return nullptr;
    if (hops >= max_reference_chain) {
      complaint(&symfile_complaints, _("reference chain from DIE at 0x%x is too long"), die->offset);
      return nullptr;
    }
    die = follow_die_ref(die, spec, &cu);
  }
}

// ---------------------------------------------------------------- skipping DIEs

// The size of FORM in this unit when it has one, 0 when it has none, -1
// when the DIE holds it, -2 when DIEs of the form are not skipped in steps.
int fixed_form_size(unsigned form, const dwarf2_cu *cu) {
  switch (form) {
  case DW_FORM_addr: return cu->header.addr_size;
  case DW_FORM_ref_addr: return cu->header.version == 2 ? cu->header.addr_size : cu->header.offset_size;
  case DW_FORM_data1: case DW_FORM_ref1: case DW_FORM_flag: return 1;
  case DW_FORM_flag_present: return 0;
  case DW_FORM_data2: case DW_FORM_ref2: return 2;
  case DW_FORM_data4: case DW_FORM_ref4: return 4;
  case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_sig8: return 8;
  case DW_FORM_sec_offset: case DW_FORM_strp: return cu->header.offset_size;
  case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block: case DW_FORM_exprloc:
  case DW_FORM_string: case DW_FORM_sdata: case DW_FORM_udata: case DW_FORM_ref_udata:
    return -1;
  // DW_FORM_indirect lands here because its real form can differ from one DIE to the next. So do
  // unknown forms, which are reported when a DIE that uses them is skipped.
  default:
    return -2;
  }
}

// Steps over an attribute of FORM whose size is in the DIE (fixed_form_size
// gives -1).
void skip_sized_form(oxl_cursor &c, unsigned form) {
  switch (form) {
  case DW_FORM_block2: c.skip(c.u16()); break;
  case DW_FORM_block4: c.skip(c.u32()); break;
  case DW_FORM_string: c.cstr(); break;
  case DW_FORM_exprloc:
  case DW_FORM_block: {
    uint64_t n = c.uleb();
    // Compared before the conversion, so that a length wider than size_t cannot be cut down to one
    // that fits.
    if (n > c.remaining())
      c.fail();
    else
      c.skip(size_t(n));
    break;
  }
  case DW_FORM_block1: c.skip(c.u8()); break;
  // Right for signed numbers too: both kinds of LEB128 mark the last byte in the same way, and the
  // value is not needed.
  default: c.uleb(); break;
  }
}

// Most DIEs skipped are of a few abbreviations: each gets its sizes summed
// once, so that a skip reads only the attributes whose size is in the DIE.
void plan_abbrev_skip(abbrev_info *abbrev, dwarf2_cu *cu) {
  // Set first, so that each early return leaves the abbreviation on the slow path. A sibling
  // attribute rules out a plan because following it passes over the children as well, which a plan
  // cannot express. The sizes depend on this unit's header, so a plan belongs to the unit's own
  // table.
  abbrev->skip_state = abbrev_info::skip_general;
  unsigned nsteps = 0;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    int size = fixed_form_size(abbrev->attrs[i].form, cu);
    if (size == -2 || abbrev->attrs[i].name == DW_AT_sibling)
      return;
    nsteps += size == -1;
  }
  auto *steps = static_cast<abbrev_skip_step *>(
      objalloc_alloc(cu->abbrev_obstack, sizeof(abbrev_skip_step) * (nsteps ? nsteps : 1)));
  if (steps == nullptr)
    xmalloc_failed(sizeof(abbrev_skip_step) * (nsteps ? nsteps : 1));
  unsigned n = 0;
  // Each step covers the fixed bytes before one attribute that carries its own size, and the tail
  // covers the fixed bytes after the last. In a 32-bit unit, strp, data1, udata, ref4 give one
  // step with fixed 5 (4 + 1) and form udata, then a tail of 4.
  unsigned tail = plan_attribute_runs(
      abbrev, [&](unsigned i) { return fixed_form_size(abbrev->attrs[i].form, cu); },
      [&](unsigned fixed, unsigned i) {
        abbrev_skip_step &step = steps[n++];
        step.fixed = fixed;
        step.form = abbrev->attrs[i].form;
        switch (step.form) {
        case DW_FORM_udata: case DW_FORM_sdata: case DW_FORM_ref_udata: step.kind = abbrev_skip_step::by_number; break;
        case DW_FORM_exprloc: case DW_FORM_block: step.kind = abbrev_skip_step::by_length; break;
        case DW_FORM_block1: step.kind = abbrev_skip_step::by_byte_length; break;
        case DW_FORM_string: step.kind = abbrev_skip_step::by_string; break;
        default: step.kind = abbrev_skip_step::by_cursor; break;
        }
      });
  abbrev->skip_steps = steps;
  abbrev->skip_nsteps = uint16_t(nsteps);
  abbrev->skip_tail = tail;
  // Marked as planned only after steps, count and tail are in place, as the skipping loops use
  // them on the strength of this state.
  abbrev->skip_state = abbrev_info::skip_planned;
}

// Skips the attributes of a DIE whose abbreviation was read; true when a
// sibling attribute moved the cursor past the DIE's children too.
static bool skip_die_attributes(oxl_cursor &c, abbrev_info *abbrev, dwarf2_cu *cu) {
  // The abbreviation number has been read already, so this is the first attribute's position,
  // slightly past the DIE's own offset.
  size_t die_start = c.pos();
  if (abbrev->skip_state == abbrev_info::skip_unplanned)
    plan_abbrev_skip(abbrev, cu);
  if (abbrev->skip_state == abbrev_info::skip_planned) {
    for (unsigned i = 0; i < abbrev->skip_nsteps; i++) {
      const abbrev_skip_step &step = abbrev->skip_steps[i];
      c.skip(step.fixed);
      skip_sized_form(c, step.form);
    }
    c.skip(abbrev->skip_tail);
    // One test at the end is enough, because a cursor that has failed stays failed through the
    // skips after it.
    if (!c.ok())
      die_damage(die_start);
    return false;
  }
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    unsigned form = abbrev->attrs[i].form;
    if (abbrev->attrs[i].name == DW_AT_sibling) {
      attribute attr;
      read_attribute(&attr, &abbrev->attrs[i], c, cu);
      if (attr.form == DW_FORM_ref_addr)
        complaint(&symfile_complaints, _("ignoring absolute DW_AT_sibling"));
      else if (is_ref_attr(&attr) && attr.u.unsnd > die_start) {
        // Only a target further on is followed; one that pointed back would make the walk repeat
        // for ever. The attributes after this one are not read, since the jump has passed them,
        // and the children too. A target outside the unit fails the cursor.
        c.seek(size_t(attr.u.unsnd));
        if (!c.ok())
          die_damage(die_start);
        return true;
      }
      // A sibling that cannot be used has still been read, so the cursor stands at the next
      // attribute and the skip goes on as usual.
      continue;
    }
    for (int depth = 0;; depth++) {
      switch (form) {
      case DW_FORM_addr: c.skip(cu->header.addr_size); break;
      case DW_FORM_ref_addr:
        c.skip(cu->header.version == 2 ? cu->header.addr_size : cu->header.offset_size);
        break;
      case DW_FORM_data1: case DW_FORM_ref1: case DW_FORM_flag: c.skip(1); break;
      case DW_FORM_flag_present: break;
      case DW_FORM_data2: case DW_FORM_ref2: c.skip(2); break;
      case DW_FORM_data4: case DW_FORM_ref4: c.skip(4); break;
      case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_sig8: c.skip(8); break;
      case DW_FORM_sec_offset: case DW_FORM_strp: c.skip(cu->header.offset_size); break;
      case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block: case DW_FORM_exprloc:
      case DW_FORM_string: case DW_FORM_sdata: case DW_FORM_udata: case DW_FORM_ref_udata:
        skip_sized_form(c, form);
        break;
      case DW_FORM_indirect: {
        uint64_t actual = c.uleb();
        if (depth >= max_indirect_forms)
          dwarf2_error(_("DW_FORM_indirect nested too deeply"));
        form = actual > 0x7fff ? 0x7fff : unsigned(actual);
        // Goes round the depth loop again with the real form. The other forms reach the break
        // after the switch and leave the loop.
        continue;
      }
      default:
        error(_("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]"), dwarf_form_name(form),
              dwarf2_objfile_name());
      }
      break;
    }
  }
  if (!c.ok())
    die_damage(die_start);
  return false;
}

// Starts just after the attributes of a DIE that has children and ends just after the zero that
// closes them. Depth counts the open lists: for A with child B, followed by C, it goes 1, 2 at A,
// 1 at the zero after B, and 0 at the zero after C.
void skip_children(oxl_cursor &c, dwarf2_cu *cu) {
  // Iterative, so that deep nesting costs no stack.
  size_t depth = 1;
  const uint8_t *data = c.data();
  size_t end = c.size();
  abbrev_info *const *by_number = cu->abbrevs_by_number;
  size_t numbers = cu->abbrevs_by_number_size;
  while (depth > 0) {
    // Most DIEs skipped have a one-byte number of a planned abbreviation:
    // a run of them is stepped over with the position held here, the
    // cursor set once at the run's end.
    if (c.ok()) {
      size_t pos = c.pos();
      while (pos < end && data[pos] < 0x80) {
        unsigned number = data[pos];
        if (number == 0) {
          pos++;
          if (--depth == 0)
            break;
          continue;
        }
        abbrev_info *a = number < numbers ? by_number[number] : nullptr;
        if (a == nullptr)
          break;
        // Planning happens at the first DIE met of each abbreviation; if the plan is refused, the
        // DIE goes to the general path below.
        if (a->skip_state == abbrev_info::skip_unplanned)
          plan_abbrev_skip(a, cu);
        if (a->skip_state != abbrev_info::skip_planned)
          break;
        // Zero cannot be a position after a DIE, so it serves as "not stepped over". Since pos
        // still stands at the start of that DIE, the general path below reads it again from its
        // number and raises the error if there is one.
        size_t next = skip_planned_die(data, pos + 1, end, a);
        if (next == 0)
          break;
        pos = next;
        depth += a->has_children;
      }
      c.seek(pos);
      if (depth == 0)
        break;
    }
    abbrev_info *abbrev = peek_die_abbrev(c, cu);
    if (abbrev == nullptr) {
      depth--;
      continue;
    }
    if (!skip_die_attributes(c, abbrev, cu) && abbrev->has_children)
      depth++;
  }
}

// The cursor has to be past the abbreviation number, as peek_die_abbrev leaves it. Afterwards it
// stands at the next sibling, or at the zero that ends the list.
void skip_one_die(oxl_cursor &c, abbrev_info *abbrev, dwarf2_cu *cu) {
  if (!skip_die_attributes(c, abbrev, cu) && abbrev->has_children)
    skip_children(c, cu);
}

// ---------------------------------------------------------------- full DIEs

die_info *read_full_die(const die_reader_specs *reader, oxl_cursor &c, int *has_children) {
  // Reads one DIE with its attributes into the unit's pool. Links to parent, child and sibling
  // stay null and the DIE is not entered in the hash; read_die_and_children does both. Null is the
  // zero that ends a list of siblings.
  dwarf2_cu *cu = reader->cu;
  size_t offset = c.pos();
  uint64_t number = c.uleb();
  if (!c.ok())
    die_damage(offset);
  if (number == 0) {
    *has_children = 0;
    return nullptr;
  }
  abbrev_info *abbrev = number <= 0xffffffffu ? dwarf2_lookup_abbrev(unsigned(number), cu) : nullptr;
  if (abbrev == nullptr)
    error(_("Dwarf Error: could not find abbrev number %d [in module %s]"), int(number), dwarf2_objfile_name());
  size_t n = abbrev->num_attrs;
  // die_info already has room for one attribute, so n attributes need n - 1 more: three need two.
  // The test for n > 0 keeps the subtraction from wrapping when there are none.
  size_t bytes = sizeof(die_info) + (n > 0 ? n - 1 : 0) * sizeof(attribute);
  die_info *die = static_cast<die_info *>(cu_pool_alloc(cu, bytes));
  die->offset = unsigned(offset);
  die->tag = abbrev->tag;
  die->abbrev = unsigned(number);
  die->num_attrs = unsigned(n);
  for (size_t i = 0; i < n; ++i)
    read_attribute(&die->attrs[i], &abbrev->attrs[i], c, cu);
  if (!c.ok())
    die_damage(offset);
  *has_children = abbrev->has_children;
  return die;
}

// Reads the DIE at the cursor and everything below it, but not its siblings. The unit's die_hash
// must exist beforehand; each DIE is entered under its section offset so that references can find
// it. Null comes back when the cursor stands at the end of a list.
die_info *read_die_and_children(const die_reader_specs *reader, oxl_cursor &c, die_info *parent) {
  dwarf2_cu *cu = reader->cu;
  int has_children;
  die_info *top = read_full_die(reader, c, &has_children);
  if (top == nullptr)
    return nullptr;
  top->parent = parent;
  (*cu->die_hash)[top->offset] = top;
  if (has_children) {
    // The open DIEs and the last child read of each, without recursion.
    std::vector<std::pair<die_info *, die_info *>> open;
    open.push_back({top, nullptr});
    while (!open.empty()) {
      die_info *die = read_full_die(reader, c, &has_children);
      if (die == nullptr) {
        // A zero closes the innermost open DIE; when the top DIE is closed, the stack is empty and
        // the tree complete.
        open.pop_back();
        continue;
      }
      // These are references into the vector, so both links and the new last child have to be
      // stored before the push_back further down, which may move the elements.
      auto &[owner, last] = open.back();
      die->parent = owner;
      if (last == nullptr)
        owner->child = die;
      else
        last->sibling = die;
      last = die;
      (*cu->die_hash)[die->offset] = die;
      if (has_children) {
        // The limit matters to code that walks the tree recursively, such as dump_die_1; this loop
        // itself uses no stack for nesting.
        if (open.size() >= size_t(max_die_nesting))
          dwarf2_error(_("DIEs nested too deeply at 0x%x"), die->offset);
        open.push_back({die, nullptr});
      }
    }
  }
  if (dwarf2_die_debug) {
    const char *secname = "unknown section";
    if (reader->buffer == dwarf2_per_objfile->info.buffer)
      secname = ".debug_info";
    else if (reader->buffer == dwarf2_per_objfile->types.buffer)
      secname = ".debug_types";
    fprintf_unfiltered(kvt_stdlog, "\nRead die from %s of %s:\n", secname, dwarf2_objfile_name());
    dump_die(top, dwarf2_die_debug);
  }
  return top;
}

// ---------------------------------------------------------------- the unit list

void create_all_comp_units(objfile *objfile) {
  // Builds the list of units by hopping from one length field to the next; versions and other
  // header fields are not looked at. The units come out in rising order of offset, which the
  // binary search in dwarf2_find_containing_comp_unit relies on.
  dwarf2_read_section(objfile, &dwarf2_per_objfile->info);
  const dwarf2_section_info &info = dwarf2_per_objfile->info;
  std::vector<dwarf2_per_cu_data *> units;
  oxl_cursor c(info.buffer, info.buffer != nullptr ? info.size : 0, abfd_big_endian(objfile->obfd));
  while (!c.at_end()) {
    size_t start = c.pos();
    unsigned int bytes_read;
    uint64_t length = read_initial_length(c, &bytes_read);
    dwarf2_per_cu_data *this_cu =
        static_cast<dwarf2_per_cu_data *>(objfile_pool_alloc(objfile, sizeof(dwarf2_per_cu_data)));
    memset(this_cu, 0, sizeof *this_cu);
    this_cu->offset = unsigned(start);
    this_cu->objfile = objfile;
    dwarf2_register_unit(this_cu);
    // A unit that claims more than the section holds keeps what is there;
    // reading its header reports the damage.
    uint64_t whole = length + bytes_read;
    if (!c.ok() || length > info.size || whole > info.size - start) {
      // In a section of 0x200 bytes, a unit at 0x180 that claims 0x100 gets the 0x80 that are
      // there. The loop stops, since the start of a next unit cannot be known.
      this_cu->length = unsigned(info.size - start);
      units.push_back(this_cu);
      break;
    }
    this_cu->length = unsigned(whole);
    units.push_back(this_cu);
    c.seek(start + size_t(whole));
  }
  size_t bytes = sizeof(dwarf2_per_cu_data *) * (units.empty() ? 1 : units.size());
  dwarf2_per_objfile->all_comp_units = static_cast<dwarf2_per_cu_data **>(objfile_pool_alloc(objfile, bytes));
  std::copy(units.begin(), units.end(), dwarf2_per_objfile->all_comp_units);
  dwarf2_per_objfile->n_comp_units = int(units.size());
}

// Finds the unit whose bytes hold OFFSET, given as a section offset. An offset outside the units
// is an error, so the result is never null.
dwarf2_per_cu_data *dwarf2_find_containing_comp_unit(unsigned int offset, objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  int n = d->n_comp_units;
  if (n == 0)
    error(_("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]"),
          (unsigned long)offset, objfile->name);
  // Searches for the first unit that starts at or after OFFSET, or the last unit. With units at 0,
  // 0x100 and 0x250, offset 0x120 ends at 0x250, so the unit before it is the answer; 0x300 ends
  // at 0x250 too and is checked against that unit's length.
  int low = 0, high = n - 1;
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (d->all_comp_units[mid]->offset < offset)
      low = mid + 1;
    else
      high = mid;
  }
  dwarf2_per_cu_data *this_cu = d->all_comp_units[low];
  if (this_cu->offset > offset) {
    if (low == 0)
      error(_("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]"),
            (unsigned long)offset, objfile->name);
    this_cu = d->all_comp_units[low - 1];
    if (this_cu->offset > offset || uint64_t(offset) >= uint64_t(this_cu->offset) + this_cu->length)
      error(_("invalid dwarf2 offset %u"), offset);
    return this_cu;
  }
  if (low == n - 1 || this_cu->offset == offset) {
    if (uint64_t(offset) >= uint64_t(this_cu->offset) + this_cu->length)
      error(_("invalid dwarf2 offset %u"), offset);
    return this_cu;
  }
  error(_("invalid dwarf2 offset %u"), offset);
}

// ---------------------------------------------------------------- type units

signatured_type *lookup_signatured_type(uint64_t sig) {
  // Null means either that there are no type units or that none has this signature.
  auto *table = dwarf2_per_objfile->signatured_types;
  if (table == nullptr)
    return nullptr;
  auto it = table->find(sig);
  return it == table->end() ? nullptr : it->second;
}

// Lists the units of .debug_types by signature. Returns 1 if there is a table, also when an
// earlier call made it, and 0 if the section has no bytes. Damage draws a complaint and ends the
// scan, but the units found before it are kept.
int create_debug_types_hash_table(objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_per_objfile;
  if (d->signatured_types != nullptr)
    return 1;
  dwarf2_read_section(objfile, &d->types);
  if (d->types.buffer == nullptr) {
    d->signatured_types = nullptr;
    return 0;
  }
  auto *table = new std::unordered_map<uint64_t, signatured_type *>;
  auto *order = new std::vector<signatured_type *>;
  if (dwarf2_die_debug)
    fprintf_unfiltered(kvt_stdlog, "Signatured types:\n");
  oxl_cursor c(d->types.buffer, d->types.size, abfd_big_endian(objfile->obfd));
  while (!c.at_end()) {
    size_t start = c.pos();
    unsigned int initial_length_size;
    uint64_t length = read_initial_length(c, &initial_length_size);
    if (!c.ok() || length > d->types.size || start + initial_length_size + length > d->types.size) {
      complaint(&symfile_complaints, _("debug type entry runs off end of `.debug_types' section, ignored"));
      break;
    }
    unsigned int offset_size = initial_length_size == 4 ? 4 : 8;
    // Steps over the version, the abbreviation offset and the address size to reach the signature.
    // They are not checked here.
    c.skip(2);
    c.skip(offset_size);
    c.skip(1);
    uint64_t signature = c.u64();
    uint64_t type_offset = read_offset_1(c, offset_size);
    if (!c.ok() || type_offset > 0xffffffffu) {
      complaint(&symfile_complaints, _("debug type entry runs off end of `.debug_types' section, ignored"));
      break;
    }
    signatured_type *type_sig =
        static_cast<signatured_type *>(objfile_pool_alloc(objfile, sizeof(signatured_type)));
    memset(type_sig, 0, sizeof *type_sig);
    type_sig->signature = signature;
    type_sig->offset = unsigned(start);
    // Counted from the start of the unit, whereas the offset above it is a section offset.
    type_sig->type_offset = unsigned(type_offset);
    type_sig->per_cu.objfile = objfile;
    type_sig->per_cu.from_debug_types = 1;
    dwarf2_register_unit(&type_sig->per_cu);
    auto [it, inserted] = table->insert({signature, type_sig});
    if (inserted)
      order->push_back(type_sig);
    else {
      // When a signature comes twice, the later unit takes the place of the earlier one in both
      // the table and the ordered list. The two therefore keep the same units, and the position of
      // the first is preserved.
      std::replace(order->begin(), order->end(), it->second, type_sig);
      it->second = type_sig;
    }
    if (dwarf2_die_debug)
      fprintf_unfiltered(kvt_stdlog, "  offset 0x%x, signature 0x%s\n", unsigned(start), phex(signature, 8));
    c.seek(start + initial_length_size + size_t(length));
  }
  d->signatured_types = table;
  d->signatured_order = order;
  d->n_type_comp_units = int(order->size());
  size_t bytes = sizeof(dwarf2_per_cu_data *) * (order->empty() ? 1 : order->size());
  d->type_comp_units = static_cast<dwarf2_per_cu_data **>(objfile_pool_alloc(objfile, bytes));
  // The per_cu is embedded in its signatured_type, so these pointers are good for as long as the
  // type records in the object file's pool.
  for (size_t i = 0; i < order->size(); i++)
    d->type_comp_units[i] = &(*order)[i]->per_cu;
  return 1;
}

// ---------------------------------------------------------------- the queue

namespace {
struct dwarf2_queue_item {
  dwarf2_per_cu_data *per_cu;
  dwarf2_queue_item *next;
};
// One queue for the whole program, not one for each object file, so dropping a record has to pick
// out just its own items. The tail means something only while the queue is not empty.
dwarf2_queue_item *dwarf2_queue, *dwarf2_queue_tail;
}

// Adds at the tail and does not look for the unit in the queue; maybe_queue_comp_unit tests the
// queued flag first, so that a unit is not put in twice.
void queue_comp_unit(dwarf2_per_cu_data *per_cu) {
  per_cu->queued = 1;
  dwarf2_queue_item *item = new dwarf2_queue_item{per_cu, nullptr};
  if (dwarf2_queue == nullptr)
    dwarf2_queue = item;
  else
    dwarf2_queue_tail->next = item;
  dwarf2_queue_tail = item;
}

dwarf2_per_cu_data *dwarf2_queue_head(void) { return dwarf2_queue != nullptr ? dwarf2_queue->per_cu : nullptr; }

// Clears the flag and deletes the item; the unit stays loaded. An empty queue is left as it is.
void dwarf2_queue_pop(void) {
  dwarf2_queue_item *item = dwarf2_queue;
  if (item == nullptr)
    return;
  item->per_cu->queued = 0;
  dwarf2_queue = item->next;
  if (dwarf2_queue == nullptr)
    dwarf2_queue_tail = nullptr;
  delete item;
}

// Called when this_cu refers to a DIE of per_cu. During full reading, 1 means that the unit has
// just been queued and 0 that it is queued or loaded already. While partial symbols are read
// nothing is queued, and 1 says that the unit's DIEs are not in memory.
int maybe_queue_comp_unit(dwarf2_cu *this_cu, dwarf2_per_cu_data *per_cu) {
  if (dwarf2_per_objfile->reading_partial_symbols)
    return per_cu->cu == nullptr || per_cu->cu->dies == nullptr ? 1 : 0;
  if (this_cu->dependencies == nullptr)
    this_cu->dependencies = new std::unordered_set<dwarf2_per_cu_data *>(5);
  // Recorded before the early returns, so that it holds also for units already queued or loaded:
  // dwarf2_mark follows these sets to keep a unit while another one in use refers to it.
  this_cu->dependencies->insert(per_cu);
  if (per_cu->queued)
    return 0;
  if (per_cu->cu != nullptr) {
    // Starts the age again, since the unit has just proved useful.
    per_cu->cu->last_used = 0;
    return 0;
  }
  queue_comp_unit(per_cu);
  return 1;
}

// Empties the queue after a finished or a broken-off expansion; the unused parameter lets it serve
// as a cleanup. The units are freed through the current record's chain, so that record has to be
// the one they belong to.
void dwarf2_release_queue(void *) {
  for (dwarf2_queue_item *item = dwarf2_queue; item != nullptr;) {
    // A unit still queued was not finished: drop what was read of it.
    if (item->per_cu->queued) {
      if (item->per_cu->cu != nullptr)
        free_one_cached_comp_unit(item->per_cu->cu);
      item->per_cu->queued = 0;
    }
    dwarf2_queue_item *next = item->next;
    delete item;
    item = next;
  }
  dwarf2_queue = dwarf2_queue_tail = nullptr;
}

// ---------------------------------------------------------------- the cache

void free_one_comp_unit(dwarf2_cu *cu) {
  // The unit record outlives the loaded unit, so its pointer is cleared first. The chain of cached
  // units is not touched: the link to the next one is inside CU, so callers read it before the
  // call and mend the chain themselves.
  if (cu->per_cu != nullptr)
    cu->per_cu->cu = nullptr;
  cu->per_cu = nullptr;
  if (cu->abbrev_obstack != nullptr)
    objalloc_free(cu->abbrev_obstack);
  if (cu->comp_unit_obstack != nullptr)
    objalloc_free(cu->comp_unit_obstack);
  delete cu->partial_dies;
  delete cu->die_hash;
  delete cu->dependencies;
  delete cu->method_list;
  delete cu->method_definitions;
  if (cu->line_header != nullptr)
    free_line_header(cu->line_header);
  delete cu;
}

// Unlinks and frees one unit of the current record. Here last_chain is the address of the link
// that led to per_cu, so the head needs no special case. A unit that is not on the chain is left
// alone.
void free_one_cached_comp_unit(dwarf2_cu *target_cu) {
  dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->read_in_chain;
  dwarf2_per_cu_data **last_chain = &dwarf2_per_objfile->read_in_chain;
  while (per_cu != nullptr) {
    dwarf2_per_cu_data *next = per_cu->cu->read_in_chain;
    if (per_cu->cu == target_cu) {
      free_one_comp_unit(per_cu->cu);
      *last_chain = next;
      return;
    }
    last_chain = &per_cu->cu->read_in_chain;
    per_cu = next;
  }
}

void free_cached_comp_units(void *) {
  dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->read_in_chain;
  while (per_cu != nullptr) {
    dwarf2_per_cu_data *next = per_cu->cu->read_in_chain;
    free_one_comp_unit(per_cu->cu);
    per_cu = next;
  }
  dwarf2_per_objfile->read_in_chain = nullptr;
}

// For a unit that is not on the cached chain: aging walks that chain through per_cu->cu, which the
// free has just cleared. Whether there was a per_cu is noted first, because CU is gone afterwards.
void free_stack_comp_unit(dwarf2_cu *cu) {
  bool linked = cu->per_cu != nullptr;
  free_one_comp_unit(cu);
  if (linked)
    age_cached_comp_units();
}

static void dwarf2_mark(dwarf2_cu *cu) {
  // Depth-first over the dependency sets, with an explicit stack.
  std::vector<dwarf2_cu *> todo{cu};
  while (!todo.empty()) {
    dwarf2_cu *c = todo.back();
    todo.pop_back();
    // A unit can be pushed several times before it is first taken off, so the test is needed here
    // as well. It also ends the walk when units depend on each other in a ring.
    if (c->mark)
      continue;
    c->mark = 1;
    if (c->dependencies != nullptr)
      for (dwarf2_per_cu_data *dep : *c->dependencies)
        if (dep->cu != nullptr && !dep->cu->mark)
          todo.push_back(dep->cu);
  }
}

// Mark and sweep over the cached units. All marks are cleared, each unit grows older by one, the
// young ones mark themselves and whatever they depend on, and the unmarked are freed. An old unit
// thus stays as long as a young one refers to it.
void age_cached_comp_units(void) {
  for (dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->read_in_chain; per_cu != nullptr;
       per_cu = per_cu->cu->read_in_chain)
    per_cu->cu->mark = 0;
  for (dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->read_in_chain; per_cu != nullptr;
       per_cu = per_cu->cu->read_in_chain) {
    per_cu->cu->last_used++;
    // The count has just been raised and is at least 1 for a unit that started at 0, so a limit of
    // 0 leaves no such unit young and the whole cache goes at the next aging.
    if (per_cu->cu->last_used <= dwarf2_max_cache_age)
      dwarf2_mark(per_cu->cu);
  }
  dwarf2_per_cu_data *per_cu = dwarf2_per_objfile->read_in_chain;
  dwarf2_per_cu_data **last_chain = &dwarf2_per_objfile->read_in_chain;
  while (per_cu != nullptr) {
    dwarf2_per_cu_data *next = per_cu->cu->read_in_chain;
    if (!per_cu->cu->mark) {
      free_one_comp_unit(per_cu->cu);
      *last_chain = next;
    } else
      last_chain = &per_cu->cu->read_in_chain;
    per_cu = next;
  }
}

// Drops the queue items of the record's units, comparing pointers only
// (their object file may be gone): a reference followed outside an
// expansion (a DW_OP_call, say) queues its unit and nothing takes it off.
static void dwarf2_queue_forget_record(const struct dwarf2_per_objfile *d) {
  if (d->units == nullptr)
    return;
  std::unordered_set<const dwarf2_per_cu_data *> mine(d->units->begin(), d->units->end());
  dwarf2_queue_item **link = &dwarf2_queue;
  // The tail may be one of the items removed, so it is worked out anew: the last item kept, or
  // null if none is.
  dwarf2_queue_tail = nullptr;
  while (*link != nullptr) {
    dwarf2_queue_item *item = *link;
    if (mine.count(item->per_cu)) {
      *link = item->next;
      delete item;
    } else {
      dwarf2_queue_tail = item;
      link = &item->next;
    }
  }
}

// The cached units go first, while the record is current, because free_cached_comp_units finds
// them through the global. Only then can the record itself be dropped. Without a record there is
// nothing to do.
void dwarf2_free_objfile(objfile *objfile) {
  struct dwarf2_per_objfile *d = dwarf2_record_of(objfile);
  if (d == nullptr)
    return;
  struct dwarf2_per_objfile *saved = dwarf2_per_objfile;
  dwarf2_per_objfile = d;
  free_cached_comp_units(nullptr);
  dwarf2_drop_record(objfile, d);
  // Puts the caller's record back, unless it is the one just deleted.
  dwarf2_per_objfile = saved == d ? nullptr : saved;
}

// ---------------------------------------------------------------- per-unit queries

objfile *dwarf2_per_cu_objfile(dwarf2_per_cu_data *per_cu) {
  // For a separate debug file the answer is the object file it belongs to, not the debug file that
  // holds the DWARF.
  objfile *o = per_cu->objfile;
  return o->separate_debug_objfile_backlink != nullptr ? o->separate_debug_objfile_backlink : o;
}

// Uses the unit's own object file, not the one behind the backlink. An index of -1 means that no
// text section was set, which is an internal error; an object file without offsets counts as not
// moved.
CORE_ADDR dwarf2_per_cu_text_offset(dwarf2_per_cu_data *per_cu) {
  objfile *o = per_cu->objfile;
  if (o->sect_index_text == -1)
    internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
  return o->section_offsets != nullptr ? ANOFFSET(o->section_offsets, o->sect_index_text) : 0;
}

// The header of PER_CU's unit when it is not in memory.
static comp_unit_head per_cu_header(dwarf2_per_cu_data *per_cu) {
  // A loaded unit has its header at hand. Otherwise the header is read again from the section
  // without the checks of partial_read_comp_unit_head, and without a record all fields stay 0.
  if (per_cu->cu != nullptr)
    return per_cu->cu->header;
  comp_unit_head h{};
  struct dwarf2_per_objfile *d = dwarf2_record_of(per_cu->objfile);
  if (d == nullptr)
    return h;
  dwarf2_section_info *sec = per_cu->from_debug_types ? &d->types : &d->info;
  struct dwarf2_per_objfile *saved = dwarf2_per_objfile;
  dwarf2_per_objfile = d;
  dwarf2_read_section(per_cu->objfile, sec);
  dwarf2_per_objfile = saved;
  oxl_cursor c(sec->buffer, sec->buffer != nullptr ? sec->size : 0, abfd_big_endian(per_cu->objfile->obfd));
  c.seek(per_cu->offset);
  read_comp_unit_head(&h, c, per_cu->objfile->obfd);
  return h;
}

// As in the two queries below, a field of 0 means that the header gave no answer, and 4 is used
// instead.
int dwarf2_per_cu_offset_size(dwarf2_per_cu_data *per_cu) {
  comp_unit_head h = per_cu_header(per_cu);
  return h.offset_size != 0 ? int(h.offset_size) : 4;
}

int dwarf2_per_cu_addr_size(dwarf2_per_cu_data *per_cu) {
  comp_unit_head h = per_cu_header(per_cu);
  return h.addr_size != 0 ? int(h.addr_size) : 4;
}

int dwarf2_per_cu_dwarf_version(dwarf2_per_cu_data *per_cu) {
  comp_unit_head h = per_cu_header(per_cu);
  return h.version != 0 ? int(h.version) : 4;
}

// ---------------------------------------------------------------- names

namespace {
struct code_name {
  unsigned code;
  const char *name;
};
// The .def file is included once for each table, each time after defining the macro that turns its
// entries into pairs of code and name: an entry DW_TAG(x, 5) becomes {5, "x"}.
const code_name tag_names[] = {
#define DW_TAG(name, code) {code, #name},
#include "kvt/dwarf/dwarf2-names.def"
};
const code_name attr_names[] = {
#define DW_AT(name, code) {code, #name},
#include "kvt/dwarf/dwarf2-names.def"
};
const code_name form_names[] = {
#define DW_FORM(name, code) {code, #name},
#include "kvt/dwarf/dwarf2-names.def"
};

// A linear search, which suits messages and dumps. If a code is listed twice, the first name wins;
// an unknown code gives null, which the three functions below replace.
template <size_t N> const char *find_name(const code_name (&table)[N], unsigned code) {
  for (const code_name &e : table)
    if (e.code == code)
      return e.name;
  return nullptr;
}
}

// Like its two neighbours it never returns null, so the result can be passed to a %s even for
// codes read from damaged input.
const char *dwarf_tag_name(unsigned tag) {
  const char *n = find_name(tag_names, tag);
  return n != nullptr ? n : "DW_TAG_<unknown>";
}

const char *dwarf_attr_name(unsigned attr) {
  const char *n = find_name(attr_names, attr);
  return n != nullptr ? n : "DW_AT_<unknown>";
}

const char *dwarf_form_name(unsigned form) {
  const char *n = find_name(form_names, form);
  return n != nullptr ? n : "DW_FORM_<unknown>";
}


// ---------------------------------------------------------------- dumps

void dump_die_shallow(ui_file *f, int indent, die_info *die) {
  // The pair of indent and empty string fills the %*s and prints that many blanks.
  fprintf_unfiltered(f, "%*sDie: %s (abbrev %d, offset 0x%x)\n", indent, "", dwarf_tag_name(die->tag),
                     die->abbrev, die->offset);
  if (die->parent != nullptr)
    fprintf_unfiltered(f, "%*s  parent at offset: 0x%x\n", indent, "", die->parent->offset);
  // Judged by the linked child and not by the abbreviation's flag, so a DIE whose list of children
  // was empty shows FALSE.
  fprintf_unfiltered(f, "%*s  has children: %s\n", indent, "", die->child != nullptr ? "TRUE" : "FALSE");
  fprintf_unfiltered(f, "%*s  attributes:\n", indent, "");
  for (unsigned i = 0; i < die->num_attrs; ++i) {
    const attribute &a = die->attrs[i];
    fprintf_unfiltered(f, "%*s    %s (%s) ", indent, "", dwarf_attr_name(a.name), dwarf_form_name(a.form));
    switch (a.form) {
    case DW_FORM_ref_addr:
    case DW_FORM_addr:
      fprintf_unfiltered(f, "address: ");
      fputs_filtered(hex_string(LONGEST(a.u.addr)), f);
      break;
    case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block: case DW_FORM_block1:
      fprintf_unfiltered(f, "block: size %d", int(a.u.blk->size));
      break;
    case DW_FORM_exprloc:
      fprintf_unfiltered(f, "expression: size %u", unsigned(a.u.blk->size));
      break;
    case DW_FORM_ref1: case DW_FORM_ref2: case DW_FORM_ref4:
      // "Adjusted" because ref_offset has already added the unit's offset: what is printed is a
      // section offset, not the number stored in the DIE.
      fprintf_unfiltered(f, "constant ref: 0x%lx (adjusted)", (unsigned long)a.u.unsnd);
      break;
    case DW_FORM_data1: case DW_FORM_data2: case DW_FORM_data4: case DW_FORM_data8: case DW_FORM_udata:
    case DW_FORM_sdata:
      fprintf_unfiltered(f, "constant: %s", pulongest(a.u.unsnd));
      break;
    case DW_FORM_sec_offset:
      fprintf_unfiltered(f, "section offset: %s", pulongest(a.u.unsnd));
      break;
    case DW_FORM_sig8:
      if (a.u.signatured_type != nullptr)
        fprintf_unfiltered(f, "signatured type, offset: 0x%x", a.u.signatured_type->offset);
      else
        fprintf_unfiltered(f, "signatured type, offset: unknown");
      break;
    case DW_FORM_string:
    case DW_FORM_strp:
      fprintf_unfiltered(f, "string: \"%s\" (%s canonicalized)", a.u.str != nullptr ? a.u.str : "",
                         a.string_is_canonical ? "is" : "not");
      break;
    case DW_FORM_flag:
      fprintf_unfiltered(f, a.u.unsnd ? "flag: TRUE" : "flag: FALSE");
      break;
    case DW_FORM_flag_present:
      fprintf_unfiltered(f, "flag: TRUE");
      break;
    // read_attribute_value replaces this form by the real one, so meeting it here means the
    // attribute did not come from there.
    case DW_FORM_indirect:
      fprintf_unfiltered(f, "unexpected attribute form: DW_FORM_indirect");
      break;
    default:
      fprintf_unfiltered(f, "unsupported attribute form: %d.", a.form);
      break;
    }
    fprintf_unfiltered(f, "\n");
  }
}

// Goes along siblings in a loop and down to children by recursion, four blanks further in for each
// level. With max_level 1 only the top DIE is printed, and the note after "Children:" tells that
// there is more below it.
static void dump_die_1(ui_file *f, int level, int max_level, die_info *die) {
  for (; die != nullptr; die = die->sibling) {
    if (level >= max_level)
      return;
    dump_die_shallow(f, level * 4, die);
    if (die->child != nullptr) {
      fprintf_unfiltered(f, "%*s  Children:", level * 4, "");
      if (level + 1 < max_level) {
        fprintf_unfiltered(f, "\n");
        dump_die_1(f, level + 1, max_level, die->child);
      } else
        fprintf_unfiltered(f, " [not printed, max nesting level reached]\n");
    }
    // The siblings of the top DIE are not dumped.
    if (level == 0)
      return;
  }
}

void dump_die(die_info *die, int max_level) { dump_die_1(kvt_stdlog, 0, max_level, die); }

void dump_die_for_error(die_info *die) { dump_die_shallow(kvt_stderr, 0, die); }

// ---------------------------------------------------------------- settings

static cmd_list_element *&maintenance_set_dwarf2_list(void);
static cmd_list_element *&maintenance_show_dwarf2_list(void);

static void set_dwarf2_cmd(char *, int) {
  help_list(maintenance_set_dwarf2_list(), "maintenance set dwarf2 ", all_commands, kvt_stdout);
}

static void show_dwarf2_cmd(char *, int from_tty) {
  cmd_show_list(maintenance_show_dwarf2_list(), from_tty, "");
}

static void show_dwarf2_max_cache_age(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("The upper bound on the age of cached dwarf2 compilation units is %s.\n"), value);
}

static void show_dwarf2_always_disassemble(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Whether to always disassemble DWARF expressions is %s.\n"), value);
}

static void show_dwarf2_die_debug(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Debugging of the dwarf2 DIE reader is %s.\n"), value);
}

// Returns the list head itself, by reference: registration links commands in through its address,
// and the prefix command reads the same head later. Being static, it starts out null.
static cmd_list_element *&maintenance_set_dwarf2_list(void) {
  static cmd_list_element *list;
  return list;
}

static cmd_list_element *&maintenance_show_dwarf2_list(void) {
  static cmd_list_element *list;
  return list;
}

// Registers the two prefix commands, then the settings that hang under them. Each setting is tied
// to the address of its variable, so a change by the user is seen by the reader at its next use.
void _initialize_dwarf2_read(void) {
  add_prefix_cmd("dwarf2", class_maintenance, set_dwarf2_cmd,
                 _("Set DWARF 2 specific variables.\nConfigure DWARF 2 variables such as the cache size"),
                 &maintenance_set_dwarf2_list(), "maintenance set dwarf2 ", 0, &maintenance_set_cmdlist);
  add_prefix_cmd("dwarf2", class_maintenance, show_dwarf2_cmd,
                 _("Show DWARF 2 specific variables\nShow DWARF 2 variables such as the cache size"),
                 &maintenance_show_dwarf2_list(), "maintenance show dwarf2 ", 0, &maintenance_show_cmdlist);
  add_setshow_zinteger_cmd("max-cache-age", class_obscure, &dwarf2_max_cache_age,
                           _("Set the upper bound on the age of cached dwarf2 compilation units."),
                           _("Show the upper bound on the age of cached dwarf2 compilation units."),
                           _("A higher limit means that cached compilation units will be stored\nin memory "
                             "longer, and more total memory will be used.  Zero disables\ncaching, which can "
                             "slow down startup."),
                           nullptr, show_dwarf2_max_cache_age, &maintenance_set_dwarf2_list(),
                           &maintenance_show_dwarf2_list());
  add_setshow_boolean_cmd("always-disassemble", class_obscure, &dwarf2_always_disassemble,
                          _("Set whether `info address' always disassembles DWARF expressions."),
                          _("Show whether `info address' always disassembles DWARF expressions."),
                          _("When enabled, DWARF expressions are always printed in an assembly-like\nsyntax.  "
                            "When disabled, expressions will be printed in a more\nconversational style, when "
                            "possible."),
                          nullptr, show_dwarf2_always_disassemble, &maintenance_set_dwarf2_list(),
                          &maintenance_show_dwarf2_list());
  // Goes into the general debug lists and not under the dwarf2 prefixes above. The number is a
  // switch and a depth in one: read_die_and_children passes it to dump_die as the maximum level.
  add_setshow_zinteger_cmd("dwarf2-die", no_class, &dwarf2_die_debug, _("Set debugging of the dwarf2 DIE reader."),
                           _("Show debugging of the dwarf2 DIE reader."),
                           _("When enabled (non-zero), DIEs are dumped after they are read in.\nThe value is the "
                             "maximum depth to print."),
                           nullptr, show_dwarf2_die_debug, &setdebuglist, &showdebuglist);
  dwarf2_index_add_commands();
}
