// The value record and its life cycle, scalars and fields of values, the
// value history and convenience variables and functions.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/ui-file.h"
#include "kvt/value/doublest.h"
#include "kvt/value/dfp.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/language.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/python/python.h"
#include "kvt/lang/expression.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/value.h"
#include "kvt/lang/valprint.h"
#include "libmerrow/floatformat.h"
#include "libmerrow/hashtab.h"

// Builds, reads, copies and frees the debugger's typed values, and keeps them in the numbered
// history and in convenience variables. A new value goes on the all_values chain with one
// reference, which the chain holds until the value is freed back to a mark or released to an owner
// such as a history slot or a variable. Contents may be lazy: the accessors fetch them on first
// need, so creating a value or selecting a field of a lazy one can cost no read. Scalar code
// converts between those bytes and host numbers, and field code derives new values that share the
// location of the whole. When an object file goes away, stored values have their types copied out
// of it first.
struct value {
  enum lval_type lval;
  int modifiable;
  // The member in use depends on lval, so code must look at lval before it reads the union.
  // Storing an address while lval names a convenience variable would overwrite the variable's
  // pointer.
  union {
    CORE_ADDR address;
    struct internalvar *internalvar;
    struct {
      const lval_funcs *funcs;
      void *closure;
    } computed;
  } location;
  // Byte distance from the location to this value. A component keeps the base address of its whole
  // and differs by this number alone.
  int offset;
  int bitsize;
  int bitpos;
  // Set for a bit-field: the structure value that holds its bits. It is a counted reference,
  // dropped in value_free.
  value *parent;
  struct frame_id frame_id;
  struct type *type;
  // The type of the whole object held in contents, which can be larger than type when the value is
  // a base part of a derived object. TYPE_LENGTH of this type, not of type, is the size of the
  // buffer.
  struct type *enclosing_type;
  // Byte position within contents at which the part described by type starts; 0 when the value is
  // the whole object.
  int embedded_offset;
  int pointed_to_offset;
  value *next;
  short regnum;
  char lazy;
  char optimized_out;
  // The target could not give the contents (a register a stub refused).
  char unavailable;
  // An object a called function returned through memory: it has an
  // address, but C++ takes it for an rvalue.  Copies are not.
  char temporary;
  int initialized;
  int stack;
  // Null until first needed, then either inline_contents or a heap block. Since it can point into
  // its own record, a record must not be copied byte for byte or moved.
  unsigned char *contents;
  int reference_count;
  // Small contents live in the record itself: one allocation per value.
  alignas(8) unsigned char inline_contents[16];
};

// Newest first, linked through next. A saved head therefore works as a mark: whatever was created
// after it lies in front of it.
static value *all_values;

// ---- Allocation ----

// Freed records are kept for reuse: a command's arithmetic makes and frees
// many short-lived values, and the allocator's round trip was most of the
// cost of an integer operation.  Under the address sanitizer every record
// goes back to the allocator, so a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define KVT_VALUE_RECYCLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVT_VALUE_RECYCLE 0
#endif
#endif
#ifndef KVT_VALUE_RECYCLE
#define KVT_VALUE_RECYCLE 1
#endif

namespace {
constexpr int max_spare_values = 256;
value *spare_values[max_spare_values];
int n_spare_values;
} // namespace

// A record whose every field allocate_value_lazy then sets.
static value *new_value_record(void) {
  // A reused record still has the old value's fields in it, and a fresh one from xmalloc is just
  // as undefined.
  if (KVT_VALUE_RECYCLE && n_spare_values > 0)
    return spare_values[--n_spare_values];
  return static_cast<value *>(xmalloc(sizeof(value)));
}

static void free_value_record(value *v) {
  // At most 256 records are kept, used as a stack so that the last one freed is the first reused.
  // Beyond that the record goes back to the allocator.
  if (KVT_VALUE_RECYCLE && n_spare_values < max_spare_values)
    spare_values[n_spare_values++] = v;
  else
    xfree(v);
}

// Makes a value with no contents buffer, marked to be fetched later. Records arrive with stale
// bytes, so a field added to the struct must also be set here or it will carry over from an
// earlier value.
value *allocate_value_lazy(type *t) {
  // The result is dropped on purpose of the value's type: the value keeps T as given, typedef
  // included.
  check_typedef(t);
  value *val = new_value_record();
  val->contents = nullptr;
  val->next = all_values;
  all_values = val;
  val->type = t;
  val->enclosing_type = t;
  VALUE_LVAL(val) = not_lval;
  // These three stores hit the same union. The two pointers are cleared and then the address, so
  // that no part of the union is left over from the record's last use.
  val->location.computed.funcs = nullptr;
  val->location.computed.closure = nullptr;
  val->location.address = 0;
  val->parent = nullptr;
  val->unavailable = 0;
  val->temporary = 0;
  val->stack = 0;
  memset(val->inline_contents, 0, sizeof val->inline_contents);
  VALUE_FRAME_ID(val) = null_frame_id;
  val->offset = 0;
  val->bitpos = 0;
  val->bitsize = 0;
  VALUE_REGNUM(val) = -1;
  val->lazy = 1;
  val->optimized_out = 0;
  val->embedded_offset = 0;
  val->pointed_to_offset = 0;
  val->modifiable = 1;
  val->initialized = 1;
  val->reference_count = 1;
  return val;
}

// Gives the value a zeroed buffer sized by the enclosing type, and does nothing if it has one. A
// 16-byte object stays in the record, a 17-byte one goes to the heap. The inline bytes are already
// zero from allocate_value_lazy.
void allocate_value_contents(value *val) {
  if (val->contents == nullptr) {
    size_t len = TYPE_LENGTH(val->enclosing_type);
    if (len <= sizeof val->inline_contents)
      val->contents = val->inline_contents;
    else
      val->contents = static_cast<unsigned char *>(xzalloc_requested(len));
  }
}

value *allocate_value(type *t) {
  value *val = allocate_value_lazy(t);
  allocate_value_contents(val);
  val->lazy = 0;
  return val;
}

// The value takes over CLOSURE: value_free hands it to funcs->free_closure when there is one.
// allocate_value marks the value as not lazy, so the flag is turned back on at the end to have the
// contents fetched through the functions.
value *allocate_computed_value(type *t, const lval_funcs *funcs, void *closure) {
  value *v = allocate_value(t);
  VALUE_LVAL(v) = lval_computed;
  v->location.computed.funcs = funcs;
  v->location.computed.closure = closure;
  set_value_lazy(v, 1);
  return v;
}

type *repeat_array_type(type *t, int count) {
  int low_bound = current_language_string_lower_bound();
  // The sum is done in LONGEST, because adding in int could overflow before the comparison saw it.
  if (static_cast<LONGEST>(low_bound) + count - 1 > INT_MAX)
    error(_("Invalid number %d of repetitions."), count);
  // The array's length must fit a type's length, or it would claim some
  // other size (none at all when it wrapped).
  unsigned elt_len = TYPE_LENGTH(check_typedef(t));
  // With 4-byte elements, 1073741824 repetitions make 4294967296 bytes, one more than a 32-bit
  // unsigned holds, so the count is refused; one repetition fewer passes.
  if (count > 0 && static_cast<ULONGEST>(count) * elt_len > UINT_MAX)
    error(_("Repeated value too large: %d repetitions of %u bytes."), count, elt_len);
  // A count of 0 gives a high bound one below the low bound, which is an empty range.
  return lookup_array_range_type(t, low_bound, low_bound + (count - 1));
}

value *allocate_repeat_value(type *t, int count) { return allocate_value(repeat_array_type(t, count)); }

// Clamps instead of truncating. The lower limit is -INT_MAX and not INT_MIN, so a result can be
// negated without overflow; an argument equal to INT_MIN comes back one larger.
int longest_to_int_saturated(LONGEST arg) {
  if (arg > INT_MAX)
    return INT_MAX;
  if (arg < -INT_MAX)
    return -INT_MAX;
  return static_cast<int>(arg);
}

value *value_from_longest(type *t, LONGEST num) {
  value *val = allocate_value(t);
  pack_long(value_contents_raw(val), t, num);
  return val;
}

value *value_from_ulongest(type *t, ULONGEST num) {
  value *val = allocate_value(t);
  pack_unsigned_long(value_contents_raw(val), t, num);
  return val;
}

