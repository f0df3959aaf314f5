// Build attributes: reading the attributes section, sizing and writing it,
// copying attributes between files and the vendor-independent merge checks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxl/cursor.h"
#include "oxl/elf.h"
#include "oxl/internal.h"

namespace {

const char *vendor_name(oxl *abfd, int vendor) {
  return vendor == OBJ_ATTR_PROC ? get_elf_backend_data(abfd)->obj_attrs_vendor : "zuk";
}

unsigned int uleb128_size(unsigned int i) {
  unsigned int size = 1;
  while (i >= 0x80) {
    i >>= 7;
    size++;
  }
  return size;
}

bool is_default_attr(const obj_attribute *attr) {
  if ((attr->type & ATTR_TYPE_FLAG_INT_VAL) && attr->i != 0) return false;
  if ((attr->type & ATTR_TYPE_FLAG_STR_VAL) && attr->s && *attr->s) return false;
  if (attr->type & ATTR_TYPE_FLAG_NO_DEFAULT) return false;
  return true;
}

oxl_size_type obj_attr_size(unsigned int tag, const obj_attribute *attr) {
  if (is_default_attr(attr)) return 0;
  oxl_size_type size = uleb128_size(tag);
  if (attr->type & ATTR_TYPE_FLAG_INT_VAL) size += uleb128_size(attr->i);
  if (attr->type & ATTR_TYPE_FLAG_STR_VAL) size += strlen(attr->s ? attr->s : "") + 1;
  return size;
}

oxl_size_type vendor_obj_attr_size(oxl *abfd, int vendor) {
  const char *vendor_str = vendor_name(abfd, vendor);
  if (!vendor_str) return 0;
  obj_attribute *attr = elf_tdata(abfd)->known_attributes[vendor];
  oxl_size_type size = 0;
  for (int i = 4; i < NUM_KNOWN_OBJ_ATTRIBUTES; ++i) size += obj_attr_size(i, &attr[i]);
  for (int i = 2; i < 4; ++i) size += obj_attr_size(i, &attr[i]);
  for (obj_attribute_list *list = elf_tdata(abfd)->other_attributes[vendor]; list; list = list->next)
    size += obj_attr_size(list->tag, &list->attr);
  if (size == 0 && vendor == OBJ_ATTR_ZUK) return 0;
  return size + 10 + strlen(vendor_str);
}

uint8_t *write_uleb128(uint8_t *p, unsigned int val) {
  do {
    uint8_t c = val & 0x7f;
    val >>= 7;
    if (val) c |= 0x80;
    *(p++) = c;
  } while (val);
  return p;
}

uint8_t *write_obj_attribute(uint8_t *p, unsigned int tag, const obj_attribute *attr) {
  if (is_default_attr(attr)) return p;
  p = write_uleb128(p, tag);
  if (attr->type & ATTR_TYPE_FLAG_INT_VAL) p = write_uleb128(p, attr->i);
  if (attr->type & ATTR_TYPE_FLAG_STR_VAL) {
    const char *s = attr->s ? attr->s : "";
    size_t len = strlen(s) + 1;
    memcpy(p, s, len);
    p += len;
  }
  return p;
}

oxl_size_type vendor_set_obj_attr_contents(oxl *abfd, uint8_t *contents, oxl_size_type size, int vendor) {
  uint8_t *p = contents;
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  const char *vendor_str = vendor_name(abfd, vendor);
  size_t vendor_length = strlen(vendor_str) + 1;
  abfd->target->putx32(size, p);
  p += 4;
  memcpy(p, vendor_str, vendor_length);
  p += vendor_length;
  *(p++) = Tag_File;
  abfd->target->putx32(uint32_t(size - 4 - vendor_length), p);
  p += 4;
  obj_attribute *attr = elf_tdata(abfd)->known_attributes[vendor];
  for (int i = 2; i < NUM_KNOWN_OBJ_ATTRIBUTES; i++) {
    int tag = i;
    if (bed->obj_attrs_order && vendor == OBJ_ATTR_PROC) tag = bed->obj_attrs_order(i);
    p = write_obj_attribute(p, tag, &attr[tag]);
  }
  for (obj_attribute_list *list = elf_tdata(abfd)->other_attributes[vendor]; list; list = list->next)
    p = write_obj_attribute(p, list->tag, &list->attr);
  return oxl_size_type(p - contents);
}

} // namespace

