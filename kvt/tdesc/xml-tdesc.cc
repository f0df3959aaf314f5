// Reading target descriptions from XML, from the target or from a file.
// What would break a later layer (a register larger than the register
// cache holds, a flag outside its word, a number too large for its field,
// a type containing itself) is refused here, as an error of the document.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "kvt/target/target.h"
#include "kvt/tdesc/target-descriptions.h"
#include "kvt/tdesc/tdesc-internal.h"
#include "kvt/xml/xml-support.h"

namespace {

// As large as a register may be in the register cache.
const LONGEST MAX_REGISTER_BYTES = 64;
// Types nest no deeper than this (a vector of a union of vectors is 3).
const int MAX_TYPE_DEPTH = 32;

// State the element handlers share during one parse, passed to them as user data. A feature
// element sets current_feature; struct, union and flags elements set the three current_type
// members, which tdesc_start_field then reads. The pointers are borrowed from the description
// under construction. next_regnum runs on from one feature to the next. current_type_size is
// nonzero just for a struct with an explicit size, which is what permits bitfields and forbids
// typed fields.
struct tdesc_parsing_data {
  target_desc *tdesc;
  tdesc_feature *current_feature = nullptr;
  ULONGEST next_regnum = 0;
  tdesc_type *current_type = nullptr;
  ULONGEST current_type_size = 0;
  int current_type_is_flags = 0;
};

// Every distinct expanded text read so far, with its description; the
// architecture registry compares descriptions by address, so the same text
// must give the same record.
std::unordered_map<std::string, const target_desc *> &xml_cache() {
  // Allocated once and not freed, and entries are not removed, so a description handed out stays
  // valid for the rest of the run.
  static auto *cache = new std::unordered_map<std::string, const target_desc *>;
  return *cache;
}

// The same, keyed by the text as fetched, for documents that cannot
// include others: their expansion depends on their text alone, so a
// repeated one is answered without even the inclusion pass.
std::unordered_map<std::string, const target_desc *> &plain_cache() {
  static auto *cache = new std::unordered_map<std::string, const target_desc *>;
  return *cache;
}

// A plain substring test: the namespace name in a comment or in ordinary text also counts. That
// merely costs the document the plain_cache shortcut, as expansion and xml_cache still handle it.
bool may_include(const char *document) {
  return strstr(document, "http://www.w3.org/2001/XInclude") != nullptr;
}

// Finds an attribute by name, since optional ones may be absent; null then means it was not given.
// Use it for attributes whose table entry has no parse function, as their value is the text
// itself.
const char *attribute_text(std::vector<kvt_xml_value> &attributes, const char *name) {
  for (kvt_xml_value &a : attributes)
    if (strcmp(a.name, name) == 0)
      return static_cast<const char *>(a.value);
  return nullptr;
}

// The counterpart for attributes with a parse function, including the boolean save-restore, whose
// value is also read as a ULONGEST. Callers dereference the result unchecked just where the table
// makes the attribute mandatory.
const ULONGEST *attribute_number(std::vector<kvt_xml_value> &attributes, const char *name) {
  for (kvt_xml_value &a : attributes)
    if (strcmp(a.name, name) == 0)
      return static_cast<const ULONGEST *>(a.value);
  return nullptr;
}

// LIMIT itself is accepted. Callers narrow the value to int, long or LONGEST right afterwards, so
// the check must come before the cast; like the other handlers, they count on kvt_xml_error not
// returning.
void check_range(kvt_xml_parser *parser, const char *what, const char *name, const char *field,
                 ULONGEST value, ULONGEST limit) {
  if (value > limit)
    kvt_xml_error(parser, _("%s \"%s\" has a %s too large (%s)"), what, name, field,
                  pulongest(value));
}

// Call it after the type has been built or extended, since the depth it reads is the one the
// builders keep up to date. Depth 32 passes; a vector whose element type has depth 32 comes to 33
// and is refused.
void check_type_depth(kvt_xml_parser *parser, const tdesc_type *type) {
  if (tdesc_type_depth(type) > MAX_TYPE_DEPTH)
    kvt_xml_error(parser, _("Type \"%s\" nests types too deeply"), type->name.c_str());
}

void tdesc_start_target(kvt_xml_parser *parser, const kvt_xml_element *, void *,
                        std::vector<kvt_xml_value> &attributes) {
  const char *version = attribute_text(attributes, "version");
  if (strcmp(version, "1.0") != 0)
    kvt_xml_error(parser, _("Target description has unsupported version \"%s\""), version);
}

void tdesc_end_arch(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                    const char *body_text) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  // The name is complete only when the element ends, hence an end handler. An unknown architecture
  // here fails the whole document, whereas tdesc_end_compatible passes over one.
  const oxl_arch_info *arch = oxl_scan_arch(body_text);
  if (arch == nullptr)
    kvt_xml_error(parser, _("Target description specified unknown architecture \"%s\""),
                  body_text);
  set_tdesc_architecture(data->tdesc, arch);
}

