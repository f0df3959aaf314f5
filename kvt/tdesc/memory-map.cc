// Reading a target's memory map.
#include "kvt/tdesc/memory-map.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "kvt/xml/xml-support.h"

namespace {

// Turns a target's memory map document into a vector of mem_region. The element and attribute
// tables further down tell the XML parser which callback to run for each element, and
// parse_memory_map hands every callback the same memory_map_parsing_data as user_data. A memory
// element appends its region as soon as it opens, so the property elements inside it find that
// region at the back of the vector, and the element's end then checks the region. Callbacks read
// attributes by position, so their indexes must follow the order of the attribute tables.
struct memory_map_parsing_data {
  std::vector<mem_region> *memory_map;
  char property_name[32];
};

void memory_map_start_memory(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                             std::vector<kvt_xml_value> &attributes) {
  memory_map_parsing_data *data = static_cast<memory_map_parsing_data *>(user_data);
  // Target addresses are 32 bits wide: a region that ends at the top of
  // the address space ends at 0.
  uint32_t start = static_cast<uint32_t>(*static_cast<ULONGEST *>(attributes[0].value));
  uint32_t length = static_cast<uint32_t>(*static_cast<ULONGEST *>(attributes[1].value));
  // The enum attribute arrives as a number taken from memory_type_enum, so "flash" is already
  // MEM_FLASH here.
  ULONGEST type = *static_cast<ULONGEST *>(attributes[2].value);
  mem_region region;
  mem_region_init(&region);
  region.lo = start;
  // The cast keeps the sum to 32 bits: start 0xffff0000 with length 0x10000 gives hi 0.
  region.hi = static_cast<uint32_t>(start + length);
  region.attrib.mode = static_cast<enum mem_access_mode>(type);
  // -1 means that no block size was given; memory_map_end_memory tests for it.
  region.attrib.blocksize = -1;
  data->memory_map->push_back(region);
}

void memory_map_end_memory(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                           const char *) {
  memory_map_parsing_data *data = static_cast<memory_map_parsing_data *>(user_data);
  const mem_region &region = data->memory_map->back();
  // This can only be checked at the end, as the size comes from a child element. Regions of other
  // modes may go without one.
  if (region.attrib.mode == MEM_FLASH && region.attrib.blocksize == -1)
    kvt_xml_error(parser, _("Flash block size is not set"));
}

void memory_map_start_property(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                               std::vector<kvt_xml_value> &attributes) {
  memory_map_parsing_data *data = static_cast<memory_map_parsing_data *>(user_data);
  const char *name = static_cast<const char *>(attributes[0].value);
  // The name is kept because the value arrives only when the element ends. Names over 31
  // characters are cut to fit.
  snprintf(data->property_name, sizeof data->property_name, "%s", name);
}

void memory_map_end_property(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                             const char *body_text) {
  memory_map_parsing_data *data = static_cast<memory_map_parsing_data *>(user_data);
  if (strcmp(data->property_name, "blocksize") == 0) {
    ULONGEST blocksize = kvt_xml_parse_ulongest(parser, body_text);
    // Block sizes are ints.
    if (blocksize > INT_MAX)
      kvt_xml_error(parser, _("Flash block size is too large (%s)"), pulongest(blocksize));
    data->memory_map->back().attrib.blocksize = static_cast<int>(blocksize);
  } else {
    // A property that is not known is reported as a debug message and leaves the region as it was.
    kvt_xml_debug(parser, _("Unknown property \"%s\""), data->property_name);
  }
}

const kvt_xml_attribute property_attributes[] = {{"name", KVT_XML_AF_NONE, nullptr, nullptr},
                                                 {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_element memory_children[] = {
    {"property", property_attributes, nullptr, KVT_XML_EF_OPTIONAL | KVT_XML_EF_REPEATABLE,
     memory_map_start_property, memory_map_end_property},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_enum memory_type_enum[] = {
    {"ram", MEM_RW}, {"rom", MEM_RO}, {"flash", MEM_FLASH}, {nullptr, 0}};

const kvt_xml_attribute memory_attributes[] = {
    {"start", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {"length", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {"type", KVT_XML_AF_NONE, kvt_xml_parse_attr_enum, memory_type_enum},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_element memory_map_children[] = {
    {"memory", memory_attributes, memory_children, KVT_XML_EF_REPEATABLE,
     memory_map_start_memory, memory_map_end_memory},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_element memory_map_elements[] = {
    {"memory-map", nullptr, memory_map_children, KVT_XML_EF_NONE, nullptr, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

} // namespace

std::unique_ptr<std::vector<mem_region>> parse_memory_map(const char *memory_map) {
  auto result = std::make_unique<std::vector<mem_region>>();
  memory_map_parsing_data data{};
  // The callbacks only borrow the vector; result goes on owning it.
  data.memory_map = result.get();
  // The null cleanup marks a place in the chain, so that do_cleanups below runs what the parser's
  // creation adds after it.
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  kvt_xml_parser *parser =
      kvt_xml_create_parser_and_cleanup(_("target memory map"), memory_map_elements, &data);
  int status = kvt_xml_parse(parser, memory_map);
  do_cleanups(back_to);
  // Regions read before a failure are dropped with result, so a caller never gets part of a map.
  if (status != 0)
    return nullptr;
  return result;
}