oxl_size_type oxl_elf_obj_attr_size(oxl *abfd) {
  oxl_size_type size = vendor_obj_attr_size(abfd, OBJ_ATTR_PROC) + vendor_obj_attr_size(abfd, OBJ_ATTR_ZUK);
  if (size) size++;
  return size;
}

void oxl_elf_set_obj_attr_contents(oxl *abfd, uint8_t *contents, oxl_size_type size) {
  uint8_t *p = contents;
  *(p++) = 'A';
  oxl_size_type my_size = 1;
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; vendor++) {
    oxl_size_type vendor_size = vendor_obj_attr_size(abfd, vendor);
    if (vendor_size) vendor_set_obj_attr_contents(abfd, p, vendor_size, vendor);
    p += vendor_size;
    my_size += vendor_size;
  }
  if (size != my_size) _oxl_abort(__FILE__, __LINE__, "oxl_elf_set_obj_attr_contents");
}

obj_attribute *elf_new_obj_attr(oxl *abfd, int vendor, unsigned int tag) {
  if (tag < NUM_KNOWN_OBJ_ATTRIBUTES) return &elf_tdata(abfd)->known_attributes[vendor][tag];
  obj_attribute_list *list = static_cast<obj_attribute_list *>(oxl_zalloc(abfd, sizeof(obj_attribute_list)));
  if (!list) return nullptr;
  list->tag = tag;
  obj_attribute_list **lastp;
  for (lastp = &elf_tdata(abfd)->other_attributes[vendor]; *lastp; lastp = &(*lastp)->next)
    if (tag < (*lastp)->tag) break;
  list->next = *lastp;
  *lastp = list;
  return &list->attr;
}

unsigned int oxl_elf_get_obj_attr_int(oxl *abfd, int vendor, unsigned int tag) {
  if (!abfd->format_data || abfd->target->flavour != oxl_target_elf_flavour) return 0;
  if (tag < NUM_KNOWN_OBJ_ATTRIBUTES) return elf_tdata(abfd)->known_attributes[vendor][tag].i;
  for (obj_attribute_list *p = elf_tdata(abfd)->other_attributes[vendor]; p; p = p->next) {
    if (tag == p->tag) return p->attr.i;
    if (tag < p->tag) break;
  }
  return 0;
}

int _oxl_elf_obj_attrs_arg_type(oxl *abfd, int vendor, unsigned int tag) {
  switch (vendor) {
  case OBJ_ATTR_PROC: {
    const elf_back_end_data *bed = get_elf_backend_data(abfd);
    return bed->obj_attrs_arg_type ? bed->obj_attrs_arg_type(int(tag)) : 0;
  }
  case OBJ_ATTR_ZUK:
    if (tag == Tag_compatibility) return ATTR_TYPE_FLAG_INT_VAL | ATTR_TYPE_FLAG_STR_VAL;
    return (tag & 1) ? ATTR_TYPE_FLAG_STR_VAL : ATTR_TYPE_FLAG_INT_VAL;
  default: _oxl_abort(__FILE__, __LINE__, "_oxl_elf_obj_attrs_arg_type");
  }
}

char *_oxl_elf_attr_strdup(oxl *abfd, const char *s) {
  size_t len = strlen(s) + 1;
  char *p = static_cast<char *>(oxl_alloc(abfd, oxl_size_type(len)));
  if (p) memcpy(p, s, len);
  return p;
}

void oxl_elf_add_obj_attr_int(oxl *abfd, int vendor, unsigned int tag, unsigned int i) {
  obj_attribute *attr = elf_new_obj_attr(abfd, vendor, tag);
  if (!attr) return;
  attr->type = _oxl_elf_obj_attrs_arg_type(abfd, vendor, tag);
  attr->i = i;
}

void oxl_elf_add_obj_attr_string(oxl *abfd, int vendor, unsigned int tag, const char *s) {
  obj_attribute *attr = elf_new_obj_attr(abfd, vendor, tag);
  if (!attr) return;
  attr->type = _oxl_elf_obj_attrs_arg_type(abfd, vendor, tag);
  attr->s = _oxl_elf_attr_strdup(abfd, s);
}

