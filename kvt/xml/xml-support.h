// The one table-driven XML reader every document goes through: target
// descriptions, memory maps, library lists, OS data, thread lists and
// system-call tables.  A reader gives static tables of the elements that
// may appear where, their attributes and handlers; this layer walks the
// document with expat, checks its structure, converts attributes and
// collects body text.
#ifndef KVT_XML_XML_SUPPORT_H
#define KVT_XML_XML_SUPPORT_H

#include <string>
#include <vector>

#include "kvt/defs.h"
#include "kvt/format.h"

struct kvt_xml_parser;
struct kvt_xml_element;
struct kvt_xml_attribute;

struct kvt_xml_value {
  const char *name;
  void *value;
};

typedef void *(kvt_xml_attribute_handler)(kvt_xml_parser *parser,
                                          const kvt_xml_attribute *attribute, const char *value);
typedef void(kvt_xml_element_start_handler)(kvt_xml_parser *parser,
                                            const kvt_xml_element *element, void *user_data,
                                            std::vector<kvt_xml_value> &attributes);
typedef void(kvt_xml_element_end_handler)(kvt_xml_parser *parser,
                                          const kvt_xml_element *element, void *user_data,
                                          const char *body_text);

enum kvt_xml_attribute_flag { KVT_XML_AF_NONE = 0, KVT_XML_AF_OPTIONAL = 1 };
enum kvt_xml_element_flag {
  KVT_XML_EF_NONE = 0,
  KVT_XML_EF_OPTIONAL = 1,
  KVT_XML_EF_REPEATABLE = 2
};

struct kvt_xml_attribute {
  const char *name;
  int flags;
  kvt_xml_attribute_handler *handler;
  const void *handler_data;
};

struct kvt_xml_element {
  const char *name;
  const kvt_xml_attribute *attributes;
  const kvt_xml_element *children;
  int flags;
  kvt_xml_element_start_handler *start_handler;
  kvt_xml_element_end_handler *end_handler;
};

struct kvt_xml_enum {
  const char *name;
  ULONGEST value;
};
extern const kvt_xml_enum kvt_xml_enums_boolean[];

// A parser freed by the cleanup pushed with it.
kvt_xml_parser *kvt_xml_create_parser_and_cleanup(const char *name,
                                                  const kvt_xml_element *elements,
                                                  void *user_data);
void kvt_xml_use_dtd(kvt_xml_parser *parser, const char *dtd_name);
// 0 on success; -1 after warning about the problem.
int kvt_xml_parse(kvt_xml_parser *parser, const char *buffer);
[[noreturn]] void kvt_xml_error(kvt_xml_parser *parser, const char *format, ...)
    KVT_PRINTF(2, 3);
void kvt_xml_debug(kvt_xml_parser *parser, const char *format, ...) KVT_PRINTF(2, 3);

void *kvt_xml_parse_attr_ulongest(kvt_xml_parser *parser, const kvt_xml_attribute *attribute,
                                  const char *value);
void *kvt_xml_parse_attr_enum(kvt_xml_parser *parser, const kvt_xml_attribute *attribute,
                              const char *value);
ULONGEST kvt_xml_parse_ulongest(kvt_xml_parser *parser, const char *value);

// Inclusion: the fetcher returns a new document text (xmalloc) or null.
typedef char *(*xml_fetch_another)(const char *href, void *baton);
char *xml_process_xincludes(const char *name, const char *text, xml_fetch_another fetcher,
                            void *fetcher_baton, int depth);
const char *fetch_xml_builtin(const char *filename);
LONGEST xml_builtin_xfer_partial(const char *filename, unsigned char *readbuf,
                                 const unsigned char *writebuf, ULONGEST offset, LONGEST len);
char *xml_fetch_content_from_file(const char *filename, void *baton);
char *xml_escape_text(const char *text);
// Appends FORMAT to OUT, each "%s" replaced by the escaped next argument.
void obstack_xml_printf(std::string *out, const char *format, ...);

extern int debug_xml;

#endif