void tdesc_end_osabi(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                     const char *body_text) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  enum kvt_osabi osabi = osabi_from_tdesc_string(body_text);
  // An unknown OS ABI costs a warning but not the description, which keeps the KVT_OSABI_UNKNOWN
  // it was created with.
  if (osabi == KVT_OSABI_UNKNOWN)
    warning(_("Target description specified unknown osabi \"%s\""), body_text);
  else
    set_tdesc_osabi(data->tdesc, osabi);
}

void tdesc_end_compatible(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                          const char *body_text) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  const oxl_arch_info *arch = oxl_scan_arch(body_text);
  // Unknown names and repeats say nothing new.
  if (arch == nullptr)
    return;
  // The repeat has to be caught here because tdesc_add_compatible treats one as an internal error,
  // and a document must not be able to cause that.
  for (const oxl_arch_info *known : data->tdesc->compatible)
    if (known == arch)
      return;
  tdesc_add_compatible(data->tdesc, arch);
}

void tdesc_start_feature(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                         std::vector<kvt_xml_value> &attributes) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  // The registers and types that follow go into this feature. Type names are looked up in it and
  // then among the predefined types, so a type defined in another feature is not found.
  data->current_feature = tdesc_create_feature(data->tdesc, attribute_text(attributes, "name"));
}

void tdesc_start_reg(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                     std::vector<kvt_xml_value> &attributes) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  const char *name = attribute_text(attributes, "name");
  ULONGEST bitsize = *attribute_number(attributes, "bitsize");
  const ULONGEST *regnum_attr = attribute_number(attributes, "regnum");
  // Without a regnum, a register takes the number after the previous register's. Registers with no
  // number, regnum 16 and no number in turn get 0, 16 and 17.
  ULONGEST regnum = regnum_attr != nullptr ? *regnum_attr : data->next_regnum;
  const char *type = attribute_text(attributes, "type");
  if (type == nullptr)
    type = "int";
  const char *group = attribute_text(attributes, "group");
  const ULONGEST *save_restore_attr = attribute_number(attributes, "save-restore");
  // Registers are saved and restored unless the document says otherwise.
  int save_restore = save_restore_attr != nullptr ? static_cast<int>(*save_restore_attr) : 1;

  // Remote register numbers are ints.
  check_range(parser, "Register", name, "regnum", regnum, INT_MAX);
  check_range(parser, "Register", name, "bitsize", bitsize, INT_MAX);
  // The lookup happens as the element is read, so a type has to be defined before the registers
  // that use it. "int" and "float" need no record, which is why the checks below leave them out.
  tdesc_type *record = tdesc_named_type(data->current_feature, type);
  if (strcmp(type, "int") != 0 && strcmp(type, "float") != 0 && record == nullptr)
    kvt_xml_error(parser, _("Register \"%s\" has unknown type \"%s\""), name, type);
  // For example, a vector of 16 uint32 takes 64 bytes and passes, while one of 17 takes 68 and is
  // refused.
  if (strcmp(type, "int") != 0 && strcmp(type, "float") != 0 &&
      tdesc_type_size(record) > MAX_REGISTER_BYTES)
    kvt_xml_error(parser, _("Register \"%s\" is larger than %d bytes"), name,
                  static_cast<int>(MAX_REGISTER_BYTES));

  tdesc_create_reg(data->current_feature, name, static_cast<long>(regnum), save_restore, group,
                   static_cast<int>(bitsize), type);
  // Kept as a ULONGEST, so this cannot overflow: after register INT_MAX it holds 2147483648, which
  // the range check refuses if the next register relies on it.
  data->next_regnum = regnum + 1;
}

void tdesc_start_struct(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                        std::vector<kvt_xml_value> &attributes) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  const char *id = attribute_text(attributes, "id");
  // The type joins the feature before its fields are read, so a field naming this same id can find
  // it; tdesc_start_field refuses that case.
  tdesc_type *type = tdesc_create_struct(data->current_feature, id);
  data->current_type = type;
  data->current_type_size = 0;
  data->current_type_is_flags = 0;
  // A size makes this a struct of bitfields; without one it takes typed fields and its size
  // follows from them. An explicit size of 0 counts as not given.
  if (const ULONGEST *size = attribute_number(attributes, "size")) {
    check_range(parser, "Struct", id, "size", *size, LLONG_MAX);
    tdesc_set_struct_size(type, static_cast<LONGEST>(*size));
    data->current_type_size = *size;
  }
}

