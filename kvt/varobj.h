// Variable objects: named, long-lived handles a front end keeps on an
// expression of the program or on one component of it, with children
// made on demand, display formats, assignment and change detection after
// each stop.
#ifndef KVT_VAROBJ_H
#define KVT_VAROBJ_H

#include <string>
#include <vector>

#include "kvt/defs.h"
#include "kvt/observer.h"

struct varobj;
struct type;
struct value;

enum varobj_display_format {
  FORMAT_NATURAL,
  FORMAT_BINARY,
  FORMAT_DECIMAL,
  FORMAT_HEXADECIMAL,
  FORMAT_OCTAL
};

enum varobj_type { USE_SPECIFIED_FRAME, USE_CURRENT_FRAME, USE_SELECTED_FRAME };

enum varobj_scope_status { VAROBJ_IN_SCOPE, VAROBJ_NOT_IN_SCOPE, VAROBJ_INVALID };

enum varobj_languages { vlang_unknown, vlang_c, vlang_cplus, vlang_java };

extern const char *const varobj_format_string[];
extern const char *const varobj_language_string[];

struct varobj_update_result {
  varobj *var;
  int type_changed;
  int children_changed;
  int changed;
  enum varobj_scope_status status;
  // Used during the walk only: the value is already installed.
  int value_installed;
  std::vector<varobj *> new_children;
};

// A root from EXPRESSION; a null OBJNAME makes a temporary object that is
// not registered.  Null when the expression does not parse or names a
// type; throws when its frame is missing or the name is taken.
varobj *varobj_create(const char *objname, const char *expression, CORE_ADDR frame,
                      enum varobj_type type);
// The next automatic name, "var" and a number never used before.
char *varobj_gen_name(void);
// The registered object of exactly NAME; throws "Variable object not found".
varobj *varobj_get_handle(const char *name);
// Deletes VAR and its descendants (only the descendants with
// ONLY_CHILDREN); the number of named objects deleted.
int varobj_delete(varobj *var, char ***dellist, int only_children);

const char *varobj_get_objname(const varobj *var);
enum varobj_display_format varobj_set_display_format(varobj *var, enum varobj_display_format format);
enum varobj_display_format varobj_get_display_format(const varobj *var);
void varobj_set_frozen(varobj *var, int frozen);
int varobj_get_frozen(const varobj *var);
int varobj_get_thread_id(const varobj *var);
int varobj_floating_p(const varobj *var);
type *varobj_get_kvt_type(const varobj *var);
enum varobj_languages varobj_get_language(const varobj *var);
// New strings (null for none).
char *varobj_get_expression(varobj *var);
char *varobj_get_type(varobj *var);
char *varobj_get_value(varobj *var);
char *varobj_get_formatted_value(varobj *var, enum varobj_display_format format);
char *varobj_get_display_hint(varobj *var);
// The object's full expression; empty for an access group.
const char *varobj_get_path_expr(varobj *var);

int varobj_get_num_children(varobj *var);
// Makes every missing child and clamps *FROM and *TO to the children.
const std::vector<varobj *> &varobj_list_children(varobj *var, int *from, int *to);
int varobj_has_more(varobj *var, int to);
void varobj_set_child_range(varobj *var, int from, int to);
void varobj_get_child_range(const varobj *var, int *from, int *to);
int varobj_pretty_printed_p(const varobj *var);
void varobj_enable_pretty_printing(void);
// VISUALIZER, a Python expression, gives the printer factory of VAR from
// now on; "None" shows the raw value.  The children are made afresh.
void varobj_set_visualizer(varobj *var, const char *visualizer);

int varobj_editable_p(varobj *var);
int varobj_get_attributes(varobj *var);
int varobj_value_is_changeable_p(varobj *var);
// Assigns EXPRESSION; 1 on success, 0 when it does not evaluate or the
// assignment fails.  A parse error is thrown.
int varobj_set_value(varobj *var, const char *expression);

// The changes of VAR (which a floating root may replace through *VARP);
// EXPLICIT when the front end named it.
std::vector<varobj_update_result> varobj_update(varobj **varp, int explicit_p);

// Calls FUNC on every root, newest first; FUNC may delete the root.
void all_root_varobjs(void (*func)(varobj *var, void *data), void *data);
// After the symbols were re-read: roots of local expressions become
// invalid, roots of global ones are made again under the same name.
void varobj_invalidate(void);

extern int varobjdebug;

#endif
