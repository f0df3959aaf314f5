// Verilog memory images, written only: an "@" address line per piece, then
// lines of up to 16 byte values.
#include <cstdio>

#include "libmerrow/libmerrow.h"
#include "oxl/internal.h"
#include "oxl/simple.h"
#include "oxl/targets.h"

namespace {

// Collects section contents as a list of address pieces and prints them as text when the object is
// written. verilog_mkobject must run first, since it makes the zeroed format data that holds the
// list; each call to set contents then hands its bytes to the shared collector, and the writer
// walks the result. Symbol requests get stub answers, because the format carries none.
struct verilog_file_data {
  hex_data_list list;
};

bool verilog_mkobject(oxl *abfd) {
  static bool inited = false;
  if (!inited) {
    inited = true;
    hex_init();
  }
  verilog_file_data *t = static_cast<verilog_file_data *>(oxl_zalloc(abfd, sizeof(verilog_file_data)));
  if (!t) return false;
  abfd->format_data = t;
  return true;
}

bool verilog_set_section_contents(oxl *abfd, oxl_section *section, const void *location, file_ptr offset,
                                  oxl_size_type count) {
  return _oxl_hex_collect(abfd, &static_cast<verilog_file_data *>(abfd->format_data)->list, section, location,
                          offset, count);
}

bool verilog_write_object_contents(oxl *abfd) {
  verilog_file_data *t = static_cast<verilog_file_data *>(abfd->format_data);
  // With nothing collected the head is still null from the zeroed allocation, so the loop writes
  // nothing and the call succeeds.
  for (hex_data_entry *e = t->list.head; e; e = e->next) {
    char addr[16];
    snprintf(addr, sizeof addr, "@%08X\r\n", unsigned(e->where));
    if (!_oxl_simple_write(abfd, addr)) return false;
    // Only the piece's start has an address line, as the bytes after it are consecutive. A piece
    // of 40 bytes gives lines of 16, 16 and 8 values.
    for (oxl_size_type done = 0; done < e->size;) {
      std::string line;
      for (int k = 0; k < 16 && done < e->size; k++, done++) {
        put_hex2(line, e->data[done]);
        line += ' ';
      }
      line += "\r\n";
      if (!_oxl_simple_write(abfd, line)) return false;
    }
  }
  return true;
}

// The answer -1 reports failure, where 0 would claim an empty symbol table.
long minus_one_bound(oxl *) { return -1; }
long minus_one_symtab(oxl *, oxl_symbol **) { return -1; }
long no_minisyms(oxl *, bool, void **, unsigned int *) { return -1; }
void no_print(oxl *, void *, oxl_symbol *, int) {}
void no_info(oxl *, oxl_symbol *, oxl_syminfo *) {}
int sizeof_headers(oxl *, oxl_link_info *) { return 0; }

oxl_target verilog_target() {
  oxl_target t = _oxl_simple_target("verilog", oxl_target_verilog_flavour, 0x1bf, 0x177);
  t.set_format[oxl_object] = verilog_mkobject;
  t.write_contents[oxl_object] = verilog_write_object_contents;
  t.set_format[oxl_archive] = oxl_false;
  t.write_contents[oxl_archive] = oxl_false;
  t.set_section_contents = verilog_set_section_contents;
  t.sizeof_headers = sizeof_headers;
  t.get_symtab_upper_bound = minus_one_bound;
  t.canonicalize_symtab = minus_one_symtab;
  t.read_minisymbols = no_minisyms;
  t.print_symbol = no_print;
  t.get_symbol_info = no_info;
  return t;
}

} // namespace

// External linkage comes from the extern declaration in targets.h.
const oxl_target oxl_verilog_vec = verilog_target();