void tdesc_start_union(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                       std::vector<kvt_xml_value> &attributes) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  // With no explicit size recorded, tdesc_start_field accepts typed fields for a union and refuses
  // bitfields.
  data->current_type = tdesc_create_union(data->current_feature, attribute_text(attributes, "id"));
  data->current_type_size = 0;
  data->current_type_is_flags = 0;
}

void tdesc_start_flags(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                       std::vector<kvt_xml_value> &attributes) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  const char *id = attribute_text(attributes, "id");
  ULONGEST size = *attribute_number(attributes, "size");
  // Its bits are numbered by ints.
  check_range(parser, "Flags", id, "size", size, INT_MAX / TARGET_CHAR_BIT);
  data->current_type = tdesc_create_flags(data->current_feature, id, static_cast<LONGEST>(size));
  // The size of a flags type is read from the type record and not from here; current_type_is_flags
  // is what selects that path in tdesc_start_field.
  data->current_type_size = 0;
  data->current_type_is_flags = 1;
}

void tdesc_start_vector(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                        std::vector<kvt_xml_value> &attributes) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  const char *id = attribute_text(attributes, "id");
  const char *type_id = attribute_text(attributes, "type");
  ULONGEST count = *attribute_number(attributes, "count");
  check_range(parser, "Vector", id, "count", count, INT_MAX);
  // Looked up before the vector is created, so a vector cannot become its own element type.
  tdesc_type *field_type = tdesc_named_type(data->current_feature, type_id);
  if (field_type == nullptr)
    kvt_xml_error(parser, _("Vector \"%s\" references undefined type \"%s\""), id, type_id);
  // current_type is left alone because a vector element has no field children.
  tdesc_type *type =
      tdesc_create_vector(data->current_feature, id, field_type, static_cast<int>(count));
  // The vector is already in the feature by now, but an error fails the parse and the whole
  // description is freed with it.
  check_type_depth(parser, type);
}

// Chooses the kind of member from the attributes and the open type. A type attribute makes a typed
// field, for structs without a size and for unions, and any start or end beside it is ignored.
// Otherwise both start and end are required, and the member becomes a flag in a flags type or a
// bitfield in a sized struct.
void tdesc_start_field(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                       std::vector<kvt_xml_value> &attributes) {
  tdesc_parsing_data *data = static_cast<tdesc_parsing_data *>(user_data);
  const char *field_name = attribute_text(attributes, "name");
  const char *field_type_id = attribute_text(attributes, "type");
  const ULONGEST *start = attribute_number(attributes, "start");
  const ULONGEST *end = attribute_number(attributes, "end");
  tdesc_type *t = data->current_type;

  if (field_type_id != nullptr) {
    if (data->current_type_is_flags)
      kvt_xml_error(parser, _("Cannot add typed field \"%s\" to flags"), field_name);
    if (data->current_type_size != 0)
      kvt_xml_error(parser, _("Explicitly sized type can not contain non-bitfield \"%s\""),
                    field_name);
    tdesc_type *field_type = tdesc_named_type(data->current_feature, field_type_id);
    // A type is defined once its element ends, so it cannot hold itself.
    if (field_type == nullptr || field_type == t)
      kvt_xml_error(parser, _("Field \"%s\" references undefined type \"%s\""), field_name,
                    field_type_id);
    tdesc_add_field(t, field_name, field_type);
    // Checked after each field, since any one of them may be what deepens the type.
    check_type_depth(parser, t);
  } else if (start == nullptr || end == nullptr) {
    kvt_xml_error(parser, _("Field \"%s\" has neither type nor bit position"), field_name);
  } else if (data->current_type_is_flags) {
    // In flags of 4 bytes, bit 31 falls in byte 3 and fits, while bit 32 falls in byte 4 and is
    // refused; with size 0 no flag fits. This check also bounds the cast to int below.
    if (*start / TARGET_CHAR_BIT >= static_cast<ULONGEST>(t->size))
      kvt_xml_error(parser, _("Flag \"%s\" does not fit in flags"), field_name);
    tdesc_add_flag(t, static_cast<int>(*start), field_name);
  } else {
    if (data->current_type_size == 0)
      kvt_xml_error(parser, _("Implicitly sized type can not contain bitfield \"%s\""),
                    field_name);
    // Together with the next check this keeps both positions within 0 to 63, so the casts to int
    // lose nothing.
    if (*end >= 64)
      kvt_xml_error(parser, _("Bitfield \"%s\" goes past 64 bits (unsupported)"), field_name);
    // Bits are numbered from the least significant, 0.
    if (*start > *end)
      kvt_xml_error(parser, _("Bitfield \"%s\" has start after end"), field_name);
    // Since start is not after end, testing end is enough. In a struct of 4 bytes, end 31 gives
    // byte 3 and fits; end 32 gives byte 4 and does not.
    if (*end / TARGET_CHAR_BIT >= data->current_type_size)
      kvt_xml_error(parser, _("Bitfield \"%s\" does not fit in struct"), field_name);
    tdesc_add_bitfield(t, field_name, static_cast<int>(*start), static_cast<int>(*end));
  }
}