value *value_from_pointer(type *t, CORE_ADDR addr) {
  value *val = allocate_value(t);
  store_typed_address(value_contents_raw(val), check_typedef(t), addr);
  return val;
}

value *value_from_double(type *t, DOUBLEST num) {
  value *val = allocate_value(t);
  type *base_type = check_typedef(t);
  if (TYPE_CODE(base_type) == TYPE_CODE_FLT)
    store_typed_floating(value_contents_raw(val), base_type, num);
  else
    error(_("Unexpected type encountered for floating constant."));
  return val;
}

// The bytes are copied as they are, with no change of byte order or format, so DEC must already
// hold TYPE_LENGTH(T) bytes in the layout of T.
value *value_from_decfloat(type *t, const unsigned char *dec) {
  value *val = allocate_value(t);
  memcpy(value_contents_raw(val), dec, TYPE_LENGTH(t));
  return val;
}

value *value_from_contents_and_address(type *t, const unsigned char *valaddr,
                                       CORE_ADDR address) {
  value *v;
  // A null VALADDR means the contents are not known yet: the value stays lazy and is read from
  // ADDRESS when someone asks for it.
  if (valaddr == nullptr) {
    v = allocate_value_lazy(t);
  } else {
    v = allocate_value(t);
    memcpy(value_contents_raw(v), valaddr, TYPE_LENGTH(t));
  }
  set_value_address(v, address);
  VALUE_LVAL(v) = lval_memory;
  return v;
}

// Copies the whole enclosing object, not just the part that type describes, so that the embedded
// offset keeps its meaning. A lazy value gives a lazy copy without touching the target. The copy
// starts with its own single reference on the chain, and the modifiable flag carries over, which
// matters for values taken from the history.
value *value_copy(value *arg) {
  type *encl_type = value_enclosing_type(arg);
  value *val = value_lazy(arg) ? allocate_value_lazy(encl_type) : allocate_value(encl_type);
  val->type = arg->type;
  VALUE_LVAL(val) = VALUE_LVAL(arg);
  val->location = arg->location;
  val->offset = arg->offset;
  val->bitpos = arg->bitpos;
  val->bitsize = arg->bitsize;
  VALUE_FRAME_ID(val) = VALUE_FRAME_ID(arg);
  VALUE_REGNUM(val) = VALUE_REGNUM(arg);
  val->lazy = arg->lazy;
  val->optimized_out = arg->optimized_out;
  val->unavailable = arg->unavailable;
  val->embedded_offset = value_embedded_offset(arg);
  val->pointed_to_offset = arg->pointed_to_offset;
  val->modifiable = arg->modifiable;
  if (!value_lazy(val))
    memcpy(value_contents_all_raw(val), value_contents_all_raw(arg),
           TYPE_LENGTH(value_enclosing_type(arg)));
  val->parent = arg->parent;
  // Both values now point at the parent, and each will drop a reference when freed; without this
  // count the first one freed could take the parent away from the other.
  if (val->parent != nullptr)
    value_incref(val->parent);
  // The copied location still holds the closure of ARG. copy_closure is given the new value, so it
  // has to run after the location is in place, and its result replaces the shared pointer so that
  // each value frees its own.
  if (VALUE_LVAL(val) == lval_computed) {
    const lval_funcs *funcs = val->location.computed.funcs;
    if (funcs->copy_closure != nullptr)
      val->location.computed.closure = funcs->copy_closure(val);
  }
  return val;
}

// Returns ARG itself when it already has no location, so a caller cannot count on a fresh value.
// Otherwise the contents are fetched, with an error if they were optimized out, and copied into a
// value that cannot be assigned through.
value *value_non_lval(value *arg) {
  if (VALUE_LVAL(arg) != not_lval) {
    type *enc_type = value_enclosing_type(arg);
    value *val = allocate_value(enc_type);
    memcpy(value_contents_all_raw(val), value_contents_all(arg), TYPE_LENGTH(enc_type));
    val->type = arg->type;
    set_value_embedded_offset(val, value_embedded_offset(arg));
    set_value_pointed_to_offset(val, value_pointed_to_offset(arg));
    return val;
  }
  return arg;
}

// ---- Accessors ----

value *value_next(value *v) { return v->next; }
type *value_type(const value *v) { return v->type; }
void deprecated_set_value_type(value *v, type *t) { v->type = t; }
int value_offset(const value *v) { return v->offset; }
void set_value_offset(value *v, int offset) { v->offset = offset; }
int value_bitpos(const value *v) { return v->bitpos; }
void set_value_bitpos(value *v, int bit) { v->bitpos = bit; }
int value_bitsize(const value *v) { return v->bitsize; }
void set_value_bitsize(value *v, int bit) { v->bitsize = bit; }
value *value_parent(value *v) { return v->parent; }
type *value_enclosing_type(const value *v) { return v->enclosing_type; }
int value_lazy(const value *v) { return v->lazy; }
void set_value_lazy(value *v, int val) { v->lazy = val; }
int value_stack(const value *v) { return v->stack; }
void set_value_stack(value *v, int val) { v->stack = val; }
int value_temporary(const value *v) { return v->temporary; }
void set_value_temporary(value *v, int val) { v->temporary = static_cast<char>(val != 0); }
int value_optimized_out(const value *v) { return v->optimized_out; }
void set_value_optimized_out(value *v, int val) { v->optimized_out = val; }
int value_unavailable(const value *v) { return v->unavailable; }
void set_value_unavailable(value *v, int val) { v->unavailable = val; }
int value_embedded_offset(const value *v) { return v->embedded_offset; }
void set_value_embedded_offset(value *v, int val) { v->embedded_offset = val; }
int value_pointed_to_offset(const value *v) { return v->pointed_to_offset; }
void set_value_pointed_to_offset(value *v, int val) { v->pointed_to_offset = val; }
int value_initialized(const value *v) { return v->initialized; }
void set_value_initialized(value *v, int status) { v->initialized = status; }
int deprecated_value_modifiable(const value *v) { return v->modifiable; }
void deprecated_set_value_modifiable(value *v, int modifiable) { v->modifiable = modifiable; }
enum lval_type *deprecated_value_lval_hack(value *v) { return &v->lval; }
internalvar **deprecated_value_internalvar_hack(value *v) { return &v->location.internalvar; }
frame_id *deprecated_value_frame_id_hack(value *v) { return &v->frame_id; }
short *deprecated_value_regnum_hack(value *v) { return &v->regnum; }

// ---- Location ----

CORE_ADDR value_address(const value *v) {
  // The union holds a variable pointer here, not a target address, so 0 is returned in place of a
  // meaningless number.
  if (v->lval == lval_internalvar || v->lval == lval_internalvar_component)
    return 0;
  return v->location.address + v->offset;
}

CORE_ADDR value_raw_address(const value *v) {
  if (v->lval == lval_internalvar || v->lval == lval_internalvar_component)
    return 0;
  return v->location.address;
}

void set_value_address(value *v, CORE_ADDR addr) {
  // An address written now would replace the variable pointer in the union, while lval still said
  // to use it as one.
  kvt_assert(v->lval != lval_internalvar && v->lval != lval_internalvar_component);
  v->location.address = addr;
}

const lval_funcs *value_computed_funcs(const value *v) {
  kvt_assert(v->lval == lval_computed);
  return v->location.computed.funcs;
}

void *value_computed_closure(const value *v) {
  kvt_assert(v->lval == lval_computed);
  return v->location.computed.closure;
}

// Gives a component the base location of its whole. The component's offset is not touched, so the
// caller sets that itself, and value_address then adds the two.
void set_value_component_location(value *component, const value *whole) {
  // A part of a value that was optimized out is optimized out too: its
  // bytes, all zero, are nobody's (a reference member would lead to
  // address 0).  A value in pieces says which of its bits are valid.
  if (whole->optimized_out && whole->lval != lval_computed)
    component->optimized_out = 1;
  // The separate kind tells an assignment that it is changing a part at an offset within the
  // variable, not replacing the whole variable.
  if (whole->lval == lval_internalvar)
    VALUE_LVAL(component) = lval_internalvar_component;
  else
    VALUE_LVAL(component) = whole->lval;
  component->location = whole->location;
  if (whole->lval == lval_computed) {
    const lval_funcs *funcs = whole->location.computed.funcs;
    // The component will free its closure on its own, so it needs one of its own where the
    // functions can make it.
    if (funcs->copy_closure != nullptr)
      component->location.computed.closure = funcs->copy_closure(whole);
  }
}

