// Tables of operating-system data a target supplies (processes and the
// like): items of named columns, shown by "info os".
#ifndef KVT_TDESC_OSDATA_H
#define KVT_TDESC_OSDATA_H

#include <string>
#include <vector>

struct cleanup;

struct osdata_column {
  std::string name;
  std::string value;
};

struct osdata_item {
  std::vector<osdata_column> columns;
};

struct osdata {
  std::string type;
  std::vector<osdata_item> items;
};

// A table, or null (after warning) when the document cannot be used.
osdata *osdata_parse(const char *xml);
// The target's table of TYPE (null: the list of types); an error when the
// target gives none.  The caller frees it.
osdata *get_osdata(const char *type);
void osdata_free(osdata *osdata);
cleanup *make_cleanup_osdata_free(osdata *data);
// The value of the item's first column of that name, or null.
const char *get_osdata_column(const osdata_item *item, const char *name);

#endif