void oxl_elf_add_obj_attr_int_string(oxl *abfd, int vendor, unsigned int tag, unsigned int i, const char *s) {
  obj_attribute *attr = elf_new_obj_attr(abfd, vendor, tag);
  if (!attr) return;
  attr->type = _oxl_elf_obj_attrs_arg_type(abfd, vendor, tag);
  attr->i = i;
  attr->s = _oxl_elf_attr_strdup(abfd, s);
}

void _oxl_elf_copy_obj_attributes(oxl *ibfd, oxl *obfd) {
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; vendor++) {
    obj_attribute *in_attr = &elf_tdata(ibfd)->known_attributes[vendor][2];
    obj_attribute *out_attr = &elf_tdata(obfd)->known_attributes[vendor][2];
    for (int i = 2; i < NUM_KNOWN_OBJ_ATTRIBUTES; i++, in_attr++, out_attr++) {
      out_attr->type = in_attr->type;
      out_attr->i = in_attr->i;
      if (in_attr->s && *in_attr->s) out_attr->s = _oxl_elf_attr_strdup(obfd, in_attr->s);
    }
    for (obj_attribute_list *list = elf_tdata(ibfd)->other_attributes[vendor]; list; list = list->next) {
      in_attr = &list->attr;
      switch (in_attr->type & (ATTR_TYPE_FLAG_INT_VAL | ATTR_TYPE_FLAG_STR_VAL)) {
      case ATTR_TYPE_FLAG_INT_VAL: oxl_elf_add_obj_attr_int(obfd, vendor, list->tag, in_attr->i); break;
      case ATTR_TYPE_FLAG_STR_VAL: oxl_elf_add_obj_attr_string(obfd, vendor, list->tag, in_attr->s); break;
      case ATTR_TYPE_FLAG_INT_VAL | ATTR_TYPE_FLAG_STR_VAL:
        oxl_elf_add_obj_attr_int_string(obfd, vendor, list->tag, in_attr->i, in_attr->s);
        break;
      default: _oxl_abort(__FILE__, __LINE__, "_oxl_elf_copy_obj_attributes");
      }
    }
  }
}

void _oxl_elf_parse_attributes(oxl *abfd, elf_internal_shdr *hdr) {
  if (!hdr->section) return;
  // Read in place when the file is mapped; a copy otherwise.
  const uint8_t *view = nullptr;
  oxl_size_type size = 0;
  uint8_t *contents = nullptr;
  if (!oxl_section_view(abfd, hdr->section, &view, &size) || !view) {
    if (!oxl_malloc_and_get_section(abfd, hdr->section, &contents) || !contents) return;
    view = contents;
    size = hdr->section->size;
  }
  oxl_cursor c(view, size, abfd->target->byteorder == OXL_ENDIAN_BIG);
  const char *proc_vendor = get_elf_backend_data(abfd)->obj_attrs_vendor;
  if (c.u8() == 'A') {
    // Every length is clipped to what encloses it, and a cursor that runs
    // off its range ends that level of the walk, so damaged lengths can
    // neither overrun the section nor stop the walk from progressing.
    while (!c.at_end()) {
      uint32_t section_len = c.u32();
      if (c.failed() || section_len < 4) break;
      oxl_cursor sub = c.sub_clipped(section_len - 4);
      std::string_view vname = sub.cstr();
      if (sub.failed()) break;
      int vendor;
      if (proc_vendor && vname == proc_vendor) vendor = OBJ_ATTR_PROC;
      else if (vname == "zuk") vendor = OBJ_ATTR_ZUK;
      else continue;
      while (!sub.at_end()) {
        size_t start = sub.pos();
        uint64_t tag = sub.uleb();
        uint32_t subsection_len = sub.u32();
        if (sub.failed()) break;
        size_t header = sub.pos() - start;
        if (subsection_len < header) break;
        oxl_cursor attrs = sub.sub_clipped(subsection_len - header);
        if (tag != Tag_File) continue;
        while (!attrs.at_end()) {
          unsigned int atag = unsigned(attrs.uleb());
          int type = _oxl_elf_obj_attrs_arg_type(abfd, vendor, atag);
          unsigned int val;
          std::string_view str;
          switch (type & 3) {
          case 3:
            val = unsigned(attrs.uleb());
            str = attrs.cstr();
            if (attrs.failed()) break;
            oxl_elf_add_obj_attr_int_string(abfd, vendor, atag, val, std::string(str).c_str());
            break;
          case 2:
            str = attrs.cstr();
            if (attrs.failed()) break;
            oxl_elf_add_obj_attr_string(abfd, vendor, atag, std::string(str).c_str());
            break;
          case 1:
            val = unsigned(attrs.uleb());
            if (attrs.failed()) break;
            oxl_elf_add_obj_attr_int(abfd, vendor, atag, val);
            break;
          default: _oxl_abort(__FILE__, __LINE__, "_oxl_elf_parse_attributes");
          }
        }
      }
    }
  }
  free(contents);
}