// ---- Contents ----

unsigned char *value_contents_all_raw(value *v) {
  allocate_value_contents(v);
  return v->contents;
}

unsigned char *value_contents_raw(value *v) {
  allocate_value_contents(v);
  // Starts at the part that type describes, while value_contents_all_raw starts at the enclosing
  // object. For an embedded offset of 8 the two pointers are 8 bytes apart.
  return v->contents + v->embedded_offset;
}

unsigned char *value_contents_writeable(value *v) {
  if (v->lazy)
    value_fetch_lazy(v);
  return value_contents_raw(v);
}

void require_not_optimized_out(const value *v) {
  if (v->optimized_out)
    error(_("value has been optimized out"));
}

const unsigned char *value_contents(value *v) {
  const unsigned char *result = value_contents_writeable(v);
  // Checked after the fetch, so that a flag set while fetching is seen as well.
  require_not_optimized_out(v);
  return result;
}

const unsigned char *value_contents_all(value *v) {
  const unsigned char *result = value_contents_for_printing(v);
  require_not_optimized_out(v);
  return result;
}

// Fetches like value_contents_all but raises no error for optimized-out bytes, leaving the printer
// to ask value_bits_valid which parts can be shown.
const unsigned char *value_contents_for_printing(value *v) {
  if (v->lazy)
    value_fetch_lazy(v);
  return value_contents_all_raw(v);
}

// OFFSET and LENGTH matter only for a computed value whose functions can judge part of it. A null
// value, or one not marked optimized out, counts as valid throughout; any other marked value is
// invalid throughout.
int value_bits_valid(const value *v, int offset, int length) {
  if (v == nullptr || !v->optimized_out)
    return 1;
  if (v->lval != lval_computed || v->location.computed.funcs->check_validity == nullptr)
    return 0;
  return v->location.computed.funcs->check_validity(v, offset, length);
}

int value_entirely_optimized_out(const value *v) {
  if (!v->optimized_out)
    return 0;
  // Without a function that can find a valid piece, the mark on the value is taken to cover all of
  // it.
  if (v->lval != lval_computed || v->location.computed.funcs->check_any_valid == nullptr)
    return 1;
  return !v->location.computed.funcs->check_any_valid(v);
}

// Compares lengths and then raw bytes, not the types themselves. Structure padding takes part, and
// floating zeros of opposite sign differ. Both values are fetched, and an optimized-out one raises
// an error.
int value_contents_equal(value *v1, value *v2) {
  type *type1 = check_typedef(value_type(v1));
  type *type2 = check_typedef(value_type(v2));
  if (TYPE_LENGTH(type1) != TYPE_LENGTH(type2))
    return 0;
  return memcmp(value_contents(v1), value_contents(v2), TYPE_LENGTH(type1)) == 0;
}

// Growing the type grows the buffer too: from 8 to 12 bytes it stays inline and bytes 8 to 11 are
// cleared, from 8 to 24 it moves to the heap. A smaller type leaves the buffer alone. Pointers to
// the contents taken earlier may be stale after this call. With no buffer yet, the later
// allocation uses the new length.
value *set_value_enclosing_type(value *val, type *new_encl_type) {
  unsigned old_len = TYPE_LENGTH(value_enclosing_type(val));
  unsigned new_len = TYPE_LENGTH(new_encl_type);
  if (new_len > old_len && val->contents != nullptr) {
    if (val->contents == val->inline_contents) {
      if (new_len > sizeof val->inline_contents) {
        unsigned char *heap = static_cast<unsigned char *>(xzalloc_requested(new_len));
        memcpy(heap, val->inline_contents, old_len);
        val->contents = heap;
      }
    } else {
      val->contents = static_cast<unsigned char *>(xrealloc_requested(val->contents, new_len));
    }
    // The grown tail holds no bytes of the object yet; keep it defined.
    memset(val->contents + old_len, 0, new_len - old_len);
  }
  val->enclosing_type = new_encl_type;
  return val;
}

// ---- The chain and lifetimes ----

value *value_mark(void) { return all_values; }

// Adds an owner besides the chain; each call needs a matching value_free.
void value_incref(value *val) { val->reference_count++; }

// Drops one reference and destroys the value when none is left. It does not unlink the value from
// all_values, so a caller giving up the last reference must have taken it off the chain first.
// Null is accepted, which also ends the recursion through parents.
void value_free(value *val) {
  if (val == nullptr)
    return;
  kvt_assert(val->reference_count > 0);
  val->reference_count--;
  if (val->reference_count > 0)
    return;
  value_free(val->parent);
  // Runs while the record is still intact, since free_closure is given the value and finds the
  // closure through it.
  if (VALUE_LVAL(val) == lval_computed) {
    const lval_funcs *funcs = val->location.computed.funcs;
    if (funcs->free_closure != nullptr)
      funcs->free_closure(val);
  }
  if (val->contents != val->inline_contents)
    xfree(val->contents);
  free_value_record(val);
}

static void value_free_cleanup(void *v) { value_free(static_cast<value *>(v)); }

cleanup *make_cleanup_value_free(value *v) { return make_cleanup(value_free_cleanup, v); }

// Frees values from the newest back to MARK, which stays. MARK must be on the chain or null; null
// empties the chain.
void value_free_to_mark(value *mark) {
  value *next;
  for (value *val = all_values; val != nullptr && val != mark; val = next) {
    next = val->next;
    // A value that someone else also references outlives this loop, and must not keep a link into
    // a chain it has left.
    val->next = nullptr;
    value_free(val);
  }
  all_values = mark;
}

// As value_free_to_mark, but KEEP survives and becomes the new head in front of MARK. A KEEP that
// is not among the newer values is not added to the chain.
void value_free_to_mark_except(value *mark, value *keep) {
  bool kept = false;
  value *next;
  for (value *val = all_values; val != nullptr && val != mark; val = next) {
    next = val->next;
    val->next = nullptr;
    if (val == keep)
      kept = true;
    else
      value_free(val);
  }
  all_values = mark;
  if (kept) {
    keep->next = all_values;
    all_values = keep;
  }
}

// The floors held, innermost last.
static std::vector<value *> values_floors;

// Values already on the chain survive free_all_values for as long as this object lives. On an
// empty chain the floor is null, so everything made later can still go. The destructor pops the
// last floor, so holds must end in the reverse order of their creation.
value_floor_hold::value_floor_hold() { values_floors.push_back(all_values); }

value_floor_hold::~value_floor_hold() { values_floors.pop_back(); }

void free_all_values(void) {
  value_free_to_mark(values_floors.empty() ? nullptr : values_floors.back());
}

void free_value_chain(value *v) {
  value *next;
  for (; v != nullptr; v = next) {
    next = v->next;
    value_free(v);
  }
}

// Takes VAL off the chain without touching its count: the chain's reference passes to the caller,
// who must later call value_free. Releasing the newest value is immediate, any other needs a walk
// along the chain. A value that is not found there is left as it was.
void release_value(value *val) {
  // A floor stays on the chain.
  for (value *&floor : values_floors)
    if (floor == val && val != nullptr)
      floor = val->next;
  if (all_values == val) {
    all_values = val->next;
    val->next = nullptr;
    return;
  }
  for (value *v = all_values; v != nullptr; v = v->next)
    if (v->next == val) {
      v->next = val->next;
      val->next = nullptr;
      break;
    }
}

// Hands over the values in front of MARK as a list still linked through next, in a form
// free_value_chain can take. With the chain C, B, A and MARK at A, the caller gets C, B and
// all_values becomes A.
value *value_release_to_mark(value *mark) {
  value *val = all_values;
  value *next;
  for (; val != nullptr; val = next) {
    next = val->next;
    if (next == mark) {
      value *head = all_values;
      all_values = next;
      val->next = nullptr;
      return head;
    }
  }
  value *head = all_values;
  all_values = nullptr;
  return head;
}

// ---- Scalars ----

