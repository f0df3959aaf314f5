// Member lookup and overload resolution for C++: data members through
// anonymous members and base classes, the overloads of a method, and the
// choice of the best function or method for a call.
#ifndef KVT_CP_CP_VALOPS_H
#define KVT_CP_CP_VALOPS_H

#include "kvt/cp/cp-overload.h"

struct fn_field;
struct symbol;
struct type;
struct value;

// Whether calls are resolved among overloads (the "overload-resolution"
// setting).
extern int overload_resolution;

enum oload_search_type { NON_METHOD, METHOD, BOTH };

// The data member NAME of OBJECT viewed as TYPE at byte OFFSET inside it
// (or, LOOKING_FOR_BASECLASS, the base-class subobject NAME), or null.
value *search_struct_field(const char *name, value *object, int offset, type *t,
                           int looking_for_baseclass);

// The overloads of method NAME of the class of *OBJECTP (through pointers
// and references), from the class itself or the first base that has it.
fn_field *value_find_oload_method_list(value **objectp, const char *name, int offset,
                                       int *num_fns, type **basetype, int *boffset);

// Chooses the best overload of NAME (or of FSYM's name) for arguments of
// ARG_TYPES, of KINDS (or null when only their types are known; for a
// method the object's comes first): 0 for a standard match, 10 for a
// non-standard one.  Sets *VALP to a chosen method or *SYMP to a chosen
// function.
int find_overload_match(type **arg_types, int nargs, const char *name,
                        enum oload_search_type method, int lax, value **objp, symbol *fsym,
                        value **valp, symbol **symp, int *staticp, int no_adl,
                        const arg_kind *kinds = nullptr);

// The member or method NAME of *ARGP for "." and "->" (ARGS, null-ended
// with the object first, or null when not called); ERR names what the
// object should have been.
value *value_struct_elt(value **argp, value **args, const char *name, int *static_memfuncp,
                        const char *err);
// CURTYPE::NAME for a class or namespace CURTYPE: the member's value, or
// with WANT_ADDRESS a pointer to it (a member pointer for a non-static
// member); EXPECT_TYPE picks among overloads.  NOSIDE is an evaluation
// mode.
value *value_aggregate_elt(type *curtype, const char *name, type *expect_type, int want_address,
                           int noside);
// For a call spelled CURTYPE::NAME (a qualified method): the function of
// the virtual method NAME of CURTYPE or its first base that has it,
// reached without the virtual table; null when NAME is not virtual there
// or is overloaded.  A virtual NAME with no code of its own (inlined
// everywhere) is the error "Cannot evaluate function -- may be inlined",
// never the override the table would give.
value *value_qualified_virtual_method(type *curtype, const char *name);
// VAL completed to its most-derived object, from RTYPE and its companions
// when given, else from the C++ ABI.
value *value_full_object(value *val, type *rtype, int full, int top, int using_enc);

// Whether NAME is "~" and the name of class TYPE (without template
// arguments); other "~" names are an error.
int destructor_name_p(const char *name, type *t);
// Whether class TYPE or one of its bases has a data member or method NAME.
int check_field(type *t, const char *name);

// The variable NAME of the selected frame's function (COMPLAIN: errors,
// else null when anything is missing), and the current language's object
// ("this"), null when the language has none.
value *value_of_local(const char *name, int complain);
value *value_of_this(int complain);

#endif
