// Raw binary images: read as one ".data" section at address 0 with start,
// end and size symbols named after the file; written with each loadable
// section at its lma less the lowest such lma.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "oxl/internal.h"
#include "oxl/linker.h"
#include "oxl/simple.h"
#include "oxl/targets.h"

namespace {

constexpr unsigned int BIN_SYMS = 3;

bool binary_mkobject(oxl *) { return true; }

const oxl_target *binary_object_p(oxl *abfd) {
  if (abfd->bits & OXL_TARGET_DEFAULTED) {
    oxl_set_error(oxl_error_wrong_format);
    return nullptr;
  }
  abfd->symbol_count = BIN_SYMS;
  struct stat statbuf;
  if (oxl_stat(abfd, &statbuf) != 0) {
    oxl_set_error(oxl_error_system_call);
    return nullptr;
  }
  oxl_section *sec = oxl_make_section_with_flags(abfd, ".data", SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS);
  if (!sec) return nullptr;
  sec->vma = 0;
  sec->lma = 0;
  sec->size = oxl_size_type(statbuf.st_size);
  sec->file_position = 0;
  abfd->format_data = sec;
  return abfd->target;
}

bool binary_get_section_contents(oxl *abfd, oxl_section *, void *location, file_ptr offset,
                                 oxl_size_type count) {
  if (oxl_seek(abfd, offset, SEEK_SET) != 0) return false;
  return oxl_bread(location, count, abfd) == file_ptr(count);
}

long binary_get_symtab_upper_bound(oxl *) { return long((BIN_SYMS + 1) * sizeof(oxl_symbol *)); }

const char *mangle_name(oxl *abfd, const char *suffix) {
  std::string name = std::string("_binary_") + (abfd->filename ? abfd->filename : "") + "_" + suffix;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  char *buf = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(name.size() + 1)));
  if (!buf) return "";
  memcpy(buf, name.c_str(), name.size() + 1);
  return buf;
}

long binary_canonicalize_symtab(oxl *abfd, oxl_symbol **alocation) {
  oxl_section *sec = static_cast<oxl_section *>(abfd->format_data);
  oxl_symbol *syms = static_cast<oxl_symbol *>(oxl_zalloc2(abfd, BIN_SYMS, sizeof(oxl_symbol)));
  if (!syms || !sec) return -1;
  const char *suffix[BIN_SYMS] = {"start", "end", "size"};
  oxl_vma value[BIN_SYMS] = {0, sec->size, sec->size};
  oxl_section *section[BIN_SYMS] = {sec, sec, oxl_abs_section};
  for (unsigned int i = 0; i < BIN_SYMS; i++) {
    syms[i].owner = abfd;
    syms[i].name = mangle_name(abfd, suffix[i]);
    syms[i].value = value[i];
    syms[i].flags = SYM_GLOBAL;
    syms[i].section = section[i];
    syms[i].udata.p = nullptr;
    alocation[i] = &syms[i];
  }
  alocation[BIN_SYMS] = nullptr;
  return BIN_SYMS;
}

void binary_get_symbol_info(oxl *, oxl_symbol *symbol, oxl_syminfo *ret) { oxl_symbol_info(symbol, ret); }
void no_print(oxl *, void *, oxl_symbol *, int) {}

bool loadable(const oxl_section *s) {
  return (s->flags & (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS)) == (SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS) &&
         !(s->flags & SEC_NEVER_LOAD) && s->size != 0;
}

bool binary_set_section_contents(oxl *abfd, oxl_section *sec, const void *data, file_ptr offset,
                                 oxl_size_type size) {
  if (size == 0) return true;
  if (!(abfd->bits & OXL_OUTPUT_HAS_BEGUN)) {
    bool found = false;
    oxl_vma low = 0;
    for (oxl_section *s = abfd->sections; s; s = s->next)
      if (loadable(s) && (!found || s->lma < low)) {
        low = s->lma;
        found = true;
      }
    // A section below the lowest loadable one has no place in the image.
    for (oxl_section *s = abfd->sections; s; s = s->next) s->file_position = file_ptr(s->lma) - file_ptr(low);
    abfd->bits |= OXL_OUTPUT_HAS_BEGUN;
  }
  if ((sec->flags & (SEC_ALLOC | SEC_LOAD)) == 0 || (sec->flags & SEC_NEVER_LOAD) || sec->file_position < 0)
    return true;
  return _oxl_generic_set_section_contents(abfd, sec, data, offset, size);
}

int sizeof_headers(oxl *, oxl_link_info *) { return 0; }

oxl_target binary_target() {
  oxl_target t = _oxl_simple_target("binary", oxl_target_unknown_flavour, 0x2, 0x17b);
  _oxl_target_set_generic_link_ops(&t);
  t.check_format[oxl_object] = binary_object_p;
  t.set_format[oxl_object] = binary_mkobject;
  t.write_contents[oxl_object] = oxl_true;
  t.set_format[oxl_archive] = oxl_false;
  t.write_contents[oxl_archive] = oxl_false;
  t.get_section_contents = binary_get_section_contents;
  t.get_symtab_upper_bound = binary_get_symtab_upper_bound;
  t.canonicalize_symtab = binary_canonicalize_symtab;
  t.print_symbol = no_print;
  t.get_symbol_info = binary_get_symbol_info;
  t.set_arch_mach = oxl_default_set_arch_mach;
  t.set_section_contents = binary_set_section_contents;
  t.sizeof_headers = sizeof_headers;
  return t;
}

} // namespace

const oxl_target oxl_binary_vec = binary_target();