// A float as an integer: out of range (or not a number) gives what the
// host's conversion gives there, the most negative integer, without the
// undefined conversion itself.
static LONGEST doublest_to_longest(DOUBLEST d) {
  const DOUBLEST limit = 9223372036854775808.0L; // 2^63
  // Both tests are negated so that a NaN, for which each comparison is false, also lands here.
  // Values a fraction below -2^63 pass where DOUBLEST can express the bound, because the
  // conversion truncates toward zero.
  if (!(d > -limit - 1) || !(d < limit))
    return INT64_MIN;
  return static_cast<LONGEST>(d);
}

// Reads a number from target bytes according to T. An unsigned 64-bit value above the signed range
// comes back as a negative LONGEST with the same bits, so callers that care cast it back to
// unsigned. Floating values lose their fraction.
LONGEST unpack_long(type *t, const unsigned char *valaddr) {
  for (;;) {
    enum type_code code = TYPE_CODE(t);
    int len = TYPE_LENGTH(t);
    int nosign = TYPE_UNSIGNED(t);
    switch (code) {
    case TYPE_CODE_TYPEDEF:
      t = check_typedef(t);
      // Goes round again with the real type, so that its code, length and sign are all read
      // afresh.
      continue;
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_MEMBERPTR: {
      int byte_order = kvtarch_byte_order(get_type_arch(t));
      if (nosign)
        return static_cast<LONGEST>(extract_unsigned_integer(valaddr, len, byte_order));
      return extract_signed_integer(valaddr, len, byte_order);
    }
    case TYPE_CODE_FLT:
      return doublest_to_longest(extract_typed_floating(valaddr, t));
    case TYPE_CODE_DECFLOAT:
      return doublest_to_longest(
          decimal_to_doublest(valaddr, len, kvtarch_byte_order(get_type_arch(t))));
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      return extract_typed_address(valaddr, t);
    default:
      error(_("Value can't be converted to integer."));
    }
  }
}

CORE_ADDR unpack_pointer(type *t, const unsigned char *valaddr) {
  return static_cast<CORE_ADDR>(unpack_long(t, valaddr));
}

// Invalid float bytes are reported through INVP, with 0.0 returned, instead of raising an error;
// the caller must look at the flag before using the result.
DOUBLEST unpack_double(type *t, const unsigned char *valaddr, int *invp) {
  *invp = 0;
  t = check_typedef(t);
  enum type_code code = TYPE_CODE(t);
  int len = TYPE_LENGTH(t);
  int nosign = TYPE_UNSIGNED(t);
  if (code == TYPE_CODE_FLT) {
    if (!floatformat_is_valid(floatformat_from_type(t), valaddr)) {
      *invp = 1;
      return 0.0;
    }
    return extract_typed_floating(valaddr, t);
  }
  if (code == TYPE_CODE_DECFLOAT)
    return decimal_to_doublest(valaddr, len, kvtarch_byte_order(get_type_arch(t)));
  // unpack_long returns signed bits, so eight bytes of all ones arrive as -1. The cast makes that
  // 18446744073709551615 before it becomes a floating number.
  if (nosign)
    return static_cast<ULONGEST>(unpack_long(t, valaddr));
  return unpack_long(t, valaddr);
}

LONGEST value_as_long(value *val) {
  val = coerce_array(val);
  return unpack_long(value_type(val), value_contents(val));
}

DOUBLEST value_as_double(value *val) {
  int inv;
  DOUBLEST foo = unpack_double(value_type(val), value_contents(val), &inv);
  if (inv)
    error(_("Invalid floating value found in program."));
  return foo;
}

CORE_ADDR value_as_address(value *val) {
  // A function's value as an address is where it lives, so its location is used and its contents
  // are not read.
  if (TYPE_CODE(value_type(val)) == TYPE_CODE_FUNC ||
      TYPE_CODE(value_type(val)) == TYPE_CODE_METHOD)
    return value_address(val);
  val = coerce_array(val);
  kvtarch *arch = get_type_arch(value_type(val));
  // Lets the architecture decide how a plain integer maps to an address. Pointers and references
  // are excluded because unpack_long already converts them by their own type.
  if (TYPE_CODE(value_type(val)) != TYPE_CODE_PTR &&
      TYPE_CODE(value_type(val)) != TYPE_CODE_REF && kvtarch_integer_to_address_p(arch))
    return kvtarch_integer_to_address(arch, value_type(val), value_contents(val));
  return static_cast<CORE_ADDR>(unpack_long(value_type(val), value_contents(val)));
}

// Shared by the signed and unsigned entry points. NUM carries only the bits: -1 comes in as all
// ones and is cast back before the signed store. IS_SIGNED selects the store routine and the
// wording of the error, and has no effect on pointers and references.
static void pack_integer(unsigned char *buf, type *t, ULONGEST num, bool is_signed) {
  t = check_typedef(t);
  int len = TYPE_LENGTH(t);
  int byte_order = kvtarch_byte_order(get_type_arch(t));
  if (is_integral_type(t) || TYPE_CODE(t) == TYPE_CODE_MEMBERPTR) {
    if (is_signed)
      store_signed_integer(buf, len, byte_order, static_cast<LONGEST>(num));
    else
      store_unsigned_integer(buf, len, byte_order, num);
    return;
  }
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_REF:
  case TYPE_CODE_PTR:
    store_typed_address(buf, t, static_cast<CORE_ADDR>(num));
    break;
  default:
    if (is_signed)
      error(_("Unexpected type (%d) encountered for integer constant."), TYPE_CODE(t));
    error(_("Unexpected type (%d) encountered for unsigned integer constant."), TYPE_CODE(t));
  }
}

void pack_long(unsigned char *buf, type *t, LONGEST num) {
  pack_integer(buf, t, static_cast<ULONGEST>(num), true);
}

void pack_unsigned_long(unsigned char *buf, type *t, ULONGEST num) {
  pack_integer(buf, t, num, false);
}

// ---- Fields and bit-fields ----

LONGEST unpack_bits_as_long(type *field_type, const unsigned char *valaddr, int bitpos,
                            int bitsize) {
  kvtarch *arch = get_type_arch(field_type);
  int byte_order = kvtarch_byte_order(arch);
  type *stripped = check_typedef(field_type);
  // Only the bytes the field touches are read. For bit position 10 and size 3 that is (2 + 3 + 7)
  // / 8 = 1 byte, at offset 1.
  int bytes_read = bitsize != 0 ? (bitpos % 8 + bitsize + 7) / 8 : TYPE_LENGTH(stripped);
  ULONGEST val = extract_unsigned_integer(valaddr + bitpos / 8, bytes_read, byte_order);
  // Counts the bits below the field that must be shifted away. In the same example it is 2 when
  // bits are numbered from the least significant end, and 8 - 2 - 3 = 3 when they are numbered
  // from the other.
  int lsbcount = kvtarch_bits_big_endian(arch) ? bytes_read * 8 - bitpos % 8 - bitsize
                                               : bitpos % 8;
  val >>= lsbcount;
  if (bitsize > 0 && bitsize < 8 * static_cast<int>(sizeof(val))) {
    ULONGEST valmask = (ULONGEST(1) << bitsize) - 1;
    val &= valmask;
    // The mask expression picks out the field's top bit. For 3 bits it is 7 ^ 3 = 4, so a stored 6
    // in a signed field has it set and is extended to -2, while 3 stays 3.
    if (!TYPE_UNSIGNED(stripped) && (val & (valmask ^ (valmask >> 1))))
      val |= ~valmask;
  }
  return static_cast<LONGEST>(val);
}

[[noreturn]] static void field_outside_error(type *t, int fieldno) {
  error(_("Field `%s' lies outside its structure."),
        TYPE_FIELD_NAME(t, fieldno) != nullptr ? TYPE_FIELD_NAME(t, fieldno) : "");
}

// Tells whether the field's bits end inside T. In an 8-byte structure a 2-byte field at bit 48
// ends at 64 and fits; a 4-byte one there would end at 80 and does not. A field with no type
// counts as having no bits.
bool field_within_type(type *t, int fieldno) {
  t = check_typedef(t);
  // Static members are not stored in the object, and the place of a virtual base is not fixed by
  // the bit position, so the check below would mean nothing for them.
  if (field_is_static(&TYPE_FIELD(t, fieldno)) ||
      (fieldno < TYPE_N_BASECLASSES(t) && BASETYPE_VIA_VIRTUAL(t, fieldno)))
    return true;
  const LONGEST bitpos = TYPE_FIELD_BITPOS(t, fieldno);
  if (bitpos < 0)
    return false;
  LONGEST bits = TYPE_FIELD_BITSIZE(t, fieldno);
  if (bits == 0) {
    type *ft = TYPE_FIELD_TYPE(t, fieldno);
    bits = ft != nullptr ? 8 * static_cast<LONGEST>(TYPE_LENGTH(check_typedef(ft))) : 0;
  }
  return bits >= 0 && bitpos + bits <= 8 * static_cast<LONGEST>(TYPE_LENGTH(t));
}