// type, start and end are optional here because which of them are needed depends on the enclosing
// type; tdesc_start_field enforces that.
const kvt_xml_attribute field_attributes[] = {
    {"name", KVT_XML_AF_NONE, nullptr, nullptr},
    {"type", KVT_XML_AF_OPTIONAL, nullptr, nullptr},
    {"start", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_ulongest, nullptr},
    {"end", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_ulongest, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

// Shared by struct, union and flags, so one handler serves all three and has to tell them apart
// through the parsing data.
const kvt_xml_element struct_union_children[] = {
    {"field", field_attributes, nullptr, KVT_XML_EF_REPEATABLE, tdesc_start_field, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

// name and bitsize must stay mandatory, as tdesc_start_reg uses them without a null check. The
// optional ones get their defaults there.
const kvt_xml_attribute reg_attributes[] = {
    {"name", KVT_XML_AF_NONE, nullptr, nullptr},
    {"bitsize", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {"regnum", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_ulongest, nullptr},
    {"type", KVT_XML_AF_OPTIONAL, nullptr, nullptr},
    {"group", KVT_XML_AF_OPTIONAL, nullptr, nullptr},
    {"save-restore", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_enum, kvt_xml_enums_boolean},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

// Shared by struct and union, but only tdesc_start_struct reads the size.
const kvt_xml_attribute struct_union_attributes[] = {
    {"id", KVT_XML_AF_NONE, nullptr, nullptr},
    {"size", KVT_XML_AF_OPTIONAL, kvt_xml_parse_attr_ulongest, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_attribute flags_attributes[] = {
    {"id", KVT_XML_AF_NONE, nullptr, nullptr},
    {"size", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_attribute vector_attributes[] = {
    {"id", KVT_XML_AF_NONE, nullptr, nullptr},
    {"type", KVT_XML_AF_NONE, nullptr, nullptr},
    {"count", KVT_XML_AF_NONE, kvt_xml_parse_attr_ulongest, nullptr},
    {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const kvt_xml_attribute feature_attributes[] = {{"name", KVT_XML_AF_NONE, nullptr, nullptr},
                                                {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

const int OPTIONAL_REPEATABLE = KVT_XML_EF_OPTIONAL | KVT_XML_EF_REPEATABLE;

// Names in these tables must match the strings the handlers look up, and a null name ends each
// table.
const kvt_xml_element feature_children[] = {
    {"reg", reg_attributes, nullptr, OPTIONAL_REPEATABLE, tdesc_start_reg, nullptr},
    {"struct", struct_union_attributes, struct_union_children, OPTIONAL_REPEATABLE,
     tdesc_start_struct, nullptr},
    {"union", struct_union_attributes, struct_union_children, OPTIONAL_REPEATABLE,
     tdesc_start_union, nullptr},
    {"flags", flags_attributes, struct_union_children, OPTIONAL_REPEATABLE, tdesc_start_flags,
     nullptr},
    {"vector", vector_attributes, nullptr, OPTIONAL_REPEATABLE, tdesc_start_vector, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_attribute target_attributes[] = {{"version", KVT_XML_AF_NONE, nullptr, nullptr},
                                               {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};

// architecture and osabi are not marked repeatable, while compatible and feature are. The first
// three carry text and so have end handlers; a feature has to be created at its start, before its
// children arrive.
const kvt_xml_element target_children[] = {
    {"architecture", nullptr, nullptr, KVT_XML_EF_OPTIONAL, nullptr, tdesc_end_arch},
    {"osabi", nullptr, nullptr, KVT_XML_EF_OPTIONAL, nullptr, tdesc_end_osabi},
    {"compatible", nullptr, nullptr, OPTIONAL_REPEATABLE, nullptr, tdesc_end_compatible},
    {"feature", feature_attributes, feature_children, OPTIONAL_REPEATABLE, tdesc_start_feature,
     nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

const kvt_xml_element tdesc_elements[] = {
    {"target", target_attributes, target_children, KVT_XML_EF_NONE, tdesc_start_target, nullptr},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

// Turns a document into a description, trying the cheapest answer first: the raw text in
// plain_cache, then the expanded text in xml_cache, then a full parse. Descriptions returned
// belong to the caches and callers must not free them. Failures are not cached, so the same bad
// document is processed and warned about again.
const target_desc *tdesc_parse_xml(const char *document, xml_fetch_another fetcher,
                                   void *fetcher_baton) {
  bool plain = !may_include(document);
  if (plain) {
    auto known = plain_cache().find(document);
    if (known != plain_cache().end())
      return known->second;
  }
  char *expanded = xml_process_xincludes(_("target description"), document, fetcher,
                                         fetcher_baton, 0);
  if (expanded == nullptr) {
    warning(_("Could not load XML target description; ignoring"));
    return nullptr;
  }
  std::string text(expanded);
  xfree(expanded);

  auto cached = xml_cache().find(text);
  if (cached != xml_cache().end()) {
    // The expanded text was known although this raw text was not; recording the raw text too lets
    // the next identical document skip expansion.
    if (plain)
      plain_cache().emplace(document, cached->second);
    return cached->second;
  }

  // Owns the description until the parse has succeeded, so the early return below frees whatever
  // the handlers had built.
  std::unique_ptr<target_desc, void (*)(target_desc *)> tdesc(allocate_target_description(),
                                                             free_target_description);
  tdesc_parsing_data data;
  data.tdesc = tdesc.get();
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  kvt_xml_parser *parser =
      kvt_xml_create_parser_and_cleanup(_("target description"), tdesc_elements, &data);
  kvt_xml_use_dtd(parser, "kvt-target.dtd");
  int result = kvt_xml_parse(parser, text.c_str());
  // Destroys the parser while the data and the description it refers to still exist.
  do_cleanups(back_to);
  if (result != 0) {
    warning(_("Could not load XML target description; ignoring"));
    return nullptr;
  }
  // Ownership passes to the cache here. The text can be moved into the key because parsing is
  // over; the plain_cache entry uses the raw document, which is a separate string.
  const target_desc *parsed = tdesc.release();
  xml_cache().emplace(std::move(text), parsed);
  if (plain)
    plain_cache().emplace(document, parsed);
  return parsed;
}

// Has the shape of an inclusion fetcher, with the target as its baton, so one function reads both
// the main document and what it includes. Callers release the returned text with xfree.
char *fetch_available_features_from_target(const char *name, void *baton) {
  // Inclusions are read from the target object under their own names.
  return target_read_stralloc(static_cast<target_ops *>(baton),
                              TARGET_OBJECT_AVAILABLE_FEATURES, name);
}

} // namespace

const target_desc *file_read_description_xml(const char *filename) {
  // The file name is used as given, with no base directory.
  char *text = xml_fetch_content_from_file(filename, nullptr);
  if (text == nullptr) {
    warning(_("Could not open \"%s\""), filename);
    return nullptr;
  }
  std::unique_ptr<char, void (*)(void *)> holder(text, xfree);

  // The user chose the file, so its inclusions come from its directory.
  std::string dirname(filename);
  size_t slash = dirname.find_last_of('/');
  if (slash == std::string::npos) {
    dirname.clear();
  } else {
    // Cuts the file name and the slashes before it: "dir//a.xml" gives "dir". For "/a.xml" nothing
    // but slashes is left, so one is kept and the directory is "/".
    size_t last = dirname.find_last_not_of('/', slash);
    dirname.erase(last == std::string::npos ? 1 : last + 1);
  }
  // A bare file name leaves no directory, and the null baton then makes inclusions resolve as the
  // file itself did. dirname has to outlive this call, as the fetcher is handed a pointer into it.
  return tdesc_parse_xml(text, xml_fetch_content_from_file,
                         dirname.empty() ? nullptr : const_cast<char *>(dirname.c_str()));
}

const target_desc *target_read_description_xml(target_ops *ops) {
  char *text = fetch_available_features_from_target("target.xml", ops);
  // A target without a description is an ordinary case, so unlike an unreadable file it gives no
  // warning.
  if (text == nullptr)
    return nullptr;
  std::unique_ptr<char, void (*)(void *)> holder(text, xfree);
  return tdesc_parse_xml(text, fetch_available_features_from_target, ops);
}
