// The XML reading layer over expat: a scope stack follows the element
// tables as the document opens and closes elements; handler errors are
// caught at each callback (they must not unwind through expat) and end
// the parse with one warning.
#include "kvt/xml/xml-support.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <expat.h>
#include <optional>
#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"

int debug_xml;

const kvt_xml_enum kvt_xml_enums_boolean[] = {{"yes", 1}, {"no", 0}, {nullptr, 0}};

namespace {

const int MAX_XINCLUDE_DEPTH = 30;
const char XINCLUDE_NS_INCLUDE[] = "http://www.w3.org/2001/XInclude!include";

struct xml_builtin_entry {
  const char *name;
  const char *text;
};
const xml_builtin_entry xml_builtin[] = {
#define XML_BUILTIN(name, text) {name, text},
#include "kvt/xml/xml-builtin.def"
#undef XML_BUILTIN
    {nullptr, nullptr}};

struct scope_level {
  const kvt_xml_element *elements;
  const kvt_xml_element *element = nullptr;
  unsigned seen = 0;
  std::optional<std::string> body;
};

} // namespace

struct kvt_xml_parser {
  XML_Parser expat_parser = nullptr;
  const char *name = nullptr;
  void *user_data = nullptr;
  std::vector<scope_level> scopes;
  kvt_exception error = exception_none;
  std::string error_message;
  int last_line = 0;
  const char *dtd_name = nullptr;
  bool is_xinclude = false;
};