bool value_bytes_within(const value *v, LONGEST offset, LONGEST length) {
  const LONGEST have = TYPE_LENGTH(value_enclosing_type(v));
  // The length is compared with what remains after OFFSET, so no sum can overflow. Of 16 bytes,
  // offset 12 leaves 4, and a length of 8 is refused.
  return offset >= 0 && length >= 0 && offset <= have && length <= have - offset;
}

LONGEST unpack_field_as_long(type *t, const unsigned char *valaddr, int fieldno) {
  // VALADDR holds an object of T: a field past its end has no bytes there.
  if (!field_within_type(t, fieldno))
    field_outside_error(t, fieldno);
  return unpack_bits_as_long(TYPE_FIELD_TYPE(t, fieldno), valaddr, TYPE_FIELD_BITPOS(t, fieldno),
                             TYPE_FIELD_BITSIZE(t, fieldno));
}

// Changes only the field's own bits, by reading the bytes that hold it, replacing the bits and
// writing the bytes back. ADDR must therefore already hold the structure's contents. A number too
// large is cut to the field with a warning, not refused.
void modify_field(type *t, unsigned char *addr, LONGEST fieldval, int bitpos, int bitsize) {
  kvtarch *arch = get_type_arch(t);
  int byte_order = kvtarch_byte_order(arch);
  // Shifting a 64-bit number by 64 is undefined in C++, so the full-width mask is written out
  // separately.
  ULONGEST mask = bitsize >= 64 ? ~ULONGEST(0) : (ULONGEST(1) << bitsize) - 1;
  ULONGEST uval = static_cast<ULONGEST>(fieldval);

  addr += bitpos / 8;
  bitpos %= 8;

  // A negative number whose bits above the field's sign bit are all ones
  // fits; so does one within the mask.
  if (fieldval < 0 && bitsize < 64 && ((~uval) & ~(mask >> 1)) == 0)
    uval &= mask;
  if (bitsize < 64 && (uval & ~mask) != 0) {
    warning(_("Value does not fit in %d bits."), bitsize);
    uval &= mask;
  }

  int bytesize = (bitpos + bitsize + 7) / 8;
  ULONGEST oword = extract_unsigned_integer(addr, bytesize, byte_order);
  int shift = kvtarch_bits_big_endian(arch) ? bytesize * 8 - bitpos - bitsize : bitpos;
  oword &= ~(mask << shift);
  oword |= uval << shift;
  store_unsigned_integer(addr, bytesize, byte_order, oword);
}

// Follows a reference to a lazy value of the target type, so the referenced object is not read
// yet. Other values are returned as they are.
value *coerce_ref(value *arg) {
  type *value_type_arg_tmp = check_typedef(value_type(arg));
  if (TYPE_CODE(value_type_arg_tmp) == TYPE_CODE_REF)
    arg = value_at_lazy(TYPE_TARGET_TYPE(value_type_arg_tmp),
                        unpack_pointer(value_type(arg), value_contents(arg)));
  return arg;
}

value *coerce_array(value *arg) {
  // References go first: a reference to an array must itself turn into a pointer to the elements.
  arg = coerce_ref(arg);
  type *t = check_typedef(value_type(arg));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
    if (!TYPE_VECTOR(t) && current_language_c_style_arrays())
      arg = value_coerce_array(arg);
    break;
  case TYPE_CODE_FUNC:
    arg = value_coerce_function(arg);
    break;
  default:
    break;
  }
  return arg;
}

// Derives a field of ARG1 in one of three ways: a bit-field keeps its parent, a base class keeps
// the whole enclosing object, and an ordinary member gets only its own bytes. OFFSET is the byte
// position of ARG_TYPE within ARG1 when that type is itself a base part. The result is lazy when
// ARG1 is, except where a register has to be fetched first.
value *value_primitive_field(value *arg1, int offset, int fieldno, type *arg_type) {
  value *v;
  CHECK_TYPEDEF(arg_type);
  type *t = TYPE_FIELD_TYPE(arg_type, fieldno);
  // A member of a class read from a running program whose own class was
  // not given.
  if (t == nullptr)
    error(_("The type of member `%s' is unknown."),
          TYPE_FIELD_NAME(arg_type, fieldno) ? TYPE_FIELD_NAME(arg_type, fieldno) : "");
  t = check_typedef(t);

  // A field outside its structure has no bytes in the structure's
  // contents; reading a lazy one from memory would be past the object too.
  if (!field_within_type(arg_type, fieldno))
    field_outside_error(arg_type, fieldno);

  if (TYPE_FIELD_BITSIZE(arg_type, fieldno)) {
    int bitpos = TYPE_FIELD_BITPOS(arg_type, fieldno);
    int container_bitsize = TYPE_LENGTH(t) * 8;
    v = allocate_value_lazy(t);
    v->bitsize = TYPE_FIELD_BITSIZE(arg_type, fieldno);
    // If the field fits within one unit of its declared type, the position is taken relative to
    // that unit: bit 37, size 5, in a 32-bit type gives position 5 at byte 4. Bit 30 with size 5
    // would cross the unit, so it is counted from its byte instead: position 6 at byte 3.
    if ((bitpos % container_bitsize) + v->bitsize <= container_bitsize && TYPE_LENGTH(t) <= 8)
      v->bitpos = bitpos % container_bitsize;
    else
      v->bitpos = bitpos % 8;
    v->offset = value_embedded_offset(arg1) + offset + (bitpos - v->bitpos) / 8;
    v->parent = arg1;
    // The field finds its bits through the structure value, which must live at least as long as
    // the field does.
    value_incref(v->parent);
    if (!value_lazy(arg1))
      value_fetch_lazy(v);
  } else if (fieldno < TYPE_N_BASECLASSES(arg_type)) {
    // The whole register is fetched before a part is taken, so the new value is built from bytes
    // at hand and not left as a lazy piece of a register.
    if (VALUE_LVAL(arg1) == lval_register && value_lazy(arg1))
      value_fetch_lazy(arg1);
    if (value_lazy(arg1)) {
      v = allocate_value_lazy(value_enclosing_type(arg1));
    } else {
      v = allocate_value(value_enclosing_type(arg1));
      memcpy(value_contents_all_raw(v), value_contents_all_raw(arg1),
             TYPE_LENGTH(value_enclosing_type(arg1)));
    }
    v->type = t;
    v->offset = value_offset(arg1);
    // Only the type and this offset move; the contents remain those of the complete object, so the
    // derived parts around the base are still there.
    v->embedded_offset =
        offset + value_embedded_offset(arg1) + TYPE_FIELD_BITPOS(arg_type, fieldno) / 8;
  } else {
    if (VALUE_LVAL(arg1) == lval_register && value_lazy(arg1))
      value_fetch_lazy(arg1);
    int byte = offset + TYPE_FIELD_BITPOS(arg_type, fieldno) / 8;
    if (value_lazy(arg1)) {
      v = allocate_value_lazy(t);
    } else {
      // OFFSET comes from the caller (a member of a base part): the bytes
      // must still be the structure's.
      if (!value_bytes_within(arg1, value_embedded_offset(arg1) + byte, TYPE_LENGTH(t)))
        field_outside_error(arg_type, fieldno);
      v = allocate_value(t);
      memcpy(value_contents_raw(v), value_contents_raw(arg1) + byte, TYPE_LENGTH(t));
    }
    // With an embedded offset of 8 and a field at bit 32, the member lies 8 + 4 = 12 bytes past
    // the offset of ARG1.
    v->offset = value_offset(arg1) + byte + value_embedded_offset(arg1);
  }
  // Common to all three cases: the value gets the base location of ARG1, to which its own offset,
  // set above, is added.
  set_value_component_location(v, arg1);
  VALUE_REGNUM(v) = VALUE_REGNUM(arg1);
  VALUE_FRAME_ID(v) = VALUE_FRAME_ID(arg1);
  return v;
}

