// Reading OS data tables and the "info os" command.
#include "kvt/tdesc/osdata.h"

#include <cstring>
#include <memory>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/target/target.h"
#include "kvt/ui-out.h"
#include "kvt/xml/xml-support.h"

namespace {

// Reads a target's table of operating-system data from XML and prints such tables for "info os".
// get_osdata fetches the document from the target and gives it to osdata_parse, whose callbacks
// share one osdata_parsing_data: the root element makes the table, each item appends a row, and
// each column appends a cell to the newest row. Tables are plain heap objects that pass to the
// caller, who frees them with osdata_free or through the cleanup. The command does the latter, so
// an error while printing does not lose the table.
struct osdata_parsing_data {
  osdata *data = nullptr;
  std::string property_name;
};

void osdata_start_osdata(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                         std::vector<kvt_xml_value> &attributes) {
  osdata_parsing_data *data = static_cast<osdata_parsing_data *>(user_data);
  // The root is seen once, so only one table is made.
  data->data = new osdata;
  data->data->type = static_cast<const char *>(attributes[0].value);
}

void osdata_start_item(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                       std::vector<kvt_xml_value> &) {
  osdata_parsing_data *data = static_cast<osdata_parsing_data *>(user_data);
  data->data->items.emplace_back();
}

void osdata_start_column(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                         std::vector<kvt_xml_value> &attributes) {
  osdata_parsing_data *data = static_cast<osdata_parsing_data *>(user_data);
  // The column's name comes with its start and its text with its end, so the name waits here in
  // between.
  data->property_name = static_cast<const char *>(attributes[0].value);
}

void osdata_end_column(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                       const char *body_text) {
  osdata_parsing_data *data = static_cast<osdata_parsing_data *>(user_data);
  // The columns sit inside an item, so back() is the item that osdata_start_item has just added.
  data->data->items.back().columns.push_back({data->property_name, body_text});
}

const kvt_xml_attribute column_attributes[] = {{"name", KVT_XML_AF_NONE, nullptr, nullptr},
                                               {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_element item_children[] = {
    {"column", column_attributes, nullptr, KVT_XML_EF_REPEATABLE | KVT_XML_EF_OPTIONAL,
     osdata_start_column, osdata_end_column},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_attribute osdata_attributes[] = {{"type", KVT_XML_AF_NONE, nullptr, nullptr},
                                               {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_element osdata_children[] = {
    {"item", nullptr, item_children, KVT_XML_EF_REPEATABLE | KVT_XML_EF_OPTIONAL,
     osdata_start_item, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_element osdata_elements[] = {
    {"osdata", osdata_attributes, osdata_children, KVT_XML_EF_NONE, osdata_start_osdata, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

// Gives osdata_free the void pointer signature that make_cleanup takes.
void osdata_free_cleanup(void *arg) { osdata_free(static_cast<osdata *>(arg)); }

void info_osdata_command(char *type, int) {
  // Never null: get_osdata raises an error instead, so the result is used unchecked.
  osdata *data = get_osdata(type);
  cleanup *old_chain = make_cleanup_osdata_free(data);
  int nrows = static_cast<int>(data->items.size());
  // A null type asks for the list of types, and an empty list is an error. A named type without
  // rows still prints as an empty table.
  if (type == nullptr && nrows == 0)
    error(_("Available types of OS data not reported."));

  // The headers are the last item's columns.
  const osdata_item *last = data->items.empty() ? nullptr : &data->items.back();
  int ncols = last != nullptr ? static_cast<int>(last->columns.size()) : 0;
  make_cleanup_ui_out_table_begin_end(uiout, ncols, nrows, "OSDataTable");
  if (last != nullptr)
    for (const osdata_column &col : last->columns)
      ui_out_table_header(uiout, 10, ui_left, col.name.c_str(), col.name.c_str());
  ui_out_table_body(uiout);
  for (const osdata_item &item : data->items) {
    // Each row is its own tuple and is closed before the next one opens.
    cleanup *row = make_cleanup_ui_out_tuple_begin_end(uiout, "item");
    for (const osdata_column &col : item.columns)
      ui_out_field_string(uiout, col.name.c_str(), col.value.c_str());
    do_cleanups(row);
    ui_out_text(uiout, "\n");
  }
  // Closes the table and frees the data, as both cleanups were made from old_chain on.
  do_cleanups(old_chain);
}

} // namespace

osdata *osdata_parse(const char *xml) {
  osdata_parsing_data data;
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  kvt_xml_parser *parser = kvt_xml_create_parser_and_cleanup(_("osdata"), osdata_elements, &data);
  kvt_xml_use_dtd(parser, "osdata.dtd");
  int status;
  // The table under construction is a raw pointer held only by data, so an exception must delete
  // it before going on.
  try {
    status = kvt_xml_parse(parser, xml);
  } catch (...) {
    delete data.data;
    throw;
  }
  do_cleanups(back_to);
  // A failed parse may leave a partly filled table, which is deleted here; data.data is null if
  // the root was never started.
  if (status != 0 || data.data == nullptr) {
    delete data.data;
    return nullptr;
  }
  return data.data;
}

osdata *get_osdata(const char *type) {
  osdata *result = nullptr;
  char *xml = target_get_osdata(type);
  if (xml != nullptr) {
    // The target's text is owned here and goes back through xfree on every path, also when a
    // warning or the parser raises an error.
    std::unique_ptr<char, void (*)(void *)> holder(xml, xfree);
    if (xml[0] == '\0') {
      if (type != nullptr)
        warning(_("Empty data returned by target.  Wrong osdata type?"));
      else
        warning(_("Empty type list returned by target.  No type data?"));
    } else {
      result = osdata_parse(xml);
    }
  }
  // Reached with null for three causes: no text from the target, empty text, or a document that
  // osdata_parse turned down.
  if (result == nullptr)
    error(_("Can not fetch data now.\n"));
  return result;
}

void osdata_free(osdata *osdata) { delete osdata; }

cleanup *make_cleanup_osdata_free(osdata *data) { return make_cleanup(osdata_free_cleanup, data); }

// Names are compared exactly. The pointer belongs to the item and is good only while the item is
// unchanged.
const char *get_osdata_column(const osdata_item *item, const char *name) {
  for (const osdata_column &col : item->columns)
    if (col.name == name)
      return col.value.c_str();
  return nullptr;
}

void _initialize_osdata(void) {
  add_info("os", info_osdata_command, _("Show OS data ARG."));
}