namespace {

void xml_parser_cleanup(void *arg) {
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(arg);
  if (parser->expat_parser != nullptr)
    XML_ParserFree(parser->expat_parser);
  delete parser;
}

// Runs BODY; an error is kept in the parser and stops expat.
template <typename F> void guarded(kvt_xml_parser *parser, F &&body) {
  kvt_exception e = kvt_catch(uiout, mask_all, body);
  if (e.reason < 0) {
    parser->error = e;
    parser->error_message = e.message != nullptr ? e.message : "";
    parser->error.message = parser->error_message.c_str();
    XML_StopParser(parser->expat_parser, XML_FALSE);
  }
}

void start_element(kvt_xml_parser *parser, const XML_Char *name, const XML_Char **attrs) {
  scope_level &outer = parser->scopes.back();
  const kvt_xml_element *allowed = outer.elements;
  parser->scopes.push_back(scope_level{nullptr, nullptr, 0, std::nullopt});
  scope_level &scope = parser->scopes.back();
  kvt_xml_debug(parser, _("Entering element <%s>"), name);

  const kvt_xml_element *element = allowed;
  unsigned seen = 1;
  for (; element != nullptr && element->name != nullptr; element++, seen <<= 1)
    if (strcmp(element->name, name) == 0)
      break;

  if (element == nullptr || element->name == nullptr) {
    if (parser->is_xinclude) {
      // An inclusion may stand at any depth of any document.
      scope.elements = allowed;
      XML_DefaultCurrent(parser->expat_parser);
    } else {
      kvt_xml_debug(parser, _("Element <%s> unknown"), name);
    }
    return;
  }

  scope_level &outer_again = parser->scopes[parser->scopes.size() - 2];
  if (!(element->flags & KVT_XML_EF_REPEATABLE) && (seen & outer_again.seen))
    kvt_xml_error(parser, _("Element <%s> only expected once"), element->name);
  outer_again.seen |= seen;

  std::vector<kvt_xml_value> attributes;
  struct value_freer {
    std::vector<kvt_xml_value> &v;
    ~value_freer() {
      for (kvt_xml_value &a : v)
        xfree(a.value);
    }
  } freer{attributes};

  for (const kvt_xml_attribute *attribute = element->attributes;
       attribute != nullptr && attribute->name != nullptr; attribute++) {
    const XML_Char **p;
    for (p = attrs; *p != nullptr; p += 2)
      if (strcmp(attribute->name, p[0]) == 0)
        break;
    const char *val = *p != nullptr ? p[1] : nullptr;
    if (*p != nullptr && val == nullptr) {
      kvt_xml_debug(parser, _("Attribute \"%s\" missing a value"), attribute->name);
      continue;
    }
    if (*p == nullptr && !(attribute->flags & KVT_XML_AF_OPTIONAL))
      kvt_xml_error(parser, _("Required attribute \"%s\" of <%s> not specified"),
                    attribute->name, element->name);
    if (*p == nullptr)
      continue;
    kvt_xml_debug(parser, _("Parsing attribute %s=\"%s\""), attribute->name, val);
    void *parsed = attribute->handler != nullptr ? attribute->handler(parser, attribute, val)
                                                 : xstrdup(val);
    attributes.push_back({attribute->name, parsed});
  }

  if (debug_xml) {
    for (const XML_Char **p = attrs; *p != nullptr; p += 2) {
      const kvt_xml_attribute *attribute = element->attributes;
      for (; attribute != nullptr && attribute->name != nullptr; attribute++)
        if (strcmp(attribute->name, p[0]) == 0)
          break;
      if (attribute == nullptr || attribute->name == nullptr)
        kvt_xml_debug(parser, _("Ignoring unknown attribute %s"), p[0]);
    }
  }

  if (element->start_handler != nullptr)
    element->start_handler(parser, element, parser->user_data, attributes);

  scope_level &mine = parser->scopes.back();
  mine.element = element;
  mine.elements = element->children;
}

void XMLCALL start_element_cb(void *data, const XML_Char *name, const XML_Char **attrs) {
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(data);
  if (parser->error.reason < 0)
    return;
  guarded(parser, [&] { start_element(parser, name, attrs); });
}

void end_element(kvt_xml_parser *parser, const XML_Char *name) {
  kvt_xml_debug(parser, _("Leaving element <%s>"), name);
  scope_level &scope = parser->scopes.back();
  unsigned seen = 1;
  for (const kvt_xml_element *e = scope.elements; e != nullptr && e->name != nullptr;
       e++, seen <<= 1)
    if ((scope.seen & seen) == 0 && (e->flags & KVT_XML_EF_OPTIONAL) == 0)
      kvt_xml_error(parser, _("Required element <%s> is missing"), e->name);

  if (scope.element != nullptr && scope.element->end_handler != nullptr) {
    std::string body = scope.body.value_or("");
    const char *ws = " \t\n\v\f\r";
    size_t last = body.find_last_not_of(ws);
    body.erase(last == std::string::npos ? 0 : last + 1);
    body.erase(0, body.find_first_not_of(ws) == std::string::npos ? body.size()
                                                                   : body.find_first_not_of(ws));
    scope.element->end_handler(parser, scope.element, parser->user_data, body.c_str());
  } else if (scope.element == nullptr) {
    XML_DefaultCurrent(parser->expat_parser);
  }
  parser->scopes.pop_back();
}

void XMLCALL end_element_cb(void *data, const XML_Char *name) {
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(data);
  if (parser->error.reason < 0)
    return;
  guarded(parser, [&] { end_element(parser, name); });
}

void XMLCALL character_data_cb(void *data, const XML_Char *s, int len) {
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(data);
  if (parser->error.reason < 0)
    return;
  scope_level &scope = parser->scopes.back();
  if (!scope.body)
    scope.body.emplace();
  scope.body->append(s, static_cast<size_t>(len));
}

int XMLCALL external_entity_cb(XML_Parser expat_parser, const XML_Char *context,
                               const XML_Char *base, const XML_Char *system_id,
                               const XML_Char *public_id) {
  (void)base;
  (void)public_id;
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(XML_GetUserData(expat_parser));
  const char *text;
  if (system_id == nullptr) {
    text = fetch_xml_builtin(parser->dtd_name);
    if (text == nullptr)
      internal_error(__FILE__, __LINE__, _("could not locate built-in DTD %s"),
                     parser->dtd_name);
  } else {
    text = fetch_xml_builtin(system_id);
    if (text == nullptr)
      return XML_STATUS_ERROR;
  }
  XML_Parser entity_parser = XML_ExternalEntityParserCreate(expat_parser, context, nullptr);
  if (entity_parser == nullptr)
    return XML_STATUS_ERROR;
  XML_SetElementHandler(entity_parser, nullptr, nullptr);
  XML_SetDoctypeDeclHandler(entity_parser, nullptr, nullptr);
  XML_SetXmlDeclHandler(entity_parser, nullptr);
  XML_SetDefaultHandler(entity_parser, nullptr);
  XML_SetUserData(entity_parser, nullptr);
  enum XML_Status status =
      XML_Parse(entity_parser, text, static_cast<int>(strlen(text)), 1);
  XML_ParserFree(entity_parser);
  return status;
}

bool parse_number(const char *text, ULONGEST *value) {
  if (*text == '\0')
    return false;
  const char *endptr;
  *value = strtoulst(text, &endptr, 0);
  return *endptr == '\0';
}

// The inclusion pass.
struct xinclude_parsing_data {
  std::string output;
  int skip_depth = 0;
  int include_depth;
  xml_fetch_another fetcher;
  void *fetcher_baton;
};

void xinclude_start_include(kvt_xml_parser *parser, const kvt_xml_element *, void *user_data,
                            std::vector<kvt_xml_value> &attributes) {
  xinclude_parsing_data *data = static_cast<xinclude_parsing_data *>(user_data);
  const char *href = static_cast<const char *>(attributes[0].value);
  kvt_xml_debug(parser, _("Processing XInclude of \"%s\""), href);
  if (data->include_depth > MAX_XINCLUDE_DEPTH)
    kvt_xml_error(parser, _("Maximum XInclude depth (%d) exceeded"), MAX_XINCLUDE_DEPTH);
  char *text = data->fetcher(href, data->fetcher_baton);
  if (text == nullptr)
    kvt_xml_error(parser, _("Could not load XML document \"%s\""), href);
  std::unique_ptr<char, decltype(&xfree)> text_holder(text, &xfree);
  char *output = xml_process_xincludes(parser->name, text, data->fetcher,
                                       data->fetcher_baton, data->include_depth + 1);
  if (output == nullptr)
    kvt_xml_error(parser, _("Parsing \"%s\" failed"), href);
  data->output += output;
  xfree(output);
  data->skip_depth++;
}

void xinclude_end_include(kvt_xml_parser *, const kvt_xml_element *, void *user_data,
                          const char *) {
  static_cast<xinclude_parsing_data *>(user_data)->skip_depth--;
}

void XMLCALL xml_xinclude_default(void *data_, const XML_Char *s, int len) {
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(data_);
  xinclude_parsing_data *data = static_cast<xinclude_parsing_data *>(parser->user_data);
  if (data->skip_depth == 0)
    data->output.append(s, static_cast<size_t>(len));
}

void XMLCALL xml_xinclude_start_doctype(void *data_, const XML_Char *, const XML_Char *,
                                        const XML_Char *, int) {
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(data_);
  static_cast<xinclude_parsing_data *>(parser->user_data)->skip_depth++;
}

void XMLCALL xml_xinclude_end_doctype(void *data_) {
  kvt_xml_parser *parser = static_cast<kvt_xml_parser *>(data_);
  static_cast<xinclude_parsing_data *>(parser->user_data)->skip_depth--;
}

void XMLCALL xml_xinclude_xml_decl(void *, const XML_Char *, const XML_Char *, int) {
  // The declaration of an included document does not belong in the result.
}

const kvt_xml_attribute xinclude_attributes[] = {{"href", KVT_XML_AF_NONE, nullptr, nullptr},
                                                 {nullptr, KVT_XML_AF_NONE, nullptr, nullptr}};
const kvt_xml_element xinclude_elements[] = {
    {XINCLUDE_NS_INCLUDE, xinclude_attributes, nullptr,
     KVT_XML_EF_REPEATABLE | KVT_XML_EF_OPTIONAL, xinclude_start_include, xinclude_end_include},
    {nullptr, nullptr, nullptr, KVT_XML_EF_NONE, nullptr, nullptr}};

void show_debug_xml(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("XML debugging is %s.\n"), value);
}

} // namespace