value *value_field(value *arg1, int fieldno) {
  return value_primitive_field(arg1, 0, fieldno, value_type(arg1));
}

// Static members have no bytes in the object, so they are found by recorded address or by linker
// name. The result is null when neither a debug symbol nor a linker symbol exists, and callers
// must check for that.
value *value_static_field(type *t, int fieldno) {
  switch (TYPE_FIELD_LOC_KIND(t, fieldno)) {
  case FIELD_LOC_KIND_PHYSADDR:
    return value_at_lazy(TYPE_FIELD_TYPE(t, fieldno), TYPE_FIELD_STATIC_PHYSADDR(t, fieldno));
  case FIELD_LOC_KIND_PHYSNAME: {
    const char *phys_name = TYPE_FIELD_STATIC_PHYSNAME(t, fieldno);
    symbol *sym = lookup_symbol(phys_name, nullptr, VAR_DOMAIN, nullptr);
    if (sym != nullptr)
      return value_of_variable(sym, nullptr);
    // A member with no debug symbol of its own may still have its
    // linker symbol.
    if (minimal_symbol *msym = lookup_minimal_symbol(phys_name, nullptr, nullptr))
      return value_at_lazy(TYPE_FIELD_TYPE(t, fieldno), SYMBOL_VALUE_ADDRESS(msym));
    return nullptr;
  }
  default:
    internal_error(__FILE__, __LINE__, _("unexpected field location kind"));
  }
}

symbol *fn_field_symbol(fn_field *f, int j) {
  if (TYPE_FN_FIELD_DEFINITION(f, j) != nullptr)
    return TYPE_FN_FIELD_DEFINITION(f, j);
  return lookup_symbol(TYPE_FN_FIELD_PHYSNAME(f, j), nullptr, VAR_DOMAIN, nullptr);
}

// Makes a value whose location is the function's start address; its contents stay zero, and
// value_as_address uses the location for function types. If ARG1P is given, the object there is
// replaced by the same object seen as type T. With no symbol found the result is null and the
// object is left unchanged.
value *value_fn_field(value **arg1p, fn_field *f, int j, type *t, int offset) {
  (void)offset;
  type *ftype = TYPE_FN_FIELD_TYPE(f, j);
  const char *physname = TYPE_FN_FIELD_PHYSNAME(f, j);
  CORE_ADDR addr;
  symbol *sym = fn_field_symbol(f, j);
  if (sym != nullptr && SYMBOL_BLOCK_VALUE(sym) != nullptr) {
    addr = BLOCK_START(SYMBOL_BLOCK_VALUE(sym));
    // A member declared "auto" returns what its definition says.
    if (is_deduced_placeholder_type(TYPE_TARGET_TYPE(ftype)))
      ftype = SYMBOL_TYPE(sym);
  } else if (minimal_symbol *msym = lookup_minimal_symbol(physname, nullptr, nullptr)) {
    addr = SYMBOL_VALUE_ADDRESS(msym);
  } else {
    return nullptr;
  }
  value *v = allocate_value(ftype);
  set_value_address(v, addr);
  set_value_lazy(v, 0);
  if (arg1p != nullptr && *arg1p != nullptr) {
    if (value_type(*arg1p) != t)
      *arg1p = value_ind(value_cast(lookup_pointer_type(t), value_addr(*arg1p)));
  }
  return v;
}

// Answers whether a called function returns its result through memory. Anything the architecture
// reports other than the register convention counts as memory.
int using_struct_return(kvtarch *arch, type *func_type, type *value_type) {
  enum type_code code = TYPE_CODE(value_type);
  if (code == TYPE_CODE_ERROR)
    error(_("Function return type unknown."));
  if (code == TYPE_CODE_VOID)
    return 0;
  // Null is passed for the registers and both buffers because only the convention is wanted, not a
  // transfer of a result.
  if (kvtarch_return_value_p(arch))
    return kvtarch_return_value(arch, func_type, value_type, nullptr, nullptr, nullptr) !=
           RETURN_VALUE_REGISTER_CONVENTION;
  // An architecture without the method: the ARM procedure call standard's
  // rule, composites over a word go in memory.
  type *t = check_typedef(value_type);
  // An 8-byte structure goes in memory; a 4-byte structure and an 8-byte floating number do not.
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION ||
          TYPE_CODE(t) == TYPE_CODE_ARRAY) &&
         TYPE_LENGTH(t) > 4;
}

// ---- History ----

namespace {
constexpr int VALUE_HISTORY_CHUNK = 60;
struct value_history_chunk {
  value_history_chunk *next;
  value *values[VALUE_HISTORY_CHUNK];
};
// Linked from the newest chunk, the one that record_latest_value fills. The vector below holds the
// same chunks in the opposite order.
value_history_chunk *value_history_chain;
// The chunks from the oldest, for direct access by number.
std::vector<value_history_chunk *> *history_chunks;
int value_history_count_;
} // namespace

int value_history_count(void) { return value_history_count_; }

// Fetches first, so the entry shows what was there when it was recorded even if the program runs
// on. The entry then leaves the chain, since free_all_values would otherwise destroy it, and is
// made unmodifiable. Returns its number, counting from 1.
int record_latest_value(value *val) {
  if (value_lazy(val))
    value_fetch_lazy(val);
  val->modifiable = 0;
  release_value(val);

  int i = value_history_count_ % VALUE_HISTORY_CHUNK;
  // A chunk is full after 60 entries: recording the 61st finds 60 % 60 = 0 and starts a new one.
  if (i == 0) {
    auto *newobj = static_cast<value_history_chunk *>(xzalloc(sizeof(value_history_chunk)));
    newobj->next = value_history_chain;
    value_history_chain = newobj;
    if (history_chunks == nullptr)
      history_chunks = new std::vector<value_history_chunk *>;
    history_chunks->push_back(newobj);
  }
  value_history_chain->values[i] = val;
  return ++value_history_count_;
}

// A positive NUM names an entry; zero and below count back from the newest. With 10 entries, 0
// gives $10, -2 gives $8 and -9 gives $1, while -10 is an error. The caller gets a copy, so the
// stored entry is not exposed to changes.
value *access_value_history(LONGEST num) {
  // Any number a user can write, the most negative included: only the
  // numbers of entries recorded name one.
  ULONGEST back = num <= 0 ? 0 - static_cast<ULONGEST>(num) : 0;
  if (num <= 0 && back >= static_cast<ULONGEST>(value_history_count_)) {
    if (num == 0)
      error(_("The history is empty."));
    error(_("History does not go back to $$%s."), pulongest(back));
  }
  if (num > value_history_count_)
    error(_("History has not yet reached $%s."), plongest(num));
  int absnum = num > 0 ? static_cast<int>(num) : value_history_count_ - static_cast<int>(back);
  // Stored positions start from 0: $61 becomes 60, which is slot 0 of the second chunk.
  absnum--;
  return value_copy((*history_chunks)[absnum / VALUE_HISTORY_CHUNK]
                        ->values[absnum % VALUE_HISTORY_CHUNK]);
}

static void show_values(char *num_exp, int from_tty) {
  // Kept between calls so that "+" can carry on where the last listing stopped.
  static int num = 1;
  if (num_exp != nullptr) {
    // Any number lists the entries around it: past the history's ends it
    // lists from the first, or nothing, never a number cut to int.
    if (num_exp[0] != '+' || num_exp[1] != '\0')
      num = static_cast<int>(
          std::clamp<LONGEST>(parse_and_eval_long(num_exp), 0, value_history_count_ + 6) - 5);
  } else {
    // With no argument the last ten are shown: of 50 entries, 41 to 50.
    num = value_history_count_ - 9;
  }
  if (num <= 0)
    num = 1;
  // "+" goes on from the last listing, which may have passed the end.
  num = std::min(num, value_history_count_ + 1);
  int i;
  // With 50 entries and an argument of 20, num is 15 and entries 15 to 24 are listed; the next "+"
  // starts at 25.
  for (i = num; i < num + 10 && i <= value_history_count_; i++) {
    value_print_options opts;
    value *val = access_value_history(i);
    printf_filtered(("$%d = "), i);
    get_user_print_options(&opts);
    value_print(val, kvt_stdout, &opts);
    printf_filtered(("\n"));
  }
  num += 10;
  // Repeating the command with an empty line continues the listing.
  if (from_tty && num_exp != nullptr) {
    num_exp[0] = '+';
    num_exp[1] = '\0';
  }
}

