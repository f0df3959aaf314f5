// The library-list flavour of the shared-library operations: the target
// reports its libraries as an XML document, each with the addresses at
// which its sections (or segments) were placed.
#include <cstring>
#include <string>
#include <vector>

#include "kvt/exceptions.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/load/solib.h"
#include "kvt/load/solist.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/exec.h"
#include "kvt/target/target.h"
#include "kvt/xml/xml-support.h"
#include "oxl/oxl.h"

struct lm_info {
  char *name = nullptr;
  std::vector<CORE_ADDR> segment_bases;
  std::vector<CORE_ADDR> section_bases;
  std::vector<CORE_ADDR> offsets;
  bool offsets_made = false;
};

namespace {

typedef std::vector<lm_info *> lm_info_list;

void library_list_start_segment(kvt_xml_parser *parser, const kvt_xml_element *,
                                void *user_data, std::vector<kvt_xml_value> &attributes) {
  lm_info_list *list = static_cast<lm_info_list *>(user_data);
  lm_info *last = list->back();
  CORE_ADDR address = *static_cast<ULONGEST *>(attributes[0].value);
  if (!last->section_bases.empty())
    kvt_xml_error(parser, _("Library list with both segments and sections"));
  last->segment_bases.push_back(address);
}

void library_list_start_section(kvt_xml_parser *parser, const kvt_xml_element *,
                                void *user_data, std::vector<kvt_xml_value> &attributes) {
  lm_info_list *list = static_cast<lm_info_list *>(user_data);
  lm_info *last = list->back();
  CORE_ADDR address = *static_cast<ULONGEST *>(attributes[0].value);
  if (!last->segment_bases.empty())
    kvt_xml_error(parser, _("Library list with both segments and sections"));
  last->section_bases.push_back(address);
}

void library_list_start_library(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                                std::vector<kvt_xml_value> &attributes) {
  lm_info_list *list = static_cast<lm_info_list *>(user_data);
  lm_info *item = new lm_info;
  item->name = xstrdup(static_cast<const char *>(attributes[0].value));
  list->push_back(item);
}

void library_list_end_library(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                              const char *) {
  lm_info *last = static_cast<lm_info_list *>(user_data)->back();
  if (last->segment_bases.empty() && last->section_bases.empty())
    kvt_xml_error(parser, _("No segment or section bases defined"));
}

void library_list_start_list(kvt_xml_parser *parser, const kvt_xml_element *, void *,
                             std::vector<kvt_xml_value> &attributes) {
  const char *version = static_cast<const char *>(attributes[0].value);
  if (strcmp(version, "1.0") != 0)
    kvt_xml_error(parser, _("Library list has unsupported version \"%s\""), version);
}

void free_lm_info(lm_info *info) {
  xfree(info->name);
  delete info;
}

void solib_target_free_library_list(void *p) {
  lm_info_list *list = static_cast<lm_info_list *>(p);
  for (lm_info *info : *list)
    free_lm_info(info);
  list->clear();
}

const kvt_xml_attribute segment_attributes[] = {
    {"address", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};
const kvt_xml_attribute section_attributes[] = {
    {"address", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};
const kvt_xml_element library_children[] = {
    {"segment", segment_attributes, nullptr, KVT_XML_EF_REPEATABLE | KVT_XML_EF_OPTIONAL,
     library_list_start_segment, nullptr},
    {"section", section_attributes, nullptr, KVT_XML_EF_REPEATABLE | KVT_XML_EF_OPTIONAL,
     library_list_start_section, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};
const kvt_xml_attribute library_attributes[] = {{"name", KVT_XML_AF_NONE, nullptr, nullptr},
                                                {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};
const kvt_xml_element library_list_children[] = {
    {"library", library_attributes, library_children, KVT_XML_EF_REPEATABLE | KVT_XML_EF_OPTIONAL,
     library_list_start_library, library_list_end_library},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};
const kvt_xml_attribute library_list_attributes[] = {
    {"version", KVT_XML_AF_NONE, nullptr, nullptr}, {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};
const kvt_xml_element library_list_elements[] = {
    {"library-list", library_list_attributes, library_list_children, KVT_XML_EF_NONE,
     library_list_start_list, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

// The document's libraries; empty when it does not parse.
lm_info_list solib_target_parse_libraries(const char *library) {
  lm_info_list result;
  cleanup *back_to = make_cleanup(solib_target_free_library_list, &result);
  kvt_xml_parser *parser =
      kvt_xml_create_parser_and_cleanup(_("target library list"), library_list_elements, &result);
  kvt_xml_use_dtd(parser, "library-list.dtd");
  if (kvt_xml_parse(parser, library) == 0) {
    lm_info_list ok = std::move(result);
    result.clear();
    do_cleanups(back_to);
    return ok;
  }
  do_cleanups(back_to);
  return {};
}

so_list *solib_target_current_sos(void) {
  char *library_document = target_read_stralloc(&current_target, TARGET_OBJECT_LIBRARIES, nullptr);
  if (library_document == nullptr)
    return nullptr;
  lm_info_list library_list = solib_target_parse_libraries(library_document);
  xfree(library_document);

  so_list *start = nullptr;
  so_list **link = &start;
  for (lm_info *info : library_list) {
    so_list *new_solib = static_cast<so_list *>(xzalloc(sizeof(so_list)));
    strncpy(new_solib->so_name, info->name, SO_NAME_MAX_PATH_SIZE - 1);
    new_solib->so_name[SO_NAME_MAX_PATH_SIZE - 1] = '\0';
    strncpy(new_solib->so_original_name, info->name, SO_NAME_MAX_PATH_SIZE - 1);
    new_solib->so_original_name[SO_NAME_MAX_PATH_SIZE - 1] = '\0';
    xfree(info->name);
    info->name = nullptr;
    new_solib->lm_info = info;
    *link = new_solib;
    link = &new_solib->next;
  }
  return start;
}

void solib_target_special_symbol_handling(void) {}
void solib_target_solib_create_inferior_hook(int) {}
void solib_target_clear_solib(void) {}

void solib_target_free_so(so_list *so) {
  kvt_assert(so->lm_info->name == nullptr);
  delete so->lm_info;
}

void solib_target_make_offsets(so_list *so) {
  lm_info *info = so->lm_info;
  oxl *abfd = so->abfd;
  info->offsets.assign(abfd->section_count, 0);
  info->offsets_made = true;
  if (!info->section_bases.empty()) {
    size_t num_alloc_sections = 0;
    for (oxl_section *sect = abfd->sections; sect != nullptr; sect = sect->next)
      if (sect->flags & SEC_ALLOC)
        num_alloc_sections++;
    if (num_alloc_sections != info->section_bases.size()) {
      warning(_("Could not relocate shared library \"%s\": wrong number of ALLOC sections"),
              so->so_name);
      return;
    }
    CORE_ADDR low = ~static_cast<CORE_ADDR>(0), high = 0;
    size_t i = 0;
    for (oxl_section *sect = abfd->sections; sect != nullptr; sect = sect->next) {
      if (!(sect->flags & SEC_ALLOC))
        continue;
      CORE_ADDR base = info->section_bases[i++];
      info->offsets[sect->index] = base;
      if (sect->size != 0) {
        if (base < low)
          low = base;
        if (base + sect->size - 1 > high)
          high = base + sect->size - 1;
      }
    }
    if (low == ~static_cast<CORE_ADDR>(0)) {
      low = 0;
      high = 0;
    }
    so->addr_low = low;
    so->addr_high = high;
  } else if (!info->segment_bases.empty()) {
    symfile_segment_data *data = get_symfile_segment_data(abfd);
    if (data == nullptr) {
      warning(_("Could not relocate shared library \"%s\": no segments"), so->so_name);
      return;
    }
    int num_bases = static_cast<int>(info->segment_bases.size());
    if (!symfile_map_offsets_to_segments(abfd, data, info->offsets.data(), num_bases,
                                         info->segment_bases.data()))
      warning(_("Could not relocate shared library \"%s\": bad offsets"), so->so_name);
    // The range runs over the leading segments that moved by the first
    // one's delta; segments past the given bases move with the last.
    CORE_ADDR delta = info->segment_bases[0] - data->segment_bases[0];
    int last = 0;
    for (int i = 1; i < data->num_segments; i++) {
      if (i < num_bases && info->segment_bases[i] - data->segment_bases[i] != delta)
        break;
      last = i;
    }
    so->addr_low = info->segment_bases[0];
    so->addr_high = data->segment_bases[last] + data->segment_sizes[last] + delta;
    free_symfile_segment_data(data);
  }
}

void solib_target_relocate_section_addresses(so_list *so, target_section *sec) {
  if (!so->lm_info->offsets_made)
    solib_target_make_offsets(so);
  CORE_ADDR offset = so->lm_info->offsets[sec->the_oxl_section->index];
  sec->addr += offset;
  sec->endaddr += offset;
}

int solib_target_open_symbol_file_object(void *) { return 0; }

int solib_target_in_dynsym_resolve_code(CORE_ADDR pc) { return in_plt_section(pc, nullptr); }

oxl *solib_target_oxl_open(char *pathname) { return solib_oxl_open(pathname); }

target_so_ops solib_target_so_ops = {
    solib_target_relocate_section_addresses,
    solib_target_free_so,
    solib_target_clear_solib,
    solib_target_solib_create_inferior_hook,
    solib_target_special_symbol_handling,
    solib_target_current_sos,
    solib_target_open_symbol_file_object,
    solib_target_in_dynsym_resolve_code,
    solib_target_oxl_open,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

void _initialize_solib_target(void) {
  if (current_target_so_ops == nullptr)
    current_target_so_ops = &solib_target_so_ops;
}
