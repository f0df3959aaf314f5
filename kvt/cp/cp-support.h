// C++ names in their demangled form: the parser that turns them into the
// demangler's component trees, the printer that turns trees back into
// text, and the utilities that take names apart and canonicalise them.
//
// Names returned as char * are new heap strings that the caller frees with
// xfree; a null result means that the operation does not apply to the name.
#ifndef KVT_CP_CP_SUPPORT_H
#define KVT_CP_CP_SUPPORT_H

struct demangle_component;
struct cmd_list_element;

// The tree of a demangled name, or null.  On a failed parse with a
// message, *ERRMSG (when ERRMSG is given) points at a static text
// "MESSAGE, near `REST'" valid until the next failure.  The tree points
// into DEMANGLED_NAME and lives until the next call; one parse at a time.
struct demangle_component *cp_demangled_name_to_comp(const char *demangled_name,
                                                     const char **errmsg);

// TREE printed with parameters and ANSI qualifiers, or null.
char *cp_comp_to_string(struct demangle_component *tree, int estimated_len);

// The value of the backslash escape at *STRING_PTR, advancing past it.
int cp_parse_escape(const char **string_ptr);

// Scanning qualified names without a parse: the index just past the first
// "::"-separated component, and the length of everything before the last
// top-level "::".
unsigned int cp_find_first_component(const char *name);
unsigned int cp_entire_prefix_len(const char *name);
void demangled_name_complaint(const char *name);

char *cp_canonicalize_string(const char *string);
char *cp_func_name(const char *full_name);
char *cp_remove_params(const char *demangled_name);
char *method_name_from_physname(const char *physname);
char *cp_class_name_from_physname(const char *physname);

// The length of a valid operator name at the start of INPUT, or 0.
int cp_validate_operator(const char *input);

struct block;
struct symbol;
struct type;

// The class type named CLASS_NAME (from a virtual table's symbol), or null
// after a warning.
// The block the C++ lookups start from: the selected frame's innermost
// block (get_selected_block), or, when a unit test without frames names
// one, cp_test_selected_block.
struct block *cp_selected_block(void);
extern struct block *cp_test_selected_block;

struct type *cp_lookup_rtti_type(const char *class_name, struct block *block);

// Overload candidates for FUNC_NAME in NAMESPACE ("" for the global one):
// a new null-terminated array that the caller frees with xfree.
struct symbol **make_symbol_overload_list(const char *func_name, const char *the_namespace);
// Appends the candidates that argument-dependent lookup finds for the
// argument types to the list most recently started; the array may move.
struct symbol **make_symbol_overload_list_adl(struct type **arg_types, int nargs,
                                              const char *func_name);

// Sub-commands of "maintenance cplus".
extern cmd_list_element *maint_cplus_cmd_list;

#endif