// ---- Convenience variables ----

enum internalvar_kind {
  INTERNALVAR_VOID,
  INTERNALVAR_VALUE,
  // The value is made by a function at each reading, so it can differ from one use to the next.
  INTERNALVAR_MAKE_VALUE,
  INTERNALVAR_FUNCTION,
  INTERNALVAR_INTEGER,
  INTERNALVAR_POINTER,
  INTERNALVAR_STRING
};

struct internal_function {
  char *name;
  internal_function_fn handler;
  void *cookie;
};

union internalvar_data {
  struct value *value;
  internalvar_make_value *make_value;
  struct {
    internal_function *function;
    // Set for the variable under which the function was registered, clear for copies in other
    // variables. set_internalvar refuses to overwrite a variable with this set.
    int canonical;
  } fn;
  struct {
    // Null for a number set by the debugger itself; it is then read as the int of whichever
    // architecture asks.
    struct type *type;
    LONGEST val;
  } integer;
  struct {
    struct type *type;
    CORE_ADDR val;
  } pointer;
  // Owned by the variable: copied in when set, freed when cleared.
  char *string;
};

struct internalvar {
  internalvar *next;
  char *name;
  enum internalvar_kind kind;
  internalvar_data u;
};

static internalvar *internalvars;

internalvar *lookup_only_internalvar(const char *name) {
  for (internalvar *var = internalvars; var != nullptr; var = var->next)
    if (strcmp(var->name, name) == 0)
      return var;
  return nullptr;
}

// Adds a void variable without looking for an existing one. Lookups take the first match, so a
// second variable of the same name would hide the first.
internalvar *create_internalvar(const char *name) {
  internalvar *var = static_cast<internalvar *>(xzalloc(sizeof(internalvar)));
  var->name = xstrdup(name);
  var->kind = INTERNALVAR_VOID;
  var->next = internalvars;
  internalvars = var;
  return var;
}

internalvar *create_internalvar_type_lazy(const char *name, internalvar_make_value fun) {
  internalvar *var = create_internalvar(name);
  var->kind = INTERNALVAR_MAKE_VALUE;
  var->u.make_value = fun;
  return var;
}

// A name not seen before is defined as void by the act of looking it up. Use
// lookup_only_internalvar to ask without creating anything.
internalvar *lookup_internalvar(const char *name) {
  internalvar *var = lookup_only_internalvar(name);
  if (var != nullptr)
    return var;
  return create_internalvar(name);
}

const char *internalvar_name(const internalvar *var) { return var->name; }

// Builds a fresh value from whatever form the variable stores, so that changes to the result do
// not reach the variable except by assignment.
value *value_of_internalvar(kvtarch *arch, internalvar *var) {
  value *val;
  switch (var->kind) {
  case INTERNALVAR_VOID:
    val = allocate_value(builtin_type(arch)->builtin_void);
    break;
  case INTERNALVAR_FUNCTION:
    val = allocate_value(builtin_type(arch)->internal_fn);
    break;
  case INTERNALVAR_INTEGER:
    if (var->u.integer.type == nullptr)
      val = value_from_longest(builtin_type(arch)->builtin_int, var->u.integer.val);
    else
      val = value_from_longest(var->u.integer.type, var->u.integer.val);
    break;
  case INTERNALVAR_POINTER:
    val = value_from_pointer(var->u.pointer.type, var->u.pointer.val);
    break;
  case INTERNALVAR_STRING:
    val = value_cstring(var->u.string, static_cast<int>(strlen(var->u.string)),
                        builtin_type(arch)->builtin_char);
    break;
  case INTERNALVAR_VALUE:
    val = value_copy(var->u.value);
    if (value_lazy(val))
      value_fetch_lazy(val);
    break;
  case INTERNALVAR_MAKE_VALUE:
    val = (*var->u.make_value)(arch, var);
    break;
  default:
    internal_error(__FILE__, __LINE__, _("bad kind"));
  }
  // Marks the result as belonging to the variable, so that assigning to it updates the variable. A
  // computed value keeps its own functions and closure, and a made value keeps the location its
  // maker gave it.
  if (var->kind != INTERNALVAR_MAKE_VALUE && val->lval != lval_computed) {
    VALUE_LVAL(val) = lval_internalvar;
    VALUE_INTERNALVAR(val) = var;
  }
  return val;
}

int get_internalvar_integer(internalvar *var, LONGEST *result) {
  if (var->kind == INTERNALVAR_INTEGER) {
    *result = var->u.integer.val;
    return 1;
  }
  return 0;
}

int get_internalvar_function(internalvar *var, internal_function **result) {
  if (var->kind == INTERNALVAR_FUNCTION) {
    *result = var->u.fn.function;
    return 1;
  }
  return 0;
}

// Overwrites part of a variable in place. Only a variable stored as a full value has bytes to
// change; any other kind is an internal error. BITSIZE of 0 means a whole member, copied by the
// length of NEWVAL's type.
void set_internalvar_component(internalvar *var, int offset, int bitpos, int bitsize,
                               value *newval) {
  switch (var->kind) {
  case INTERNALVAR_VALUE: {
    unsigned char *addr = value_contents_writeable(var->u.value);
    if (bitsize)
      modify_field(value_type(var->u.value), addr + offset, value_as_long(newval), bitpos,
                   bitsize);
    else
      memcpy(addr + offset, value_contents(newval), TYPE_LENGTH(value_type(newval)));
    break;
  }
  default:
    internal_error(__FILE__, __LINE__, _("set_internalvar_component"));
  }
}

// Chooses the storage form by the type with typedefs resolved, though the type kept for integers
// and pointers is the one given. All reading of VAL comes before the old contents are freed, so an
// error on the way leaves the variable as it was, and setting a variable from itself works.
void set_internalvar(internalvar *var, value *val) {
  enum internalvar_kind new_kind;
  internalvar_data new_data = {};

  if (var->kind == INTERNALVAR_FUNCTION && var->u.fn.canonical)
    error(_("Cannot overwrite convenience function %s"), var->name);

  switch (TYPE_CODE(check_typedef(value_type(val)))) {
  case TYPE_CODE_VOID:
    new_kind = INTERNALVAR_VOID;
    break;
  case TYPE_CODE_INTERNAL_FUNCTION:
    kvt_assert(VALUE_LVAL(val) == lval_internalvar);
    new_kind = INTERNALVAR_FUNCTION;
    get_internalvar_function(VALUE_INTERNALVAR(val), &new_data.fn.function);
    // Copies of a function are never canonical.
    new_data.fn.canonical = 0;
    break;
  case TYPE_CODE_INT:
    new_kind = INTERNALVAR_INTEGER;
    new_data.integer.type = value_type(val);
    new_data.integer.val = value_as_long(val);
    break;
  case TYPE_CODE_PTR:
    new_kind = INTERNALVAR_POINTER;
    new_data.pointer.type = value_type(val);
    new_data.pointer.val = value_as_address(val);
    break;
  default:
    new_kind = INTERNALVAR_VALUE;
    new_data.value = value_copy(val);
    // A copy of a history entry arrives unmodifiable, yet the variable's own value has to accept
    // changes to its members.
    new_data.value->modifiable = 1;
    if (value_lazy(new_data.value))
      value_fetch_lazy(new_data.value);
    // Done after the fetch: should that fail, the copy is still on the chain and is freed with the
    // other temporary values. From here on the variable holds the reference.
    release_value(new_data.value);
    break;
  }

  // Only now that the new contents are complete does the old go.
  clear_internalvar(var);
  var->kind = new_kind;
  var->u = new_data;
}

void set_internalvar_integer(internalvar *var, LONGEST l) {
  clear_internalvar(var);
  var->kind = INTERNALVAR_INTEGER;
  var->u.integer.type = nullptr;
  var->u.integer.val = l;
}

void set_internalvar_string(internalvar *var, const char *string) {
  clear_internalvar(var);
  var->kind = INTERNALVAR_STRING;
  var->u.string = xstrdup(string);
}