bool _oxl_elf_merge_object_attributes(oxl *ibfd, oxl *obfd) {
  for (int vendor = OBJ_ATTR_FIRST; vendor <= OBJ_ATTR_LAST; vendor++) {
    obj_attribute *in_attr = &elf_tdata(ibfd)->known_attributes[vendor][Tag_compatibility];
    obj_attribute *out_attr = &elf_tdata(obfd)->known_attributes[vendor][Tag_compatibility];
    const char *in_s = in_attr->s ? in_attr->s : "";
    const char *out_s = out_attr->s ? out_attr->s : "";
    if (in_attr->i > 0 && strcmp(in_s, "zuk") != 0) {
      (*_oxl_error_handler)(
          _("error: %B: Object has vendor-specific contents that must be processed by the '%s' toolchain"), ibfd,
          in_s);
      return false;
    }
    if (in_attr->i != out_attr->i || (in_attr->i != 0 && strcmp(in_s, out_s) != 0)) {
      (*_oxl_error_handler)(_("error: %B: Object tag '%d, %s' is incompatible with tag '%d, %s'"), ibfd,
                            in_attr->i, in_s, out_attr->i, out_s);
      return false;
    }
  }
  return true;
}

namespace {

bool same_value(const obj_attribute *a, const obj_attribute *b) {
  if (a->i != b->i) return false;
  if ((a->s == nullptr) != (b->s == nullptr)) return false;
  return !a->s || strcmp(a->s, b->s) == 0;
}

bool handle_unknown(oxl *abfd, int tag) {
  const elf_back_end_data *bed = get_elf_backend_data(abfd);
  return bed->obj_attrs_handle_unknown ? bed->obj_attrs_handle_unknown(abfd, tag) : true;
}

} // namespace

bool _oxl_elf_merge_unknown_attribute_low(oxl *ibfd, oxl *obfd, int tag) {
  obj_attribute *in_attr = elf_tdata(ibfd)->known_attributes[OBJ_ATTR_PROC];
  obj_attribute *out_attr = elf_tdata(obfd)->known_attributes[OBJ_ATTR_PROC];
  bool result;
  if (out_attr[tag].i != 0 || out_attr[tag].s) result = handle_unknown(obfd, tag);
  else if (in_attr[tag].i != 0 || in_attr[tag].s) result = handle_unknown(ibfd, tag);
  else return true;
  if (!same_value(&in_attr[tag], &out_attr[tag])) {
    out_attr[tag].i = 0;
    out_attr[tag].s = nullptr;
  }
  return result;
}

bool _oxl_elf_merge_unknown_attribute_list(oxl *ibfd, oxl *obfd) {
  bool result = true;
  obj_attribute_list *in_list = elf_tdata(ibfd)->other_attributes[OBJ_ATTR_PROC];
  obj_attribute_list **out_listp = &elf_tdata(obfd)->other_attributes[OBJ_ATTR_PROC];
  obj_attribute_list *out_list = *out_listp;
  auto ask = [&](oxl *file, unsigned int tag) {
    if (result) result = handle_unknown(file, int(tag));
  };
  while (in_list || out_list) {
    if (out_list && (!in_list || out_list->tag < in_list->tag)) {
      ask(obfd, out_list->tag);
      *out_listp = out_list->next;
      out_list = *out_listp;
    } else if (in_list && (!out_list || in_list->tag < out_list->tag)) {
      ask(ibfd, in_list->tag);
      in_list = in_list->next;
    } else {
      ask(obfd, out_list->tag);
      if (same_value(&in_list->attr, &out_list->attr)) {
        out_listp = &out_list->next;
        out_list = *out_listp;
      } else {
        *out_listp = out_list->next;
        out_list = *out_listp;
      }
      in_list = in_list->next;
    }
  }
  return result;
}