kvt_xml_parser *kvt_xml_create_parser_and_cleanup(const char *name,
                                                  const kvt_xml_element *elements,
                                                  void *user_data) {
  kvt_xml_parser *parser = new kvt_xml_parser;
  parser->expat_parser = XML_ParserCreateNS(nullptr, '!');
  if (parser->expat_parser == nullptr) {
    delete parser;
    nomem(0);
  }
  parser->name = name;
  parser->user_data = user_data;
  XML_SetUserData(parser->expat_parser, parser);
  XML_SetElementHandler(parser->expat_parser, start_element_cb, end_element_cb);
  XML_SetCharacterDataHandler(parser->expat_parser, character_data_cb);
  parser->scopes.push_back(scope_level{elements, nullptr, 0, std::nullopt});
  make_cleanup(xml_parser_cleanup, parser);
  return parser;
}

void kvt_xml_use_dtd(kvt_xml_parser *parser, const char *dtd_name) {
  parser->dtd_name = dtd_name;
  XML_SetParamEntityParsing(parser->expat_parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
  XML_SetExternalEntityRefHandler(parser->expat_parser, external_entity_cb);
  enum XML_Error err = XML_UseForeignDTD(parser->expat_parser, XML_TRUE);
  if (err != XML_ERROR_NONE)
    internal_error(__FILE__, __LINE__, _("XML_UseForeignDTD failed: %s"), XML_ErrorString(err));
}

int kvt_xml_parse(kvt_xml_parser *parser, const char *buffer) {
  kvt_xml_debug(parser, _("Starting:\n%s"), buffer);
  enum XML_Status status =
      XML_Parse(parser->expat_parser, buffer, static_cast<int>(strlen(buffer)), 1);
  if (status == XML_STATUS_OK && parser->error.reason == 0)
    return 0;

  std::string error_string;
  if (parser->error.reason == reason_error && parser->error.code == err_xml_parse) {
    error_string = parser->error_message;
  } else if (status == XML_STATUS_ERROR) {
    error_string = XML_ErrorString(XML_GetErrorCode(parser->expat_parser));
  } else {
    kvt_exception e = parser->error;
    throw_exception(e);
  }
  if (parser->last_line != 0)
    warning(_("while parsing %s (at line %d): %s"), parser->name, parser->last_line,
            error_string.c_str());
  else
    warning(_("while parsing %s: %s"), parser->name, error_string.c_str());
  return -1;
}

void kvt_xml_error(kvt_xml_parser *parser, const char *format, ...) {
  parser->last_line = static_cast<int>(XML_GetCurrentLineNumber(parser->expat_parser));
  va_list ap;
  va_start(ap, format);
  throw_verror(err_xml_parse, format, ap);
}

void kvt_xml_debug(kvt_xml_parser *parser, const char *format, ...) {
  if (!debug_xml)
    return;
  va_list ap;
  va_start(ap, format);
  char *message = xstrvprintf(format, ap);
  va_end(ap);
  int line = static_cast<int>(XML_GetCurrentLineNumber(parser->expat_parser));
  if (line != 0)
    fprintf_unfiltered(kvt_stderr, "%s (line %d): %s\n", parser->name, line, message);
  else
    fprintf_unfiltered(kvt_stderr, "%s: %s\n", parser->name, message);
  xfree(message);
}

void *kvt_xml_parse_attr_ulongest(kvt_xml_parser *parser, const kvt_xml_attribute *attribute,
                                  const char *value) {
  ULONGEST result;
  if (!parse_number(value, &result))
    kvt_xml_error(parser, _("Can't convert %s=\"%s\" to an integer"), attribute->name, value);
  ULONGEST *ret = static_cast<ULONGEST *>(xmalloc(sizeof(ULONGEST)));
  *ret = result;
  return ret;
}

void *kvt_xml_parse_attr_enum(kvt_xml_parser *parser, const kvt_xml_attribute *attribute,
                              const char *value) {
  const kvt_xml_enum *enums = static_cast<const kvt_xml_enum *>(attribute->handler_data);
  for (; enums->name != nullptr; enums++)
    if (strcasecmp(enums->name, value) == 0)
      break;
  if (enums->name == nullptr)
    kvt_xml_error(parser, _("Unknown attribute value %s=\"%s\""), attribute->name, value);
  ULONGEST *ret = static_cast<ULONGEST *>(xmalloc(sizeof(ULONGEST)));
  *ret = enums->value;
  return ret;
}

ULONGEST kvt_xml_parse_ulongest(kvt_xml_parser *parser, const char *value) {
  ULONGEST result;
  if (!parse_number(value, &result))
    kvt_xml_error(parser, _("Can't convert \"%s\" to an integer"), value);
  return result;
}

char *xml_process_xincludes(const char *name, const char *text, xml_fetch_another fetcher,
                            void *fetcher_baton, int depth) {
  xinclude_parsing_data data;
  data.include_depth = depth;
  data.fetcher = fetcher;
  data.fetcher_baton = fetcher_baton;

  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  kvt_xml_parser *parser = kvt_xml_create_parser_and_cleanup(name, xinclude_elements, &data);
  parser->is_xinclude = true;
  XML_SetCharacterDataHandler(parser->expat_parser, nullptr);
  XML_SetDefaultHandler(parser->expat_parser, xml_xinclude_default);
  XML_SetXmlDeclHandler(parser->expat_parser, xml_xinclude_xml_decl);
  if (depth > 0)
    XML_SetDoctypeDeclHandler(parser->expat_parser, xml_xinclude_start_doctype,
                              xml_xinclude_end_doctype);
  kvt_xml_use_dtd(parser, "xinclude.dtd");

  char *result = nullptr;
  if (kvt_xml_parse(parser, text) == 0) {
    result = xstrdup(data.output.c_str());
    if (depth == 0)
      kvt_xml_debug(parser, _("XInclude processing succeeded."));
  }
  do_cleanups(back_to);
  return result;
}

const char *fetch_xml_builtin(const char *filename) {
  for (const xml_builtin_entry *p = xml_builtin; p->name != nullptr; p++)
    if (strcmp(p->name, filename) == 0)
      return p->text;
  return nullptr;
}

LONGEST xml_builtin_xfer_partial(const char *filename, unsigned char *readbuf,
                                 const unsigned char *writebuf, ULONGEST offset, LONGEST len) {
  kvt_assert(readbuf != nullptr && writebuf == nullptr);
  const char *buf = fetch_xml_builtin(filename);
  if (buf == nullptr)
    return -1;
  ULONGEST len_avail = strlen(buf);
  if (offset >= len_avail)
    return 0;
  if (static_cast<ULONGEST>(len) > len_avail - offset)
    len = static_cast<LONGEST>(len_avail - offset);
  memcpy(readbuf, buf + offset, static_cast<size_t>(len));
  return len;
}

char *xml_fetch_content_from_file(const char *filename, void *baton) {
  const char *dirname = static_cast<const char *>(baton);
  FILE *file;
  if (dirname != nullptr && *dirname != '\0') {
    std::string fullname = std::string(dirname) + "/" + filename;
    file = fopen(fullname.c_str(), "r");
  } else {
    file = fopen(filename, "r");
  }
  if (file == nullptr)
    return nullptr;

  size_t len = 4096, offset = 0;
  char *text = static_cast<char *>(xmalloc(len));
  for (;;) {
    size_t bytes_read = fread(text + offset, 1, len - offset - 1, file);
    if (ferror(file)) {
      warning(_("Read error from \"%s\""), filename);
      fclose(file);
      xfree(text);
      return nullptr;
    }
    offset += bytes_read;
    if (feof(file))
      break;
    len = len * 2;
    text = static_cast<char *>(xrealloc(text, len));
  }
  fclose(file);
  text[offset] = '\0';
  return text;
}

char *xml_escape_text(const char *text) {
  size_t special = 0, i;
  for (i = 0; text[i] != '\0'; i++)
    switch (text[i]) {
    case '\'':
    case '"':
      special += 5;
      break;
    case '&':
      special += 4;
      break;
    case '<':
    case '>':
      special += 3;
      break;
    default:
      break;
    }
  char *result = static_cast<char *>(xmalloc(i + special + 1));
  char *out = result;
  for (i = 0; text[i] != '\0'; i++) {
    const char *entity = nullptr;
    switch (text[i]) {
    case '\'':
      entity = "&apos;";
      break;
    case '"':
      entity = "&quot;";
      break;
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    default:
      *out++ = text[i];
      continue;
    }
    size_t n = strlen(entity);
    memcpy(out, entity, n);
    out += n;
  }
  *out = '\0';
  return result;
}

void obstack_xml_printf(std::string *out, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  for (const char *f = format; *f != '\0'; f++) {
    if (*f == '%') {
      f++;
      if (*f == 's') {
        char *escaped = xml_escape_text(va_arg(ap, const char *));
        *out += escaped;
        xfree(escaped);
        continue;
      }
      if (*f == '\0')
        break;
    }
    *out += *f;
  }
  va_end(ap);
}

void _initialize_xml_support(void) {
  add_setshow_boolean_cmd("xml", class_maintenance, &debug_xml, _("Set XML parser debugging."),
                          _("Show XML parser debugging."),
                          _("When set, debugging messages for XML parsers are displayed."),
                          nullptr, show_debug_xml, &setdebuglist, &showdebuglist);
}