static void set_internalvar_function(internalvar *var, internal_function *f) {
  // A function defined again (a script sourced twice) replaces the old,
  // which copies of it in other variables may still call: it is kept.
  // (Never destroyed: it outlives the exit's static destructors.)
  static auto *replaced = new std::vector<internal_function *>;
  if (var->kind == INTERNALVAR_FUNCTION && var->u.fn.canonical)
    replaced->push_back(var->u.fn.function);
  clear_internalvar(var);
  var->kind = INTERNALVAR_FUNCTION;
  var->u.fn.function = f;
  var->u.fn.canonical = 1;
}

// Frees what the variable owns, then leaves it void so that no freed pointer is used again.
// Functions are not freed, since copies in other variables may point at the same one.
void clear_internalvar(internalvar *var) {
  switch (var->kind) {
  case INTERNALVAR_VALUE:
    value_free(var->u.value);
    break;
  case INTERNALVAR_STRING:
    xfree(var->u.string);
    break;
  default:
    break;
  }
  var->kind = INTERNALVAR_VOID;
}

const char *value_internal_function_name(value *val) {
  // The function is found through the variable and not in the value's contents, so the value must
  // have come from value_of_internalvar and the variable must still hold a function.
  kvt_assert(VALUE_LVAL(val) == lval_internalvar);
  internal_function *ifn;
  int result = get_internalvar_function(VALUE_INTERNALVAR(val), &ifn);
  kvt_assert(result);
  return ifn->name;
}

value *call_internal_function(kvtarch *arch, const language_defn *language, value *func,
                              int argc, value **argv) {
  kvt_assert(VALUE_LVAL(func) == lval_internalvar);
  internal_function *ifn;
  int result = get_internalvar_function(VALUE_INTERNALVAR(func), &ifn);
  kvt_assert(result);
  // The cookie given at registration is passed back unchanged, which lets one handler serve
  // several functions.
  return (*ifn->handler)(arch, language, ifn->cookie, argc, argv);
}

static void function_command(char *, int) {}

static cmd_list_element *functionlist;

// Frees the two strings that add_internal_function duplicated for the command, which is why the
// const can be cast away.
static void function_destroyer(cmd_list_element *self, void *) {
  xfree(const_cast<char *>(self->name));
  xfree(const_cast<char *>(self->doc));
}

// Registers the function twice: as a convenience variable, so that it can be called, and as an
// entry in functionlist, so that help can find it. The name is duplicated separately for each,
// because destroying the command frees its copy while the function keeps using its own.
void add_internal_function(const char *name, const char *doc, internal_function_fn handler,
                           void *cookie) {
  internal_function *ifn = static_cast<internal_function *>(xmalloc(sizeof(internal_function)));
  ifn->name = xstrdup(name);
  ifn->handler = handler;
  ifn->cookie = cookie;
  internalvar *var = lookup_internalvar(name);
  set_internalvar_function(var, ifn);
  cmd_list_element *cmd =
      add_cmd(xstrdup(name), no_class, function_command, xstrdup(doc), &functionlist);
  cmd->destroyer = function_destroyer;
}

// ---- Object files going away ----

// A type survives the file when it neither belongs to it nor leads to its
// types: an array or pointer made on the fly from them leads there.
static type *preserve_type(type *t, objfile *o, htab *copied_types) {
  if (t != nullptr && type_reaches_objfile(t, o))
    return copy_type_recursive(o, t, copied_types);
  return t;
}

void preserve_one_value(value *v, objfile *o, htab *copied_types) {
  v->type = preserve_type(v->type, o, copied_types);
  v->enclosing_type = preserve_type(v->enclosing_type, o, copied_types);
}

static void preserve_one_internalvar(internalvar *var, objfile *o, htab *copied_types) {
  switch (var->kind) {
  case INTERNALVAR_INTEGER:
    var->u.integer.type = preserve_type(var->u.integer.type, o, copied_types);
    break;
  case INTERNALVAR_POINTER:
    var->u.pointer.type = preserve_type(var->u.pointer.type, o, copied_types);
    break;
  case INTERNALVAR_VALUE:
    preserve_one_value(var->u.value, o, copied_types);
    break;
  default:
    break;
  }
}

// Has to run while the types of O can still be read, since it copies them. It covers the history,
// the convenience variables and the values Python holds, and does not walk the all_values chain.
// One table serves the whole pass, so that types already copied can be recognized.
void preserve_values(objfile *o) {
  htab *copied_types = create_copied_types_hash(o);
  for (int i = 0; i < value_history_count_; i++)
    preserve_one_value((*history_chunks)[i / VALUE_HISTORY_CHUNK]->values[i % VALUE_HISTORY_CHUNK],
                       o, copied_types);
  for (internalvar *var = internalvars; var != nullptr; var = var->next)
    preserve_one_internalvar(var, o, copied_types);
  preserve_python_values(o, copied_types);
  htab_delete(copied_types);
}

// ---- Commands ----

static void show_convenience(char *, int) {
  kvtarch *arch = get_current_arch();
  int varseen = 0;
  value_print_options opts;
  get_user_print_options(&opts);
  for (internalvar *var = internalvars; var != nullptr; var = var->next) {
    if (!varseen)
      varseen = 1;
    printf_filtered(("$%s = "), var->name);
    // Reading a variable here may run its maker function, so a listing shows what such a variable
    // gives now.
    value_print(value_of_internalvar(arch, var), kvt_stdout, &opts);
    printf_filtered(("\n"));
  }
  if (!varseen)
    printf_unfiltered(_("No debugger convenience variables now defined.\n"
                        "Convenience variables have names starting with \"$\";\n"
                        "use \"set\" as in \"set $foo = 5\" to define them.\n"));
}

// "init-if-undefined $VAR = EXPRESSION": the assignment runs only when the
// variable is void.
static void init_if_undefined(const char *args) {
  const char *p = args != nullptr ? args : "";
  while (*p == ' ' || *p == '\t')
    p++;
  if (*p == '\0')
    error(_("Init-if-undefined requires an assignment expression."));
  expression *expr = parse_expression(p);
  // From here on an error frees the expression through the cleanup, so the checks below can simply
  // raise one.
  cleanup *old_chain = make_cleanup_free_expression(expr);
  // Validate the expression: an assignment to a convenience variable.
  if (expr->nelts < 3 || expr->elts[0].opcode != BINOP_ASSIGN)
    error(_("Init-if-undefined requires an assignment expression."));
  if (expr->elts[1].opcode != OP_INTERNALVAR)
    error(_("The first parameter to init-if-undefined should be a KVT variable."));
  internalvar *intvar = expr->elts[2].internalvar;
  // Only evaluate the expression if the lvalue is void.
  if (TYPE_CODE(check_typedef(value_type(value_of_internalvar(get_current_arch(), intvar)))) ==
      TYPE_CODE_VOID)
    evaluate_expression(expr);
  do_cleanups(old_chain);
}

static void init_if_undefined_command(char *args, int) {
  init_if_undefined(args);
}

void _initialize_values(void) {
  add_cmd("convenience", no_class, show_convenience,
          _("Debugger convenience (\"$foo\") variables.\n"
            "These variables are created when you assign them values;\n"
            "thus, \"print $foo=1\" gives \"$foo\" the value 1.  Values may be any type.\n\n"
            "A few convenience variables are given values automatically:\n"
            "\"$_\"holds the last address examined with \"x\" or \"info lines\",\n"
            "\"$__\" holds the contents of the last address examined with \"x\"."),
          &showlist);

  add_cmd("values", no_class, show_values,
          _("Elements of value history around item number IDX (or last ten)."), &showlist);

  add_com("init-if-undefined", class_vars, init_if_undefined_command,
          _("Initialize a convenience variable if necessary.\n"
            "init-if-undefined VARIABLE = EXPRESSION\n"
            "Set an internal VARIABLE to the result of the EXPRESSION if it does not\n"
            "exist or does not contain a value.  The EXPRESSION is not evaluated if the\n"
            "VARIABLE is already initialized."));

  // The list is empty of functions at first; add_internal_function adds a subcommand for each one
  // registered. The placeholder command itself does nothing when run.
  add_prefix_cmd("function", no_class, function_command,
                 _("Placeholder command for showing help on convenience functions."),
                 &functionlist, "function ", 0, &cmdlist);
}
