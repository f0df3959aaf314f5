// Stab strings: "name:descriptor type..." into symbols, the numbers and
// type numbers they hold, the tables from type numbers to types (per source
// file and per include file), the built-in negative type numbers, and the
// fix-ups at a file's end (forward references, global addresses).
#include "kvt/stabs/stabsread.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/complaints.h"
#include "kvt/cp/cp-abi.h"
#include "kvt/cp/cp-namespace.h"
#include "kvt/cp/cp-support.h"
#include "kvt/source/symsearch.h"
#include "kvt/stabs/stabs.h"
#include "kvt/symtab/buildsym.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "libmerrow/demangle.h"

namespace {

// Turns stab strings such as "count:G1" into symbols and types. define_symbol is the way in: it
// splits off the name, acts on the descriptor letter and hands the type text to read_type, which
// calls itself and the range, array, enum, struct and method readers on one shared cursor. Types
// are found by number through dbx_lookup_type, whose slots live in one vector for the source file
// and one for each include file. start_stabs must come before a file's first symbol,
// cleanup_undefined_types before end_stabs frees the vector, and scan_file_globals once the global
// symbols are on their chains.
int previous_stab_code_read;

// Forward references kept until the file's end.
std::vector<type *> undef_types;
// A forward reference without a tag can be found again only by its number, so the pair is kept
// beside the type. cleanup_undefined_types looks the pair up and fills the type from whatever the
// slot holds by then.
struct nat {
  int typenums[2];
  type *t;
};
std::vector<nat> noname_undefs;

} // namespace

// Each head starts a list linked through SYMBOL_VALUE_CHAIN. The 'G' case of define_symbol pushes
// symbols at the front, and scan_file_globals takes them off as it finds their addresses.
symbol *global_sym_chain[HASHSIZE];

namespace {

// Registered once by _initialize_stabsread. Under it each object file keeps its own table of
// built-in types, so a negative type number gives the same type object every time within one
// object file.
const struct objfile_data *builtin_type_key;

// Set at each define_symbol call and used by cleanup_undefined_types, which ignores its own
// argument. It must therefore still name the object file whose stabs were just read when the
// clean-up runs.
objfile *current_read_objfile;

// ---- Numbers ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Reads a decimal number, or an octal one when it starts with '0', with an optional '-'. With a
// nonzero END the number must stop at END, which is consumed, or at the end of the string. *BITS
// tells the result: 0 for a value that fits, -1 for bad text, and for an octal number too big to
// hold, its width in bits with 0 returned. Bad text that stops at the wrong character leaves the
// cursor unmoved.
long read_huge_number(const char **pp, int end, int *bits, int twos_complement_bits) {
  const char *p = *pp;
  int sign = 1;
  int sign_bit = 0;
  long n = 0;
  int radix = 10;
  int overflow = 0;
  int nbits = 0;
  int twos_complement_representation = 0;
  const long upper_limit = 2147483647L / 10;

  if (*p == '-') {
    sign = -1;
    p++;
  }
  if (*p == '0') {
    radix = 8;
    while (*p == '0')
      p++;
  }
  // The bound is tested before each digit is added, so n may grow only while it is at most
  // 2147483647 / radix. For octal that is 268435455: 017777777777 reaches exactly this after ten
  // digits, takes the last one and ends as 2147483647, while 020000000000 stands at 268435456 by
  // then and counts as overflow.
  long limit = 2147483647L / radix;
  (void)upper_limit;

  // A two's-complement octal number: as many digits as the width needs,
  // the first with the sign bit set.
  size_t len = 0;
  while (p[len] >= '0' && p[len] <= '7')
    len++;
  if (twos_complement_bits > 0 && radix == 8 && sign == 1) {
    size_t need = static_cast<size_t>(twos_complement_bits / 3);
    if (len > need || (len == need && twos_complement_bits % 3 == 0)) {
      // The leading octal digit holds only the bits left over when the width is divided by three.
      // A width of 32 leaves 2, so the sign is bit 1 of that digit; 64 leaves 1, giving bit 0; a
      // multiple of three fills the whole digit, giving bit 2.
      int sign_pos = (twos_complement_bits % 3 + 2) % 3;
      if (len > 0 && ((p[0] - '0') & (1 << sign_pos)) != 0)
        twos_complement_representation = 1, sign_bit = sign_pos;
    }
  }

  int c;
  bool first = true;
  while ((c = *p++) >= '0' && c < ('0' + radix)) {
    if (n <= limit) {
      if (twos_complement_representation) {
        if (first) {
          int d = c - '0';
          n = ((2 * d) | (2 << sign_bit)) - d;
          first = false;
        } else
          n = n * radix - (c - '0');
        if (n < 0)
          overflow = 1;
      } else {
        n *= radix;
        n += c - '0';
      }
    } else
      overflow = 1;
    // Significant bits of an octal number.
    if (radix == 8) {
      // The first nonzero digit counts only the bits it needs (1 for '1', 2 for '2' and '3', 3
      // above that) and every later digit counts three. So 037777777777 has 2 + 10 * 3 = 32 bits,
      // and read_range_type can still size a type whose bound did not fit.
      if (nbits == 0) {
        if (c == '1')
          nbits = 1;
        else if (c == '2' || c == '3')
          nbits = 2;
        else if (c != '0')
          nbits = 3;
      } else
        nbits += 3;
    }
  }

  if (end) {
    // A string that ends where END was expected is accepted, because c is then zero. Only a
    // different, nonzero character makes the number malformed.
    if (c && c != end) {
      if (bits != nullptr)
        *bits = -1;
      return 0;
    }
  } else
    --p;

  // An octal number wider than the declared size contradicts that size and is refused before the
  // cursor is stored.
  if (radix == 8 && twos_complement_bits > 0 && nbits > twos_complement_bits) {
    if (bits != nullptr)
      *bits = -1;
    return 0;
  }
  // At the end of the string the cursor stays on its zero.
  if (c == 0 && end)
    --p;
  *pp = p;
  if (overflow) {
    // Only octal digits are counted in nbits, so an overflowing decimal number has no width to
    // report and becomes an error. The cursor has already moved past the number here, which lets a
    // caller that accepts a width go on with the next field.
    if (nbits == 0) {
      if (bits != nullptr)
        *bits = -1;
      return 0;
    }
    if (sign == -1)
      ++nbits;
    if (bits != nullptr)
      *bits = nbits;
    return 0;
  }
  if (bits != nullptr)
    *bits = 0;
  // The value is a 32-bit one, as the format's numbers are.
  if (twos_complement_representation)
    return static_cast<int32_t>(static_cast<uint32_t>(-n));
  return static_cast<int32_t>(static_cast<uint32_t>(n * sign));
}

// "(3,17)" gives file 3, index 17, and a bare "17" gives file 0, index 17, file 0 being the source
// file itself. Either number being malformed or too large returns -1. The cursor ends just past
// the number, usually on '=' for a definition.
int read_type_number(const char **pp, int *typenums) {
  int nbits;
  if (**pp == '(') {
    (*pp)++;
    typenums[0] = static_cast<int>(read_huge_number(pp, ',', &nbits, 0));
    if (nbits != 0)
      return -1;
    typenums[1] = static_cast<int>(read_huge_number(pp, ')', &nbits, 0));
    if (nbits != 0)
      return -1;
  } else {
    typenums[0] = 0;
    typenums[1] = static_cast<int>(read_huge_number(pp, 0, &nbits, 0));
    if (nbits != 0)
      return -1;
  }
  return 0;
}

// ---- Type slots ----

namespace {

type *objfile_error_type(objfile *objfile) { return objfile_type(objfile)->builtin_error; }

// The numbers -1 to -34 need no definition in the stabs. Each type is made on first use and
// remembered in the object file's table, so two uses of -1 share one "int" type. The negated
// number is the index into both tables, which is why they have 35 entries and entry 0 is a filler.
type *rs6000_builtin_type(int typenum, objfile *objfile) {
  if (typenum >= 0 || typenum < -34) {
    complaint(&symfile_complaints, _("Unknown builtin type %d"), typenum);
    return objfile_error_type(objfile);
  }
  type **negative = static_cast<type **>(objfile_data(objfile, builtin_type_key));
  if (negative == nullptr) {
    // The table comes from the object file's own pool, so it lives as long as the types it points
    // to. It must be zeroed because a null entry means the type has not been made yet.
    negative = static_cast<type **>(objfile_pool_alloc(objfile, 35 * sizeof(type *)));
    memset(negative, 0, 35 * sizeof(type *));
    set_objfile_data(objfile, builtin_type_key, negative);
  }
  if (negative[-typenum] != nullptr)
    return negative[-typenum];
  struct row {
    type_code code;
    int length;
    int flags;
    const char *name;
  };
  static const row rows[35] = {
      {TYPE_CODE_UNDEF, 0, 0, nullptr},
      {TYPE_CODE_INT, 4, 0, "int"},
      {TYPE_CODE_INT, 1, 0, "char"},
      {TYPE_CODE_INT, 2, 0, "short"},
      {TYPE_CODE_INT, 4, 0, "long"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char"},
      {TYPE_CODE_INT, 1, 0, "signed char"},
      {TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long"},
      {TYPE_CODE_VOID, 1, 0, "void"},
      {TYPE_CODE_FLT, 4, 0, "float"},
      {TYPE_CODE_FLT, 8, 0, "double"},
      {TYPE_CODE_FLT, 8, 0, "long double"},
      {TYPE_CODE_INT, 4, 0, "integer"},
      {TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "boolean"},
      {TYPE_CODE_FLT, 4, 0, "short real"},
      {TYPE_CODE_FLT, 8, 0, "real"},
      {TYPE_CODE_ERROR, 0, 0, "stringptr"},
      {TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "character"},
      {TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "logical*1"},
      {TYPE_CODE_BOOL, 2, TYPE_FLAG_UNSIGNED, "logical*2"},
      {TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "logical*4"},
      {TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "logical"},
      {TYPE_CODE_COMPLEX, 8, 0, "complex"},
      {TYPE_CODE_COMPLEX, 16, 0, "double complex"},
      {TYPE_CODE_INT, 1, 0, "integer*1"},
      {TYPE_CODE_INT, 2, 0, "integer*2"},
      {TYPE_CODE_INT, 4, 0, "integer*4"},
      {TYPE_CODE_CHAR, 2, 0, "wchar"},
      {TYPE_CODE_INT, 8, 0, "long long"},
      {TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long"},
      {TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "logical*8"},
      {TYPE_CODE_INT, 8, 0, "integer*8"},
  };
  const row &r = rows[-typenum];
  // The double complex type is made without an owning object file.
  type *rettype = init_type(r.code, r.length, r.flags, r.name, typenum == -26 ? nullptr : objfile);
  // A complex type needs its component type as target: "complex" of 8 bytes is made of 4-byte
  // floats, "double complex" of 16 bytes of 8-byte doubles.
  if (typenum == -25)
    TYPE_TARGET_TYPE(rettype) = init_type(TYPE_CODE_FLT, 4, 0, "float", objfile);
  else if (typenum == -26)
    TYPE_TARGET_TYPE(rettype) = init_type(TYPE_CODE_FLT, 8, 0, "double", objfile);
  negative[-typenum] = rettype;
  return rettype;
}

} // namespace

// Gives the address of the slot for a type number, so callers can both read and replace what is
// there. A null slot means the number has not been met. The address holds only until the next
// lookup: growing a vector may move it, so callers look the slot up again after any nested
// read_type. An out-of-range number yields a static slot holding the error type, and what is
// stored there is not kept.
type **dbx_lookup_type(const int typenums[2], objfile *objfile) {
  static type *temp_type;
  int filenum = typenums[0];
  int index = typenums[1];
  if (filenum == -1)
    return nullptr;
  if (filenum < 0 || filenum >= n_this_object_header_files) {
    complaint(&symfile_complaints,
              _("Invalid symbol data: type number (%d,%d) out of range at symtab pos %d."), filenum,
              index, symnum);
    temp_type = objfile_error_type(objfile);
    return &temp_type;
  }
  // No stab text can define a type number larger than the strings it is
  // written in: such a number is damage, never a table size.
  stabs_objfile_state *state = dbx_objfile_state(objfile);
  long most = state != nullptr ? state->stringtab_size : 0x10000;
  if (index > most) {
    complaint(&symfile_complaints,
              _("Invalid symbol data: type number (%d,%d) out of range at symtab pos %d."), filenum,
              index, symnum);
    temp_type = objfile_error_type(objfile);
    return &temp_type;
  }
  // Negative indexes exist only for file 0, where they name built-in types. The built-in is handed
  // out through the static slot, so assigning to the result cannot change the built-in table.
  if (filenum == 0) {
    if (index < 0) {
      temp_type = rs6000_builtin_type(index, objfile);
      return &temp_type;
    }
    if (index >= type_vector_length) {
      int old_len = type_vector_length;
      if (old_len == 0)
        type_vector_length = 160;
      // The vector starts at 160 slots and doubles until the index fits: index 400 takes it
      // through 320 to 640. The added part is cleared because a null slot is what marks a number
      // as unseen.
      while (index >= type_vector_length)
        type_vector_length *= 2;
      type_vector = static_cast<type **>(xrealloc(type_vector, type_vector_length * sizeof(type *)));
      memset(&type_vector[old_len], 0, (type_vector_length - old_len) * sizeof(type *));
    }
    return &type_vector[index];
  }
  stabs_objfile_state *st = dbx_objfile_state(objfile);
  // The file number in a stab counts the includes of this one object; the array turns it into an
  // index into the object file's list of include files. That list's vectors are not freed by
  // end_stabs, so types an include defined stay reachable by later source files.
  int real_filenum = this_object_header_files[filenum];
  if (st == nullptr || real_filenum < 0 || real_filenum >= st->n_header_files) {
    warning(_("KVT internal error: bad real_filenum"));
    temp_type = objfile_error_type(objfile);
    return &temp_type;
  }
  stabs_header_file *f = &st->header_files[real_filenum];
  if (index < 0) {
    complaint(&symfile_complaints,
              _("Invalid symbol data: type number (%d,%d) out of range at symtab pos %d."), filenum,
              index, symnum);
    temp_type = objfile_error_type(objfile);
    return &temp_type;
  }
  // Include vectors grow in the same way from 10 slots, so index 25 gives 40. The new length is
  // stored only after the added slots are cleared.
  if (index >= f->length) {
    int old_len = f->length;
    int len = old_len > 0 ? old_len : 10;
    while (index >= len)
      len *= 2;
    f->vector = static_cast<type **>(xrealloc(f->vector, len * sizeof(type *)));
    memset(&f->vector[old_len], 0, (len - old_len) * sizeof(type *));
    f->length = len;
  }
  return &f->vector[index];
}

// Gives a number an identity before its definition has been seen. The first reference puts an
// empty type in the slot, and later references get that same object. The pair (-1, -1) means no
// number at all: the type is new each time and recorded nowhere.
type *dbx_alloc_type(const int typenums[2], objfile *objfile) {
  if (typenums[0] == -1)
    return alloc_type(objfile);
  type **type_addr = dbx_lookup_type(typenums, objfile);
  if (*type_addr == nullptr)
    *type_addr = alloc_type(objfile);
  return *type_addr;
}

// The tag decides how the reference is resolved later: tagged types by a search of the file's
// struct symbols, the rest through their slot. A tag must therefore be set before this call.
void add_undefined_type(type *t, const int typenums[2]) {
  if (TYPE_TAG_NAME(t) != nullptr)
    undef_types.push_back(t);
  else
    noname_undefs.push_back({{typenums[0], typenums[1]}, t});
}

// Gives up on the whole string, not just the type: the cursor runs to the final zero, through any
// continuation stabs, so that none of them is taken for a new symbol. The result is the object
// file's shared error type, which must not be changed in place. Loops over a list of types can
// rely on this to end.
type *error_type(const char **pp, objfile *objfile) {
  complaint(&symfile_complaints, _("couldn't parse type; debugger out of date?"));
  for (;;) {
    const char *begin = *pp;
    while (**pp != '\0')
      (*pp)++;
    // A string ending in '\' or '?' goes on in the next stab.
    if (*pp > begin && ((*pp)[-1] == '\\' || (*pp)[-1] == '?'))
      *pp = next_symbol_text_func(objfile);
    else
      break;
    if (**pp == '\0')
      break;
  }
  return objfile_error_type(objfile);
}

namespace {
// Whether FROM's chain of typedefs and targets comes to T: replacing T by
// FROM would then make a loop.
bool reaches(type *from, type *t) {
  // A chain that loops without passing through T would never reach null, so the walk is cut after
  // 100000 steps and answers false.
  int steps = 0;
  for (type *u = from; u != nullptr && steps < 100000; u = TYPE_TARGET_TYPE(u), steps++)
    if (u == t || u->main_type == t->main_type)
      return true;
  return false;
}
} // namespace

// Completes the forward references of the file just read. Tagged ones take the content of a
// struct, union or enum symbol of the same name; untagged ones take what their slot now holds. It
// needs file_symbols and the type vector intact, so it has to run before end_stabs.
void cleanup_undefined_types(objfile *) {
  for (type *t : undef_types) {
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_ENUM:
      // A type defined in place since then has had its stub flag cleared by read_struct_type or
      // read_enum_type and needs nothing more.
      if (TYPE_STUB(t)) {
        const char *tag = TYPE_TAG_NAME(t);
        if (tag == nullptr) {
          complaint(&symfile_complaints, _("need a type name"));
          break;
        }
        for (pending *ppt = file_symbols; ppt != nullptr; ppt = ppt->next)
          for (int i = 0; i < ppt->nsyms; i++) {
            symbol *sym = ppt->symbol[i];
            // A match needs the same tag, the same kind and the same instance flags: "struct node"
            // is not completed from "union node", nor a plain type from a const one.
            if (SYMBOL_CLASS(sym) == LOC_TYPEDEF && SYMBOL_DOMAIN(sym) == STRUCT_DOMAIN &&
                TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE(t) &&
                TYPE_INSTANCE_FLAGS(t) == TYPE_INSTANCE_FLAGS(SYMBOL_TYPE(sym)) &&
                strcmp(SYMBOL_LINKAGE_NAME(sym), tag) == 0)
              if (!reaches(SYMBOL_TYPE(sym), t))
                replace_type(t, SYMBOL_TYPE(sym));
          }
      }
      break;
    default:
      complaint(&symfile_complaints, _("forward-referenced types left unresolved, type code %d."),
                TYPE_CODE(t));
      break;
    }
  }
  undef_types.clear();

  for (const nat &n : noname_undefs) {
    type **slot = dbx_lookup_type(n.typenums, current_read_objfile);
    // If the number was defined in place the slot still holds the same object and there is nothing
    // to copy. If the slot is still empty or undefined, the number was never defined and the
    // reference stays as it is.
    if (slot != nullptr && *slot != nullptr && *slot != n.t && TYPE_CODE(*slot) != TYPE_CODE_UNDEF &&
        !reaches(*slot, n.t))
      replace_type(n.t, *slot);
  }
  noname_undefs.clear();
}

// ---- Types ----

namespace {

type *read_range_type(const char **pp, const int typenums[2], int type_size, objfile *objfile);
type *read_array_type(const char **pp, type *t, objfile *objfile);
type *read_enum_type(const char **pp, type *t, objfile *objfile);
type *read_struct_type(const char **pp, type *t, type_code code, objfile *objfile);
void stabs_continue(const char **pp, objfile *objfile);

void set_code(type *t, type_code code) { t->main_type->code = code; }

// The text comes from a stab string or a temporary, while names must last as long as the symbols
// and types, so a copy is put on the object file's obstack.
char *pool_name(objfile *objfile, const char *p, size_t n) {
  return obsavestring(p, static_cast<int>(n), objfile->objfile_obstack);
}

// The type in a slot, or a new empty one put there, for the pair (-1, -1)
// an unrecorded one.
type *cross_reference(const char **pp, const int typenums[2], objfile *objfile) {
  // Reads the rest of an 'x' type, a struct, union or enum named before its body is seen.
  // "xsnode:" gives kind struct and tag "node", with the cursor left past the ':'. If the file
  // already has such a symbol, its type is used and also put in the slot; otherwise a stub with
  // that tag is made and queued for the end of the file.
  type_code code;
  switch (**pp) {
  case 's': code = TYPE_CODE_STRUCT; break;
  case 'u': code = TYPE_CODE_UNION; break;
  case 'e': code = TYPE_CODE_ENUM; break;
  default:
    complaint(&symfile_complaints, _("Unrecognized cross-reference type `%c'"), **pp);
    code = TYPE_CODE_STRUCT;
    break;
  }
  if (**pp == '\0')
    return error_type(pp, objfile);
  // The name starts after the kind character.
  const char *p = strchr(*pp + 1, ':');
  if (p == nullptr)
    return error_type(pp, objfile);
  // A template name may hold "::" inside its angle brackets.
  const char *lt = strchr(*pp + 1, '<');
  // In "xsMap<std::string>:" the first ':' lies inside the brackets. The scan counts '<' and '>'
  // and stops at the first ':' outside them, so the name becomes "Map<std::string>".
  if (lt != nullptr && lt < p && p[1] == ':') {
    int depth = 0;
    const char *q = lt;
    for (; *q != '\0'; q++) {
      if (*q == '<')
        depth++;
      else if (*q == '>')
        depth--;
      else if (*q == ':' && depth == 0)
        break;
    }
    if (*q != ':')
      return error_type(pp, objfile);
    p = q;
  }
  std::string name(*pp + 1, p);
  const char *type_name = nullptr;
  // define_symbol canonicalizes C++ names in the same way. Without it, two spellings of one
  // template name would fail the strcmp below and leave the reference unresolved.
  if (current_subfile != nullptr && current_subfile->language == language_cplus) {
    char *canon = cp_canonicalize_string(name.c_str());
    if (canon != nullptr && *canon != '\0')
      type_name = pool_name(objfile, canon, strlen(canon));
    xfree(canon);
  }
  if (type_name == nullptr)
    type_name = pool_name(objfile, name.data(), name.size());
  *pp = p + 1;
  for (pending *ppt = file_symbols; ppt != nullptr; ppt = ppt->next)
    for (int i = 0; i < ppt->nsyms; i++) {
      symbol *sym = ppt->symbol[i];
      if (SYMBOL_CLASS(sym) == LOC_TYPEDEF && SYMBOL_DOMAIN(sym) == STRUCT_DOMAIN &&
          TYPE_CODE(SYMBOL_TYPE(sym)) == code && strcmp(SYMBOL_LINKAGE_NAME(sym), type_name) == 0) {
        type **slot = dbx_lookup_type(typenums, objfile);
        if (slot != nullptr)
          *slot = SYMBOL_TYPE(sym);
        return SYMBOL_TYPE(sym);
      }
    }
  type *t = dbx_alloc_type(typenums, objfile);
  set_code(t, code);
  // The tag has to be in place before add_undefined_type, which picks its list by it. The stub
  // flag is what makes the clean-up treat the type as still incomplete.
  TYPE_TAG_NAME(t) = type_name;
  t->main_type->flag_stub = 1;
  add_undefined_type(t, typenums);
  return t;
}

// T is what the pair now names; a forward reference handed out before is
// completed from it at the file's end.
void store_in_slot(const int typenums[2], type *t, objfile *objfile) {
  if (typenums[0] == -1)
    return;
  type **slot = dbx_lookup_type(typenums, objfile);
  if (slot == nullptr)
    return;
  // Types read earlier may point at the empty object that is about to leave the slot. Queueing it
  // with its number lets cleanup_undefined_types copy the new content into it, so those pointers
  // stay valid.
  if (*slot != nullptr && TYPE_CODE(*slot) == TYPE_CODE_UNDEF)
    add_undefined_type(*slot, typenums);
  *slot = t;
}

// '#': "#RET;" a method of unknown class (its arguments come from the
// physical name), else "CLASS,RET,ARG,...;".  Null for a format error.
type *read_method_type(const char **pp, const int typenums[2], objfile *objfile) {
  // Remembered before any nested read so that a method whose class or return type turns out to be
  // its own number is refused instead of pointing at itself. The nested reads may move the vector,
  // but not the type.
  type *self = typenums[0] != -1 ? *dbx_lookup_type(typenums, objfile) : nullptr;
  type *t;
  if (**pp == '#') {
    ++*pp;
    type *ret = read_type(pp, objfile);
    if (**pp != ';')
      complaint(&symfile_complaints, _("invalid (minimal) member type data format at symtab pos %d."),
                symnum);
    if (**pp != '\0')
      ++*pp;
    if (self != nullptr && ret == self)
      return nullptr;
    t = allocate_stub_method(ret);
  } else {
    type *domain = read_type(pp, objfile);
    if (**pp != ',')
      return nullptr;
    ++*pp;
    type *ret = read_type(pp, objfile);
    std::vector<type *> args;
    while (**pp != ';') {
      if (**pp != ',')
        return nullptr;
      ++*pp;
      stabs_continue(pp, objfile);
      args.push_back(read_type(pp, objfile));
    }
    ++*pp;
    if (self != nullptr && (ret == self || domain == self))
      return nullptr;
    // A method takes variable arguments unless its list ends in void. If type 11 is void,
    // "1,2,3,11;" gives class 1, return type 2, the one argument 3 and varargs 0; without the 11
    // varargs stays 1. The closing void is a marker and is dropped from the list.
    int varargs = 1;
    if (args.empty()) {
      complaint(&symfile_complaints, _("Invalid (empty) method arguments"));
      varargs = 0;
    } else if (TYPE_CODE(args.back()) == TYPE_CODE_VOID) {
      args.pop_back();
      varargs = 0;
    }
    if (args.size() > 0x7fff)
      return nullptr;
    t = alloc_type(objfile);
    field *fields = static_cast<field *>(TYPE_ALLOC(t, sizeof(field) * (args.empty() ? 1 : args.size())));
    memset(fields, 0, sizeof(field) * (args.empty() ? 1 : args.size()));
    for (size_t i = 0; i < args.size(); i++)
      fields[i].type = args[i];
    smash_to_method_type(t, domain, ret, fields, static_cast<int>(args.size()), varargs);
  }
  store_in_slot(typenums, t, objfile);
  return t;
}

} // namespace

type *read_type(const char **pp, objfile *objfile) {
  // Reads one type and leaves the cursor just after it. The text is a number, a definition
  // "number=descriptor...", or a bare descriptor, for which the pair stays (-1, -1) and nothing is
  // recorded. Definitions nest: "21=*20" defines 21 while reading a reference to 20. Text that
  // cannot be parsed yields the error type with the rest of the string used up.
  int typenums[2] = {-1, -1};
  int type_size = -1;
  bool is_string = false, is_vector = false;
  const char *type_start = *pp;
  char type_descriptor;

  if (is_digit(**pp) || **pp == '(' || **pp == '-') {
    if (read_type_number(pp, typenums) != 0)
      return error_type(pp, objfile);
    if (**pp != '=') {
      // A reference to a numbered type, perhaps not yet defined.
      type *t = dbx_alloc_type(typenums, objfile);
      // Types not yet defined are queued at each reference. One already tagged by an 'x' type has
      // a code by now and was queued when it was made.
      if (TYPE_CODE(t) == TYPE_CODE_UNDEF)
        add_undefined_type(t, typenums);
      return t;
    }
    (*pp)++;
    // A number is defined once; a forward reference's stub may be
    // completed.  Defining it again would rebuild, in place, a type that
    // others (or the built-in and error types) already are.
    type **slot = dbx_lookup_type(typenums, objfile);
    // Structures and unions are let through because read_struct_type makes its own check,
    // complains and keeps the first definition.
    if (slot != nullptr && *slot != nullptr && TYPE_CODE(*slot) != TYPE_CODE_UNDEF &&
        !TYPE_STUB(*slot) && **pp != 's' && **pp != 'u')
      return error_type(pp, objfile);
  }
  // Attributes before the descriptor.
  for (;;) {
    type_descriptor = **pp;
    // '@' has two meanings. Before a digit, '(' or '-' it begins a pointer to a data member, whose
    // class type follows; before anything else it is an attribute that runs to ';', as in "@s16;".
    if (type_descriptor != '@' || is_digit((*pp)[1]) || (*pp)[1] == '(' || (*pp)[1] == '-')
      break;
    const char *attr = *pp + 1;
    const char *semi = strchr(attr, ';');
    if (semi == nullptr)
      return error_type(pp, objfile);
    if (*attr == 's') {
      const char *q = attr + 1;
      long bits = strtol(q, nullptr, 10);
      // The size is in bits. It is applied to the finished type at the end, and also passed to
      // read_range_type, where it settles how wide bounds are read. A zero, negative or huge value
      // counts as no size given.
      type_size = bits > 0 && bits < 0x7fffffff ? static_cast<int>(bits) : -1;
    } else if (*attr == 'S')
      is_string = true;
    else if (*attr == 'V')
      is_vector = true;
    *pp = semi + 1;
  }
  (*pp)++;

  type *t = nullptr;
  switch (type_descriptor) {
  case '0': case '1': case '2': case '3': case '4':
  case '5': case '6': case '7': case '8': case '9':
  case '(':
  case '-': {
    (*pp)--;
    // One number defined as another, as in "5=3". The character just taken is the start of that
    // number, so the cursor steps back. The type gets its typedef code before the nested read, so
    // a reference to itself is recognised rather than queued as undefined.
    type *self = dbx_alloc_type(typenums, objfile);
    set_code(self, TYPE_CODE_TYPEDEF);
    type *xtype = read_type(pp, objfile);
    // A chain of definitions that comes back to this type (N=M, M=N) is
    // cut: following it would never end.
    bool loops = false;
    int steps = 0;
    for (type *u = xtype; u != nullptr && TYPE_CODE(u) == TYPE_CODE_TYPEDEF && !loops && steps < 100000;
         u = TYPE_TARGET_TYPE(u), steps++)
      loops = u == self;
    // "void:t15=15" defines 15 as itself, which is how stabs spell void: the nested read returns
    // the same object and it becomes a void of length 1. A longer circle of typedefs ends the same
    // way.
    if (xtype == self || loops) {
      set_code(self, TYPE_CODE_VOID);
      TYPE_LENGTH(self) = 1;
      t = self;
    } else if (type_size >= 0 || is_string) {
      // With a size or string attribute the type takes over the content of the other instead of
      // pointing to it, so the length set at the end is its own. The names are cleared so that the
      // symbol being defined can give it its name.
      replace_type(self, xtype);
      TYPE_NAME(self) = nullptr;
      TYPE_TAG_NAME(self) = nullptr;
      t = self;
    } else {
      t = self;
      TYPE_TARGET_TYPE(t) = xtype;
      // Marks the target as possibly incomplete at this point, so the typedef's length is not to
      // be relied on until the target is defined.
      t->main_type->flag_target_stub = 1;
    }
    break;
  }
  // Pointers, references, functions and qualified types are made anew and
  // then put in their slot; a forward reference to the number handed out
  // before is completed at the file's end from the slot.  Rebuilding the
  // slot's type in place would let a hostile table tie type rings into
  // knots.
  case '*':
  case '&':
  case 'f':
  case 'k':
  case 'B': {
    type *target = read_type(pp, objfile);
    // The slot is looked up after the nested read, not before, because that read may have grown
    // and moved the vector. "5=*5" comes back as the very object in slot 5 and is refused: a
    // pointer to itself has no meaning.
    if (typenums[0] != -1 && target == *dbx_lookup_type(typenums, objfile))
      return error_type(pp, objfile);
    switch (type_descriptor) {
    case '*': t = make_pointer_type(target, nullptr); break;
    case '&': t = make_reference_type(target, nullptr); break;
    case 'f': t = make_function_type(target, nullptr); break;
    case 'k': t = make_cv_type(1, TYPE_VOLATILE(target), target, nullptr); break;
    default: t = make_cv_type(TYPE_CONST(target), 1, target, nullptr); break;
    }
    if (typenums[0] != -1) {
      type **slot = dbx_lookup_type(typenums, objfile);
      if (slot != nullptr && *slot != nullptr && TYPE_CODE(*slot) == TYPE_CODE_UNDEF)
        add_undefined_type(*slot, typenums);
      if (slot != nullptr)
        *slot = t;
    }
    break;
  }
  case 'x':
    t = cross_reference(pp, typenums, objfile);
    return t;
  case 'g': {
    // A prototyped function: its argument types up to '#'.
    type *ret = read_type(pp, objfile);
    if (typenums[0] != -1 && ret == *dbx_lookup_type(typenums, objfile))
      return error_type(pp, objfile);
    std::vector<type *> args;
    // The argument types follow one another without separators, as in "(0,1)(0,2)#". A bad type
    // cannot hang the loop, because error_type moves the cursor to the end of the string.
    while (**pp != '\0' && **pp != '#')
      args.push_back(read_type(pp, objfile));
    if (**pp == '#')
      ++*pp;
    else
      complaint(&symfile_complaints,
                _("Prototyped function type didn't end arguments with `#':\n%s"), type_start);
    // A single void argument is how "no parameters" is written, so it leaves an empty list.
    if (args.size() == 1 && TYPE_CODE(args[0]) == TYPE_CODE_VOID)
      args.clear();
    t = make_function_type(ret, nullptr);
    if (args.size() > 0x7fff)
      return error_type(pp, objfile);
    // At least one field is allocated so that an empty list still has a valid address.
    field *fields = static_cast<field *>(TYPE_ALLOC(t, sizeof(field) * (args.empty() ? 1 : args.size())));
    memset(fields, 0, sizeof(field) * (args.empty() ? 1 : args.size()));
    for (size_t i = 0; i < args.size(); i++)
      fields[i].type = args[i];
    TYPE_FIELDS(t) = fields;
    TYPE_NFIELDS(t) = static_cast<short>(args.size());
    t->main_type->flag_prototyped = 1;
    store_in_slot(typenums, t, objfile);
    break;
  }
  case '#':
    t = read_method_type(pp, typenums, objfile);
    if (t == nullptr)
      return error_type(pp, objfile);
    break;
  case '@': {
    // A pointer to a data member: class ',' member type.
    type *domain = read_type(pp, objfile);
    if (**pp != ',')
      return error_type(pp, objfile);
    ++*pp;
    type *memtype = read_type(pp, objfile);
    type *self = typenums[0] != -1 ? *dbx_lookup_type(typenums, objfile) : nullptr;
    if (self != nullptr && (memtype == self || domain == self))
      return error_type(pp, objfile);
    t = alloc_type(objfile);
    smash_to_memberptr_type(t, domain, memtype);
    store_in_slot(typenums, t, objfile);
    break;
  }
  case 'r':
    t = read_range_type(pp, typenums, type_size, objfile);
    // A range yields a new type instead of filling the one in the slot. References handed out
    // earlier were queued with their number and are completed from the slot at the end of the
    // file.
    if (typenums[0] != -1 && t != nullptr) {
      type **slot = dbx_lookup_type(typenums, objfile);
      if (slot != nullptr)
        *slot = t;
    }
    break;
  case 'a':
    if (**pp != 'r')
      return error_type(pp, objfile);
    ++*pp;
    // The array is built in the object already in the slot, so earlier references to its number
    // see the finished type. The attributes are applied afterwards, once the type exists.
    t = dbx_alloc_type(typenums, objfile);
    t = read_array_type(pp, t, objfile);
    if (is_string)
      set_code(t, TYPE_CODE_STRING);
    if (is_vector)
      make_vector_type(t);
    break;
  case 'e':
    t = dbx_alloc_type(typenums, objfile);
    t = read_enum_type(pp, t, objfile);
    if (typenums[0] != -1) {
      type **slot = dbx_lookup_type(typenums, objfile);
      if (slot != nullptr)
        *slot = t;
    }
    break;
  case 's':
  case 'u':
    // The type must be in its slot before its members are read. In "20=s8next:21=*20,0,32;;" the
    // pointer inside refers to 20 and finds this same object, which is how a structure can point
    // to itself.
    t = dbx_alloc_type(typenums, objfile);
    t = read_struct_type(pp, t, type_descriptor == 's' ? TYPE_CODE_STRUCT : TYPE_CODE_UNION,
                         objfile);
    break;
  case 'S': {
    type *domain = read_type(pp, objfile);
    t = create_set_type(nullptr, domain);
    if (is_string)
      set_code(t, TYPE_CODE_BITSTRING);
    if (typenums[0] != -1) {
      type **slot = dbx_lookup_type(typenums, objfile);
      if (slot != nullptr)
        *slot = t;
    }
    break;
  }
  case 'b': {
    // A built-in integer given by its layout: "bu1;0;8;" is unsigned with 8 bits, so its length is
    // 8 / 8 = 1 byte. The two numbers before the bit count are checked for form but not used. Zero
    // bits stand for void.
    int unsigned_type;
    if (**pp == 's')
      unsigned_type = 0;
    else if (**pp == 'u')
      unsigned_type = 1;
    else
      return error_type(pp, objfile);
    (*pp)++;
    type_code code = TYPE_CODE_INT;
    if (**pp == 'c')
      (*pp)++;
    else if (**pp == 'b') {
      code = TYPE_CODE_BOOL;
      (*pp)++;
    }
    int nbits;
    read_huge_number(pp, ';', &nbits, 0);
    if (nbits != 0)
      return error_type(pp, objfile);
    read_huge_number(pp, ';', &nbits, 0);
    if (nbits != 0)
      return error_type(pp, objfile);
    long type_bits = read_huge_number(pp, 0, &nbits, 0);
    if (nbits != 0 || type_bits < 0)
      return error_type(pp, objfile);
    if (**pp == ';')
      ++*pp;
    if (type_bits == 0)
      t = init_type(TYPE_CODE_VOID, 1, unsigned_type ? TYPE_FLAG_UNSIGNED : 0, nullptr, objfile);
    else
      t = init_type(code, static_cast<int>(type_bits / 8), unsigned_type ? TYPE_FLAG_UNSIGNED : 0,
                    nullptr, objfile);
    if (typenums[0] != -1) {
      type **slot = dbx_lookup_type(typenums, objfile);
      if (slot != nullptr)
        *slot = t;
    }
    break;
  }
  case 'R': {
    int nbits;
    long details = read_huge_number(pp, ';', &nbits, 0);
    if (nbits != 0)
      return error_type(pp, objfile);
    long nbytes = read_huge_number(pp, ';', &nbits, 0);
    if (nbits != 0 || nbytes < 0 || nbytes > 0xffff)
      return error_type(pp, objfile);
    // These three codes are complex numbers, and the byte count covers both halves: "R3;16;" is a
    // complex of 16 bytes whose target is an 8-byte float. Every other code gives a plain float of
    // the stated size.
    if (details == 3 || details == 4 || details == 5) {
      t = init_type(TYPE_CODE_COMPLEX, static_cast<int>(nbytes), 0, nullptr, objfile);
      TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, static_cast<int>(nbytes / 2), 0, nullptr, objfile);
    } else
      t = init_type(TYPE_CODE_FLT, static_cast<int>(nbytes), 0, nullptr, objfile);
    if (typenums[0] != -1) {
      type **slot = dbx_lookup_type(typenums, objfile);
      if (slot != nullptr)
        *slot = t;
    }
    break;
  }
  default:
    // The descriptor was already stepped over. If it was the string's final zero, the cursor would
    // now lie past the end, so it goes back before error_type scans from it.
    --*pp;
    return error_type(pp, objfile);
  }

  if (t == nullptr) {
    warning(_("KVT internal error, type is NULL in stabsread."));
    return objfile_error_type(objfile);
  }
  // Bits are rounded up to whole bytes: with 8-bit characters, 9 bits give (9 + 7) / 8 = 2 bytes.
  if (type_size != -1)
    TYPE_LENGTH(t) = (type_size + TARGET_CHAR_BIT - 1) / TARGET_CHAR_BIT;
  return t;
}

namespace {

// The type under a chain of typedefs.  Unlike check_typedef this never
// looks an opaque type up: that could read another file's symbols in the
// middle of this one's, and the lists being built would be lost.
type *strip_typedefs(type *t) {
  // The walk stops at 64 levels, so a circle of typedefs cannot hold it for ever; what is returned
  // then may still be a typedef.
  for (int depth = 0; t != nullptr && TYPE_CODE(t) == TYPE_CODE_TYPEDEF && TYPE_TARGET_TYPE(t) != nullptr &&
                      depth < 64;
       depth++)
    t = TYPE_TARGET_TYPE(t);
  return t;
}

type *read_range_type(const char **pp, const int typenums[2], int type_size, objfile *objfile) {
  // Stabs describe most basic types as ranges, so the bounds decide what is made. Bounds too wide
  // for a 32-bit number are handled first, by their bit counts; then come special pairs that mean
  // float, complex, char or integers of a given size; only what matches none of them becomes a
  // true range over an index type.
  kvtarch *arch = get_objfile_arch(objfile);
  const char *orig_pp = *pp;
  int rangenums[2];
  type *index_type = nullptr;
  if (read_type_number(pp, rangenums) != 0)
    return error_type(pp, objfile);
  // A range of its own number, as in "int:t1=r1;-2147483648;2147483647;", is a basic type being
  // defined from nothing. Some bounds below mean something else in that case.
  bool self_subrange = rangenums[0] == typenums[0] && rangenums[1] == typenums[1];
  // An '=' shows that the index type is defined right here, so the cursor goes back and the whole
  // definition is read. The special pairs below are then skipped and a true range is made.
  if (**pp == '=') {
    *pp = orig_pp;
    index_type = read_type(pp, objfile);
  }
  if (**pp == ';')
    ++*pp;
  int n2bits, n3bits;
  long n2 = read_huge_number(pp, ';', &n2bits, type_size);
  long n3 = read_huge_number(pp, ';', &n3bits, type_size);
  if (n2bits == -1 || n3bits == -1)
    return error_type(pp, objfile);

  // Here at least one bound was too large to hold and only its width in bits is known. The two
  // widths are enough to tell the size and the sign.
  if (index_type == nullptr && (n2bits != 0 || n3bits != 0)) {
    int nbits = 0;
    int got_signed = 0, got_unsigned = 0;
    if (n2bits <= type_size && n3bits <= type_size) {
      nbits = type_size;
      if (n2bits == type_size && n2bits > n3bits)
        got_signed = 1;
      else
        got_unsigned = 1;
    } else if (n2 == 0 && n2bits == 0 && n3bits != 0) {
      // Zero up to a wide bound is unsigned: 0 and 01777777777777777777777 give a width of 64 for
      // the upper bound and so an 8-byte type.
      got_unsigned = 1;
      nbits = n3bits;
    } else if ((n2bits != 0 && n3bits != 0 && n2bits == n3bits + 1) ||
               (n2bits == 32 && n3bits == 0 && n3 == 2147483647L)) {
      // A signed type's lower bound needs one bit more than its upper: 01000000000000000000000 has
      // 64 bits and 0777777777777777777777 has 63, giving 8 bytes. At 32 bits the upper bound
      // 017777777777 still fits and reports no width, so that pair is matched by its value.
      got_signed = 1;
      nbits = n2bits;
    }
    if ((got_signed || got_unsigned) && nbits > 0)
      return init_type(TYPE_CODE_INT, nbits / TARGET_CHAR_BIT, got_unsigned ? TYPE_FLAG_UNSIGNED : 0,
                       nullptr, objfile);
    return error_type(pp, objfile);
  }

  if (index_type == nullptr) {
    if (self_subrange && n2 == 0 && n3 == 0)
      return init_type(TYPE_CODE_VOID, 1, 0, nullptr, objfile);
    // An upper bound of zero below a positive lower one is no range: the lower bound is a size in
    // bytes, so "r1;8;0;" is an 8-byte float. In a range of itself, the type is a complex number
    // of two such floats, 16 bytes in all.
    if (n3 == 0 && n2 > 0) {
      if (n2 > 0xffff)
        return error_type(pp, objfile);
      type *float_type = init_type(TYPE_CODE_FLT, static_cast<int>(n2), 0, nullptr, objfile);
      if (self_subrange) {
        type *complex_type = init_type(TYPE_CODE_COMPLEX, static_cast<int>(2 * n2), 0, nullptr, objfile);
        TYPE_TARGET_TYPE(complex_type) = float_type;
        return complex_type;
      }
      return float_type;
    }
    // 0 to -1 is an unsigned type of full width: the size attribute gives the width, or else the
    // target's int does. It has to be tested before the general negative case, which would make it
    // 1 byte long.
    if (n2 == 0 && n3 == -1) {
      int bits = type_size;
      if (bits <= 0)
        bits = kvtarch_int_bit(arch);
      return init_type(TYPE_CODE_INT, bits / TARGET_CHAR_BIT, TYPE_FLAG_UNSIGNED, nullptr, objfile);
    }
    // "char:t2=r2;0;127;" is plain char, which is neither marked signed nor unsigned.
    if (self_subrange && n2 == 0 && n3 == 127)
      return init_type(TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, nullptr, objfile);
    // Any other negative upper bound is a byte count with its sign turned: 0 to -8 is an unsigned
    // integer of 8 bytes.
    if (n2 == 0 && n3 < 0) {
      if (n3 < -0xffff)
        return error_type(pp, objfile);
      return init_type(TYPE_CODE_INT, static_cast<int>(-n3), TYPE_FLAG_UNSIGNED, nullptr, objfile);
    }
    if (n2 == 0) {
      // k bytes of 0xff and nothing above them.
      unsigned long bits = static_cast<unsigned long>(n3);
      // An upper bound made only of full bytes marks an unsigned integer. 65535 is shifted down
      // twice to zero, giving 2 bytes. 16777215 gives 3, which is not a power of two, and 9 has no
      // full byte, so both go on to become true ranges.
      int bytes = 0;
      while ((bits & 0xff) == 0xff) {
        bits >>= 8;
        bytes++;
      }
      if (bits == 0 && (bytes & (bytes - 1)) == 0)
        return init_type(TYPE_CODE_INT, bytes, TYPE_FLAG_UNSIGNED, nullptr, objfile);
    }
    // The mirror of the unsigned case: a negative lower bound and a zero upper one give a signed
    // integer of that many bytes. Unless the range is of itself, only the size of the target's
    // long long is taken this way, so a real range such as -5 to 0 survives.
    if (n3 == 0 && n2 < 0 && n2 >= -0xffff &&
        (self_subrange || n2 == -kvtarch_long_long_bit(arch) / TARGET_CHAR_BIT))
      return init_type(TYPE_CODE_INT, static_cast<int>(-n2), 0, nullptr, objfile);
    // Lower = -upper - 1 is the full span of a signed type: -128 to 127 is 1 byte, -32768 to 32767
    // is 2. A balanced pair that is no whole size, such as -8 to 7, falls through and stays a
    // range.
    if (n2 == -n3 - 1) {
      if (n3 == 127)
        return init_type(TYPE_CODE_INT, 1, 0, nullptr, objfile);
      if (n3 == 32767)
        return init_type(TYPE_CODE_INT, 2, 0, nullptr, objfile);
      if (n3 == 2147483647L)
        return init_type(TYPE_CODE_INT, 4, 0, nullptr, objfile);
    }
  }

  // A true range over its index type.
  if (index_type == nullptr) {
    if (self_subrange)
      index_type = objfile_type(objfile)->builtin_int;
    else {
      // The slot is only looked up, not filled, so an undefined base type is reported and replaced
      // by int instead of being left as a forward reference.
      type **slot = dbx_lookup_type(rangenums, objfile);
      index_type = slot != nullptr ? *slot : nullptr;
      if (index_type == nullptr) {
        complaint(&symfile_complaints, _("base type %d of range type is not defined"), rangenums[1]);
        index_type = objfile_type(objfile)->builtin_int;
      }
    }
  }
  return create_range_type(nullptr, index_type, n2, n3);
}

type *read_array_type(const char **pp, type *t, objfile *objfile) {
  // Reads what follows "ar": index type, lower bound, upper bound and element type. "1;0;9;2" is
  // ten elements of type 2 indexed by type 1. A letter in front of a bound means the bound is not
  // a constant.
  type *index_type = read_type(pp, objfile);
  if (**pp != ';')
    return error_type(pp, objfile);
  ++*pp;
  bool adjustable = false;
  int nbits;
  if (!(is_digit(**pp) || **pp == '-') && **pp != '\0') {
    (*pp)++;
    adjustable = true;
  }
  long lower = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0)
    return error_type(pp, objfile);
  if (!(is_digit(**pp) || **pp == '-') && **pp != '\0') {
    (*pp)++;
    adjustable = true;
  }
  long upper = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0)
    return error_type(pp, objfile);
  type *element_type = read_type(pp, objfile);
  // An array of itself (directly or through typedefs) has no size.
  for (type *u = element_type; u != nullptr; u = TYPE_TARGET_TYPE(u)) {
    if (u == t || u->main_type == t->main_type)
      return error_type(pp, objfile);
    if (TYPE_CODE(u) != TYPE_CODE_TYPEDEF)
      break;
  }
  // Without constant bounds the length is unknown, and 0 to -1 describes an array of no elements.
  if (adjustable) {
    lower = 0;
    upper = -1;
  }
  type *range_type = create_range_type(nullptr, index_type, lower, upper);
  return create_array_type(t, element_type, range_type);
}

type *read_enum_type(const char **pp, type *t, objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  std::vector<symbol *> syms;
  // A leading "-type:" says which type underlies the enumeration. It is skipped, since the length
  // is set from the target's int below.
  if (**pp == '-') {
    while (**pp != '\0' && **pp != ':')
      (*pp)++;
    if (**pp == ':')
      (*pp)++;
  }
  // Reads "red:0,green:5,;": each name and value is closed by a comma, and the list by ';' . Every
  // enumerator becomes a constant in file_symbols as soon as it is read, so that the names can be
  // looked up like other constants of the file.
  while (**pp != '\0' && **pp != ';' && **pp != ',') {
    if (**pp == '\\' || (**pp == '?' && (*pp)[1] == '\0'))
      *pp = next_symbol_text_func(objfile);
    const char *p = *pp;
    while (*p != '\0' && *p != ':')
      p++;
    if (*p != ':')
      return error_type(pp, objfile);
    char *name = pool_name(objfile, *pp, static_cast<size_t>(p - *pp));
    *pp = p + 1;
    int nbits;
    long n = read_huge_number(pp, ',', &nbits, 0);
    if (nbits != 0)
      return error_type(pp, objfile);
    symbol *sym = static_cast<symbol *>(objfile_pool_alloc(objfile, sizeof(symbol)));
    memset(sym, 0, sizeof(symbol));
    SYMBOL_SET_NAMES(sym, name, static_cast<int>(strlen(name)), 0, objfile);
    SYMBOL_LANGUAGE(sym) = current_subfile != nullptr ? current_subfile->language : language_c;
    SYMBOL_CLASS(sym) = LOC_CONST;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    SYMBOL_VALUE(sym) = n;
    // Typed at once: a list cut short below leaves the symbols listed.
    SYMBOL_TYPE(sym) = t;
    add_symbol_to_list(sym, &file_symbols);
    syms.push_back(sym);
  }
  if (**pp == ';')
    (*pp)++;

  // This default is replaced by read_type when the stab carried a size attribute.
  TYPE_LENGTH(t) = kvtarch_int_bit(arch) / TARGET_CHAR_BIT;
  set_code(t, TYPE_CODE_ENUM);
  t->main_type->flag_stub = 0;
  // The enumeration counts as unsigned unless some enumerator is negative.
  bool unsigned_enum = true;
  for (symbol *sym : syms)
    if (SYMBOL_VALUE(sym) < 0)
      unsigned_enum = false;
  t->main_type->flag_unsigned = unsigned_enum ? 1 : 0;
  TYPE_NFIELDS(t) = static_cast<int>(syms.size());
  TYPE_FIELDS(t) = static_cast<field *>(TYPE_ALLOC(t, sizeof(field) * (syms.empty() ? 1 : syms.size())));
  memset(TYPE_FIELDS(t), 0, sizeof(field) * (syms.empty() ? 1 : syms.size()));
  for (size_t i = 0; i < syms.size(); i++) {
    SYMBOL_TYPE(syms[i]) = t;
    TYPE_FIELD_NAME(t, i) = SYMBOL_LINKAGE_NAME(syms[i]);
    // An enumerator has no position, so its value is kept in the field's bit position.
    SET_FIELD_BITPOS(TYPE_FIELD(t, i), SYMBOL_VALUE(syms[i]));
    TYPE_FIELD_BITSIZE(t, i) = 0;
  }
  return t;
}

// A text that ends in '\' (or a lone '?') goes on in the next stab.
void stabs_continue(const char **pp, objfile *objfile) {
  if ((**pp == '\\' || (**pp == '?' && (*pp)[1] == '\0')) && next_symbol_text_func != nullptr)
    *pp = next_symbol_text_func(objfile);
}

void complain_about_struct_wipeout(type *t) {
  const char *kind = "";
  const char *name = TYPE_TAG_NAME(t);
  if (name != nullptr)
    kind = TYPE_CODE(t) == TYPE_CODE_STRUCT ? "struct "
           : TYPE_CODE(t) == TYPE_CODE_UNION ? "union "
           : TYPE_CODE(t) == TYPE_CODE_ENUM  ? "enum "
                                             : "";
  else if (TYPE_NAME(t) != nullptr)
    name = TYPE_NAME(t);
  else
    name = "<unknown>";
  complaint(&symfile_complaints, _("struct/union type gets multiply defined: %s%s"), kind, name);
}

// The variants of T (const, volatile...) made before its size was known
// take that size.
void set_length_in_type_chain(type *t) {
  // The chain of variants is a ring that leads back to T, so the walk ends there. A variant that
  // already has a length was completed before, and it is reported and left unchanged.
  for (type *ntype = TYPE_CHAIN(t); ntype != nullptr && ntype != t; ntype = TYPE_CHAIN(ntype)) {
    if (TYPE_LENGTH(ntype) == 0)
      TYPE_LENGTH(ntype) = TYPE_LENGTH(t);
    else
      complain_about_struct_wipeout(ntype);
  }
}

// What one structure's reading gathers before it is attached to the type.
struct stab_field {
  field f;
  // '0' is private, '1' protected, '2' public, and '9' marks a member that was optimised away.
  // attach_fields turns these letters into the bit sets of the class.
  char visibility;
};
struct stab_method {
  fn_field f;
  char visibility;
};
// All methods of one name. read_member_functions may still rename or split a group after its last
// overload has been read, because only then is it known whether it holds destructors.
struct stab_method_group {
  std::string name;
  std::vector<stab_method> overloads;
};
// The base classes come first in the field list, then the data members. The class record relies on
// this: field i below the base count is base i, and the same index is used in its virtual bits.
struct field_info {
  std::vector<stab_field> fields;
  std::vector<stab_method_group> groups;
};

// Thrown inside the structure reader for text it cannot parse; the caller
// turns it into the error type.
struct format_error {};

// Too large counts as failure here as well as malformed, since sizes, offsets and counts have no
// use for a bare bit width. format_error ends the reading of the whole structure.
long read_number_or_fail(const char **pp, int end) {
  int nbits;
  long v = read_huge_number(pp, end, &nbits, 0);
  if (nbits != 0)
    throw format_error();
  return v;
}

const char *type_name_or_empty(type *t) {
  const char *n = type_name_no_tag(t);
  return n != nullptr ? n : "";
}

// "$vf" (virtual-table pointer) and "$vb" (virtual base pointer) members.
void read_cpp_abbrev(field_info &fi, const char **pp, objfile *objfile) {
  stab_field sf{};
  (*pp)++; // the marker
  if (**pp != 'v') {
    complaint(&symfile_complaints, _("invalid C++ abbreviation `%s'"), *pp);
    throw format_error();
  }
  (*pp)++;
  char cpp_abbrev = **pp;
  if (cpp_abbrev != '\0')
    (*pp)++;
  // The member's name is built, not read. In "$vf20:21,0;" type 20 is the class, so the field is
  // called "_vptr$" plus its name, has type 21 and lies at bit 0. read_tilde_fields later finds
  // the pointer by that "_vptr" prefix.
  std::string name;
  switch (cpp_abbrev) {
  case 'f':
    name = std::string("_vptr$") + type_name_or_empty(read_type(pp, objfile));
    break;
  case 'b': {
    type *ctx = read_type(pp, objfile);
    const char *n = type_name_no_tag(ctx);
    if (n == nullptr) {
      complaint(&symfile_complaints, _("C++ abbreviated type name unknown at symtab pos %d"), symnum);
      n = "FOO";
    }
    name = std::string("_vb$") + n;
    break;
  }
  default:
    complaint(&symfile_complaints, _("invalid C++ abbreviation `%s'"), *pp);
    name = "INVALID_CPLUSPLUS_ABBREV";
    break;
  }
  sf.f.name = pool_name(objfile, name.data(), name.size());
  if (**pp != ':') {
    complaint(&symfile_complaints, _("invalid C++ abbreviation `%s'"), *pp);
    throw format_error();
  }
  (*pp)++;
  sf.f.type = read_type(pp, objfile);
  if (**pp != ',')
    throw format_error();
  (*pp)++;
  SET_FIELD_BITPOS(sf.f, read_number_or_fail(pp, ';'));
  sf.f.bitsize = 0;
  // These members are the compiler's own, so they are marked private.
  sf.visibility = '0';
  fi.fields.push_back(sf);
}

void read_one_struct_field(field_info &fi, const char **pp, const char *p, objfile *objfile) {
  kvtarch *arch = get_objfile_arch(objfile);
  stab_field sf{};
  sf.f.name = pool_name(objfile, *pp, static_cast<size_t>(p - *pp));
  *pp = p + 1;
  // Public unless a '/' and a visibility letter come before the type: "x:/01,0,32;" is a private
  // member of type 1 at bit 0, 32 bits wide, while "x:1,0,32;" is public.
  sf.visibility = '2';
  if (**pp == '/') {
    (*pp)++;
    if (**pp != '\0')
      sf.visibility = *(*pp)++;
  }
  sf.f.type = read_type(pp, objfile);
  if (**pp == ':') {
    // A static member: its physical name runs to the ';'.
    const char *q = strchr(*pp, ';');
    if (q == nullptr)
      throw format_error();
    SET_FIELD_PHYSNAME(sf.f, pool_name(objfile, *pp + 1, static_cast<size_t>(q - *pp - 1)));
    *pp = q + 1;
    fi.fields.push_back(sf);
    return;
  }
  if (**pp != ',') {
    complaint(&symfile_complaints, _("bad structure-type format"));
    fi.fields.push_back(sf);
    return;
  }
  (*pp)++;
  int nbits;
  long bitpos = read_huge_number(pp, ',', &nbits, 0);
  // The member stays in the list with its name and type but no position, and the structure goes on
  // from where the cursor stands, so one odd member does not lose the others.
  if (nbits != 0) {
    complaint(&symfile_complaints, _("bad structure-type format"));
    fi.fields.push_back(sf);
    return;
  }
  long bitsize = read_huge_number(pp, ';', &nbits, 0);
  if (nbits != 0 || bitsize < 0 || bitsize > 0x1fffffff) {
    complaint(&symfile_complaints, _("bad structure-type format"));
    fi.fields.push_back(sf);
    return;
  }
  SET_FIELD_BITPOS(sf.f, bitpos);
  if (bitpos == 0 && bitsize == 0) {
    // Optimised out.
    sf.visibility = '9';
  } else {
    // A bit size of 0 means an ordinary member. An int of 32 bits at bit 32 fills its type on a
    // byte boundary and is recorded as 0, while 3 bits at bit 32 stay 3 and make a bit-field.
    // Types that cannot be bit-fields, such as pointers and structures, are given 0 whatever the
    // stab says.
    type *real = strip_typedefs(sf.f.type);
    type_code rc = TYPE_CODE(real);
    if (rc != TYPE_CODE_INT && rc != TYPE_CODE_RANGE && rc != TYPE_CODE_BOOL && rc != TYPE_CODE_ENUM)
      bitsize = 0;
    else if ((bitsize == TARGET_CHAR_BIT * static_cast<long>(TYPE_LENGTH(real)) ||
              (rc == TYPE_CODE_ENUM && bitsize == kvtarch_int_bit(arch))) &&
             bitpos % 8 == 0)
      bitsize = 0;
  }
  sf.f.bitsize = static_cast<unsigned>(bitsize);
  fi.fields.push_back(sf);
}

bool base_reaches(type *base, type *t, int depth) {
  base = strip_typedefs(base);
  if (base == t || base->main_type == t->main_type)
    return true;
  // A base nested more than 64 deep is treated as if it led back to T, so the class is refused
  // rather than followed without end.
  if (depth > 64 || !HAVE_CPLUS_STRUCT(base))
    return depth > 64;
  // The count of bases is set as soon as a class is begun, but its fields are attached only after
  // its body is read. Checking both keeps the loop off fields that are not there yet when the
  // class is still being read.
  for (int i = 0; i < TYPE_N_BASECLASSES(base) && i < TYPE_NFIELDS(base); i++)
    if (TYPE_FIELD_TYPE(base, i) != nullptr && base_reaches(TYPE_FIELD_TYPE(base, i), t, depth + 1))
      return true;
  return false;
}

void read_baseclasses(field_info &fi, const char **pp, type *t, objfile *objfile) {
  if (**pp != '!')
    return;
  (*pp)++;
  // The text is "!count," and then, for each base, a virtual mark, a visibility letter, the offset
  // and the type. "!1,020,19;" is one base: not virtual, public, at bit 0, of type 19.
  long n = read_number_or_fail(pp, ',');
  // The count is a short of the class record.
  if (n < 0 || n > 0x7fff)
    throw format_error();
  ALLOCATE_CPLUS_STRUCT_TYPE(t);
  TYPE_CPLUS_SPECIFIC(t)->n_baseclasses = static_cast<short>(n);
  unsigned char *virtual_bits = static_cast<unsigned char *>(TYPE_ALLOC(t, B_BYTES(n)));
  B_CLRALL(virtual_bits, n);
  TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits = virtual_bits;
  for (long i = 0; i < n; i++) {
    stabs_continue(pp, objfile);
    stab_field sf{};
    switch (**pp) {
    case '0': break;
    case '1': B_SET(virtual_bits, i); break;
    default:
      complaint(&symfile_complaints, _("Unknown virtual character `%c' for baseclass"), **pp);
      break;
    }
    if (**pp != '\0')
      (*pp)++;
    sf.visibility = **pp;
    if (**pp != '\0')
      (*pp)++;
    if (sf.visibility != '0' && sf.visibility != '1' && sf.visibility != '2') {
      complaint(&symfile_complaints, _("Unknown visibility `%c' for baseclass"), sf.visibility);
      sf.visibility = '2';
    }
    SET_FIELD_BITPOS(sf.f, read_number_or_fail(pp, ','));
    sf.f.type = read_type(pp, objfile);
    // A class that is its own base, directly or through others, would
    // send every walk over the bases round for ever.
    if (base_reaches(sf.f.type, t, 0))
      throw format_error();
    // The name is null when the base is so far only an untagged forward reference; the 't' case of
    // define_symbol can fill it in later.
    sf.f.name = type_name_no_tag(sf.f.type);
    if (**pp != ';')
      throw format_error();
    (*pp)++;
    fi.fields.push_back(sf);
  }
}

bool is_base_ctor_or_dtor(const std::string &name) {
  std::string squeezed;
  for (char c : name)
    if (c != ' ' && c != '\t' && c != '\n')
      squeezed += c;
  return squeezed == "__base_ctor" || squeezed == "__base_dtor" || name == "__deleting_dtor";
}

void read_member_functions(field_info &fi, const char **pp, type *t, objfile *objfile) {
  type *look_ahead_type = nullptr;
  // A group reads "name::type:physname;" followed by visibility, a const/volatile letter and a
  // kind. "get::22=##1;:_ZN1A3getEv;2A.;;" is one public, plain, non-virtual method returning type
  // 1. More overloads may follow directly, and a ';' closes the group.
  while (**pp != ';' && **pp != '\0') {
    const char *p = *pp;
    while (*p != '\0' && *p != ':')
      p++;
    if (*p == '\0')
      throw format_error();
    if (p[1] != ':')
      break;
    stab_method_group group;
    if ((*pp)[0] == 'o' && (*pp)[1] == 'p' && is_cplus_marker((*pp)[2])) {
      // An operator of the old mangling: "op$::TEXT." names "op$TEXT".
      *pp = p + 2;
      stabs_continue(pp, objfile);
      const char *dot = strchr(*pp, '.');
      if (dot == nullptr)
        throw format_error();
      group.name = "op$" + std::string(*pp, dot);
      *pp = dot + 1;
    } else {
      group.name.assign(*pp, p);
      *pp = p + 2;
    }

    do {
      stab_method m{};
      // After a virtual method an optional class type may follow, but so may the next overload,
      // which also begins with a type. When a ':' showed it to be the latter, the type has already
      // been consumed and is used here instead of being read again.
      if (look_ahead_type == nullptr) {
        stabs_continue(pp, objfile);
        m.f.type = read_type(pp, objfile);
        if (**pp != ':')
          throw format_error();
      } else {
        m.f.type = look_ahead_type;
        look_ahead_type = nullptr;
      }
      (*pp)++;
      const char *semi = strchr(*pp, ';');
      if (semi == nullptr)
        throw format_error();
      m.f.physname = pool_name(objfile, *pp, static_cast<size_t>(semi - *pp));
      *pp = semi + 1;
      // A stub method type came from the short "##" form without class or arguments. It takes this
      // class as its own, and the flag says that its arguments must still be worked out from the
      // physical name.
      if (TYPE_STUB(m.f.type)) {
        if (TYPE_DOMAIN_TYPE(m.f.type) == nullptr)
          TYPE_DOMAIN_TYPE(m.f.type) = t;
        m.f.is_stub = 1;
      }
      m.visibility = **pp;
      if (**pp != '\0')
        (*pp)++;
      switch (m.visibility) {
      case '0': m.f.is_private = 1; break;
      case '1': m.f.is_protected = 1; break;
      default: break;
      }
      stabs_continue(pp, objfile);
      switch (**pp) {
      case 'A': (*pp)++; break;
      case 'B': m.f.is_const = 1; (*pp)++; break;
      case 'C': m.f.is_volatile = 1; (*pp)++; break;
      case 'D': m.f.is_const = 1; m.f.is_volatile = 1; (*pp)++; break;
      // Older text leaves this letter out and goes straight to the kind, so nothing is consumed
      // here.
      case '*': case '?': case '.': break;
      default:
        complaint(&symfile_complaints, _("const/volatile indicator missing, got '%c'"), **pp);
        break;
      }
      char kind = **pp;
      if (kind != '\0')
        (*pp)++;
      switch (kind) {
      case '*': {
        long index = read_number_or_fail(pp, ';');
        // The top bit is dropped and 2 added, so that index 0 becomes 2 and index 3 becomes 5. A
        // voffset of 0, as the cleared record has it, is thus left for methods that are not
        // virtual.
        m.f.voffset = static_cast<unsigned>((index & 0x7fffffff) + 2);
        stabs_continue(pp, objfile);
        if (**pp != ';' && **pp != '\0') {
          // The class whose virtual table holds this function.
          type *ctx = read_type(pp, objfile);
          if (**pp == ':')
            look_ahead_type = ctx;
          else {
            m.f.fcontext = ctx;
            if (**pp != ';')
              throw format_error();
            (*pp)++;
          }
        }
        break;
      }
      case '?': {
        m.f.voffset = VOFFSET_STATIC;
        // A static method whose physical name does not begin with "name__" carries its full
        // signature there, so it is marked as a stub to have its arguments taken from that name.
        std::string prefix = group.name + "__";
        if (strncmp(m.f.physname, prefix.c_str(), prefix.size()) != 0)
          m.f.is_stub = 1;
        break;
      }
      case '.':
        break;
      default:
        complaint(&symfile_complaints, _("member function type missing, got '%c'"), kind);
        break;
      }
      group.overloads.push_back(m);
      stabs_continue(pp, objfile);
    } while (**pp != ';' && **pp != '\0');
    if (**pp == ';')
      (*pp)++;
    stabs_continue(pp, objfile);

    // These are the compiler's extra copies of constructors and destructors. The group was read to
    // get the cursor past it, and is then dropped so that the class does not list them as methods.
    if (is_base_ctor_or_dtor(group.name))
      continue;
    bool has_stub = false, is_v3 = false;
    size_t dtors = 0;
    for (const stab_method &m : group.overloads) {
      has_stub |= m.f.is_stub != 0;
      is_v3 |= strncmp(m.f.physname, "_Z", 2) == 0;
      if (is_destructor_name(m.f.physname) != 0)
        dtors++;
    }
    // Constructors and destructors can arrive under one name. A mixed group is split: the
    // destructors go first into a group named with '~', and the rest stay under the old name.
    if (dtors != 0 && dtors != group.overloads.size()) {
      stab_method_group dgroup;
      dgroup.name = "~" + group.name;
      std::vector<stab_method> rest;
      for (stab_method &m : group.overloads)
        (is_destructor_name(m.f.physname) != 0 ? dgroup.overloads : rest).push_back(m);
      group.overloads = rest;
      fi.groups.push_back(dgroup);
    } else if (is_v3) {
      // The name in the stab may be one the compiler made up, so the real one comes from a mangled
      // name: "_ZN1A3getEv" gives "get". The overloads share their name, so the last one serves
      // for all. The returned string is allocated and freed here; a null leaves the stab's name.
      char *name = method_name_from_physname(group.overloads.back().f.physname);
      if (name == nullptr)
        complaint(&symfile_complaints, _("Method has bad physname %s\n"),
                  group.overloads.back().f.physname);
      else
        group.name = name;
      xfree(name);
    } else if (dtors != 0 && group.name[0] != '~') {
      group.name = "~" + group.name;
    } else if (!has_stub) {
      char buf[256];
      // Operators of the older mangling have coded names: "__pl" becomes "operator+". The ANSI
      // codes are tried first, then the earlier ones; a name that is no operator stays unchanged.
      if (cplus_demangle_opname(group.name.c_str(), buf, sizeof buf, DMGL_ANSI) ||
          cplus_demangle_opname(group.name.c_str(), buf, sizeof buf, 0))
        group.name = buf;
    }
    fi.groups.push_back(group);
  }
}

void attach_fields(field_info &fi, type *t) {
  size_t n = fi.fields.size();
  if (n > 0x7fff)
    throw format_error();
  TYPE_NFIELDS(t) = static_cast<short>(n);
  TYPE_FIELDS(t) = static_cast<field *>(TYPE_ALLOC(t, sizeof(field) * (n == 0 ? 1 : n)));
  memset(TYPE_FIELDS(t), 0, sizeof(field) * (n == 0 ? 1 : n));
  bool non_public = false;
  // The three bit sets are made only if some member is not public. The loop below depends on this:
  // the letters '0', '1' and '9' each make non_public true, so the set they touch exists.
  for (const stab_field &sf : fi.fields)
    non_public |= sf.visibility != '2';
  unsigned char *priv = nullptr, *prot = nullptr, *ign = nullptr;
  if (non_public) {
    ALLOCATE_CPLUS_STRUCT_TYPE(t);
    priv = static_cast<unsigned char *>(TYPE_ALLOC(t, B_BYTES(n)));
    prot = static_cast<unsigned char *>(TYPE_ALLOC(t, B_BYTES(n)));
    ign = static_cast<unsigned char *>(TYPE_ALLOC(t, B_BYTES(n)));
    B_CLRALL(priv, n);
    B_CLRALL(prot, n);
    B_CLRALL(ign, n);
    TYPE_CPLUS_SPECIFIC(t)->private_field_bits = priv;
    TYPE_CPLUS_SPECIFIC(t)->protected_field_bits = prot;
    TYPE_CPLUS_SPECIFIC(t)->omitted_field_bits = ign;
  }
  for (size_t i = 0; i < n; i++) {
    TYPE_FIELD(t, i) = fi.fields[i].f;
    switch (fi.fields[i].visibility) {
    case '0': B_SET(priv, i); break;
    case '1': B_SET(prot, i); break;
    case '9': B_SET(ign, i); break;
    case '2': break;
    default:
      complaint(&symfile_complaints, _("Unknown visibility `%c' for field"), fi.fields[i].visibility);
      break;
    }
  }
}

void attach_fn_fields(field_info &fi, type *t) {
  if (fi.groups.empty())
    return;
  // Both the number of groups and the number of methods are stored as shorts in the class record,
  // so they are checked before anything is attached.
  size_t total = 0;
  for (const stab_method_group &g : fi.groups)
    total += g.overloads.size();
  if (fi.groups.size() > 0x7fff || total > 0x7fff)
    throw format_error();
  ALLOCATE_CPLUS_STRUCT_TYPE(t);
  fn_fieldlist *lists =
      static_cast<fn_fieldlist *>(TYPE_ALLOC(t, sizeof(fn_fieldlist) * fi.groups.size()));
  for (size_t i = 0; i < fi.groups.size(); i++) {
    const stab_method_group &g = fi.groups[i];
    // The group names live in strings that vanish with fi, so they are copied into memory that
    // belongs to the type.
    lists[i].name = static_cast<char *>(TYPE_ALLOC(t, g.name.size() + 1));
    memcpy(const_cast<char *>(lists[i].name), g.name.c_str(), g.name.size() + 1);
    lists[i].length = static_cast<int>(g.overloads.size());
    lists[i].fn_fields =
        static_cast<fn_field *>(TYPE_ALLOC(t, sizeof(fn_field) * (g.overloads.empty() ? 1 : g.overloads.size())));
    for (size_t j = 0; j < g.overloads.size(); j++)
      lists[i].fn_fields[j] = g.overloads[j].f;
  }
  TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists = lists;
  TYPE_CPLUS_SPECIFIC(t)->nfn_fields = static_cast<short>(fi.groups.size());
  TYPE_CPLUS_SPECIFIC(t)->nfn_fields_total = static_cast<short>(total);
}

// "~%TYPE;": the class whose virtual table this one uses.
void read_tilde_fields(const char **pp, type *t, objfile *objfile) {
  stabs_continue(pp, objfile);
  if (**pp == ';')
    (*pp)++;
  if (**pp != '~')
    return;
  (*pp)++;
  if (**pp == '=' || **pp == '+' || **pp == '-')
    (*pp)++;
  char c = **pp;
  if (c == '\0')
    return;
  (*pp)++;
  if (c != '%')
    return;
  type *vbase = read_type(pp, objfile);
  const char *p = strchr(*pp, ';');
  if (p == nullptr)
    throw format_error();
  TYPE_VPTR_BASETYPE(t) = vbase;
  // When the class has its own table pointer, its field is sought from the last field back to the
  // first one after the bases, since a base's pointer is not its own. Otherwise the field number
  // is the one the named class already recorded. The fields must be attached before this runs.
  if (vbase == t) {
    int i;
    for (i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); --i) {
      const char *name = TYPE_FIELD_NAME(t, i);
      if (name != nullptr && strncmp(name, "_vptr", 5) == 0 && is_cplus_marker(name[5])) {
        TYPE_VPTR_FIELDNO(t) = static_cast<short>(i);
        break;
      }
    }
    if (i < TYPE_N_BASECLASSES(t)) {
      complaint(&symfile_complaints,
                _("virtual function table pointer not found when defining class `%s'"),
                TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "");
      throw format_error();
    }
  } else
    TYPE_VPTR_FIELDNO(t) = TYPE_VPTR_FIELDNO(vbase);
  *pp = p + 1;
}

// Structures and unions: base classes, data members, member functions and
// the virtual-table note.
type *read_struct_type(const char **pp, type *t, type_code code, objfile *objfile) {
  // A second definition is reported and the first one kept, since other types and symbols already
  // point to it.
  if (TYPE_CODE(t) != TYPE_CODE_UNDEF && !TYPE_STUB(t)) {
    complain_about_struct_wipeout(t);
    return t;
  }
  // The code is set and the stub flag cleared before the members are read. A member that refers
  // back to this number then finds a structure, not an undefined type to be queued.
  INIT_CPLUS_SPECIFIC(t);
  set_code(t, code);
  t->main_type->flag_stub = 0;
  field_info fi;
  try {
    long size = read_number_or_fail(pp, 0);
    if (size < 0)
      throw format_error();
    // The size is in bytes and stands directly before the first member, as in "s8x:1,0,32;".
    // Variants made while the type was still unknown have length 0 and are brought up to date at
    // once.
    TYPE_LENGTH(t) = static_cast<unsigned>(size);
    set_length_in_type_chain(t);
    read_baseclasses(fi, pp, t, objfile);
    while (**pp != ';' && **pp != '\0') {
      stabs_continue(pp, objfile);
      if (is_cplus_marker(**pp) && (*pp)[1] != '_') {
        read_cpp_abbrev(fi, pp, objfile);
        continue;
      }
      // What follows the name decides: a single ':' is a data member, "::" starts the member
      // functions, which come after all data members.
      const char *p = *pp;
      while (*p != '\0' && *p != ':')
        p++;
      if (*p == '\0')
        throw format_error();
      if (p[1] == ':')
        break; // the member functions
      read_one_struct_field(fi, pp, p, objfile);
    }
    // Fields are attached before the methods are read because the nested types and the closing
    // note look at them; read_tilde_fields searches them for the table pointer.
    attach_fields(fi, t);
    read_member_functions(fi, pp, t, objfile);
    attach_fn_fields(fi, t);
    read_tilde_fields(pp, t, objfile);
  } catch (const format_error &) {
    return error_type(pp, objfile);
  }
  return t;
}

} // namespace

// ---- Symbols ----

symbol *define_symbol(CORE_ADDR valu, const char *string, int desc, int type_code_stab,
                      objfile *objfile) {
  // Makes the symbol for one stab and puts it on the local, file or global list by its descriptor.
  // Null comes back for text without a name and descriptor, and for nameless types. The type text
  // is read even when the symbol is dropped, since the numbers it defines are needed by later
  // stabs.
  kvtarch *arch = get_objfile_arch(objfile);
  current_read_objfile = objfile;
  if (string == nullptr || *string == '\0')
    return nullptr;
  // The name ends at the first ':' that is not half of a "::".
  const char *p = string;
  // An Objective-C method name such as "-[List add:]" holds colons of its own, so the search for
  // the separator starts after the ']'.
  if (*p == '-' || *p == '+') {
    const char *close = strchr(p, ']');
    if (p[1] != '[' || close == nullptr)
      error(_("invalid symbol name \"%s\""), string);
    p = strchr(close, ':');
  } else {
    p = strchr(p, ':');
    // In "A::get:F1" the first ':' is followed by another, so the search goes on after the pair
    // and finds the one before 'F'.
    while (p != nullptr && p[1] == ':')
      p = strchr(p + 2, ':');
  }
  if (p == nullptr)
    return nullptr;
  // An empty name and a single space both mean that the stab defines a type without naming it.
  bool nameless = p == string || (p == string + 1 && string[0] == ' ');

  symbol *sym = static_cast<symbol *>(objfile_pool_alloc(objfile, sizeof(symbol)));
  memset(sym, 0, sizeof(symbol));
  // A debugging stab's type has section bits in its middle: N_FUN is 0x24, and 0x24 & 0x1e is
  // 0x04, N_TEXT; N_STSYM gives N_DATA and N_LCSYM gives N_BSS in the same way. N_GSYM leaves 0,
  // so its section stays -1 until the address is found.
  switch (type_code_stab & N_TYPE_BITS) {
  case N_TEXT: SYMBOL_SECTION(sym) = static_cast<short>(objfile->sect_index_text); break;
  case N_DATA: SYMBOL_SECTION(sym) = static_cast<short>(objfile->sect_index_data); break;
  case N_BSS: SYMBOL_SECTION(sym) = static_cast<short>(objfile->sect_index_bss); break;
  default: SYMBOL_SECTION(sym) = -1; break;
  }
  SYMBOL_LINE(sym) = processing_xqr_compilation ? static_cast<unsigned>(desc) : 0;
  enum language lang = current_subfile != nullptr ? current_subfile->language : language_c;
  // Names the C++ compiler makes up: "$t" is this, "$e" the thrown
  // exception; "$v..." and "$_..." are ordinary names.
  const char *special = nullptr;
  if (is_cplus_marker(string[0])) {
    switch (string[1]) {
    case 't': special = "this"; break;
    case 'e': special = "eh_throw"; break;
    case 'v':
    case '_': break;
    default:
      complaint(&symfile_complaints, _("Unknown C++ symbol name `%s'"), string);
      break;
    }
  }
  if (special != nullptr)
    SYMBOL_SET_NAMES(sym, special, static_cast<int>(strlen(special)), 1, objfile);
  else {
    symbol_set_language(sym, lang);
    std::string name(string, p);
    if (lang == language_cplus) {
      char *canon = cp_canonicalize_string(name.c_str());
      if (canon != nullptr && *canon != '\0')
        name = canon;
      xfree(canon);
    }
    SYMBOL_SET_NAMES(sym, name.c_str(), static_cast<int>(name.size()), 1, objfile);
    if (lang == language_cplus)
      cp_scan_for_anonymous_namespaces(sym);
  }

  p++;
  char deftype;
  // A type number right after the ':' means a local variable, as in "i:1". The character belongs
  // to the type, so it is not consumed.
  if (is_digit(*p) || *p == '(' || *p == '-')
    deftype = 'l';
  else if (*p == '\0')
    deftype = '\0';
  else
    deftype = *p++;

  auto set_register = [&]() {
    // Stabs number registers in their own way, so the number is translated. A result outside the
    // raw and pseudo registers is reported and replaced by the stack pointer, so the symbol always
    // names a register that exists.
    int regno = kvtarch_stab_reg_to_regnum(arch, static_cast<int>(valu));
    int limit = kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch);
    if (regno < 0 || regno >= limit) {
      complaint(&symfile_complaints, _("register number %d too large (max %d) in symbol %s"), regno,
                limit - 1, SYMBOL_PRINT_NAME(sym));
      regno = kvtarch_sp_regnum(arch);
    }
    SYMBOL_VALUE(sym) = regno;
  };

  switch (deftype) {
  // Constants read "c=" and a kind: "c=i5" is the integer 5, and "c=e20,3" the value 3 of
  // enumeration type 20. Text that fits no kind still gives a symbol, with the error type.
  case 'c': {
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    SYMBOL_CLASS(sym) = LOC_CONST;
    if (*p != '=') {
      SYMBOL_TYPE(sym) = objfile_error_type(objfile);
      add_symbol_to_list(sym, &file_symbols);
      return sym;
    }
    ++p;
    char kind = *p;
    if (kind != '\0')
      p++;
    switch (kind) {
    case 'i':
      SYMBOL_TYPE(sym) = objfile_type(objfile)->builtin_long;
      SYMBOL_VALUE(sym) = atoi(p);
      break;
    case 'c':
      SYMBOL_TYPE(sym) = objfile_type(objfile)->builtin_char;
      SYMBOL_VALUE(sym) = atoi(p);
      break;
    case 'e': {
      type *t = read_type(&p, objfile);
      if (*p != ',') {
        SYMBOL_TYPE(sym) = objfile_error_type(objfile);
        break;
      }
      ++p;
      SYMBOL_TYPE(sym) = t;
      SYMBOL_VALUE(sym) = atoi(p);
      break;
    }
    default:
      SYMBOL_TYPE(sym) = objfile_error_type(objfile);
      break;
    }
    add_symbol_to_list(sym, &file_symbols);
    return sym;
  }
  case 'C':
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    SYMBOL_CLASS(sym) = LOC_LABEL;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    SYMBOL_VALUE_ADDRESS(sym) = valu;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'f':
  case 'F':
  case 'P':
    // 'P' has two uses: with N_FUN it is a function prototype, with any other stab type it is a
    // parameter passed in a register.
    if (deftype == 'P' && type_code_stab != N_FUN) {
      SYMBOL_TYPE(sym) = read_type(&p, objfile);
      SYMBOL_CLASS(sym) = LOC_REGISTER;
      SYMBOL_IS_ARGUMENT(sym) = 1;
      set_register();
      SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
      add_symbol_to_list(sym, &local_symbols);
      break;
    }
    {
      SYMBOL_TYPE(sym) = read_type(&p, objfile);
      if (deftype != 'P') {
        // The stab gives the return type, so "main:F1" is wrapped into a function returning type
        // 1.
        if (TYPE_CODE(SYMBOL_TYPE(sym)) != TYPE_CODE_FUNC)
          SYMBOL_TYPE(sym) = lookup_function_type(SYMBOL_TYPE(sym));
        SYMBOL_TYPE(sym)->main_type->flag_prototyped = 1;
      }
      if (*p == ';' && TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE_FUNC) {
        type *ftype = SYMBOL_TYPE(sym);
        int nsemi = 0;
        // Each parameter type follows a ';', so the count is an upper limit for the array. In
        // ";2;3" it is 2 and both are used; ';' inside a nested type only makes the array larger
        // than needed. A final "0" closes the list, and a void parameter is stored as int.
        for (const char *q = p; *q != '\0'; q++)
          if (*q == ';')
            nsemi++;
        field *fields = static_cast<field *>(TYPE_ALLOC(ftype, sizeof(field) * nsemi));
        memset(fields, 0, sizeof(field) * nsemi);
        int nparams = 0;
        while (*p == ';' && nparams < nsemi) {
          p++;
          if (p[0] == '0' && p[1] == '\0')
            break;
          type *ptype = read_type(&p, objfile);
          if (TYPE_CODE(ptype) == TYPE_CODE_VOID)
            ptype = objfile_type(objfile)->builtin_int;
          FIELD_TYPE(fields[nparams]) = ptype;
          nparams++;
        }
        TYPE_FIELDS(ftype) = fields;
        TYPE_NFIELDS(ftype) = nparams;
        ftype->main_type->flag_prototyped = 1;
      }
      // A prototype is returned to the caller but put on no list, since it defines nothing at an
      // address.
      if (deftype == 'P')
        return sym;
      SYMBOL_CLASS(sym) = LOC_BLOCK;
      SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
      add_symbol_to_list(sym, deftype == 'F' ? &global_symbols : &file_symbols);
    }
    break;
  case 'G':
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    SYMBOL_CLASS(sym) = LOC_STATIC;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    if (!nameless && SYMBOL_LINKAGE_NAME(sym)[0] != '#') {
      // The stab of a global has no address to use, so VALU is ignored and the symbol waits on the
      // chain for scan_file_globals. It is put on global_symbols as well; the chain is only for
      // finding the address.
      int i = hashname(SYMBOL_LINKAGE_NAME(sym));
      SYMBOL_VALUE_CHAIN(sym) = global_sym_chain[i];
      global_sym_chain[i] = sym;
    }
    add_symbol_to_list(sym, &global_symbols);
    break;
  case 'S':
  case 'V':
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    SYMBOL_CLASS(sym) = LOC_STATIC;
    SYMBOL_VALUE_ADDRESS(sym) = valu;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    // Both have a fixed address; 'S' is visible in the whole file, 'V' only inside its function.
    add_symbol_to_list(sym, deftype == 'S' ? &file_symbols : &local_symbols);
    break;
  case 'p':
    if (*p == 'F') {
      // 'F' before the type marks a function parameter, which is really passed as a pointer to a
      // function returning that type.
      p++;
      SYMBOL_TYPE(sym) = lookup_pointer_type(lookup_function_type(read_type(&p, objfile)));
    } else
      SYMBOL_TYPE(sym) = read_type(&p, objfile);
    SYMBOL_CLASS(sym) = LOC_ARG;
    SYMBOL_VALUE(sym) = static_cast<long>(valu);
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    SYMBOL_IS_ARGUMENT(sym) = 1;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'R':
  case 'r':
  case 'a':
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    SYMBOL_CLASS(sym) = deftype == 'a' ? LOC_REGPARM_ADDR : LOC_REGISTER;
    SYMBOL_IS_ARGUMENT(sym) = deftype != 'r';
    set_register();
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    if (deftype == 'r' && within_function && local_symbols != nullptr && local_symbols->nsyms > 0 &&
        kvtarch_stabs_argument_has_addr(arch, SYMBOL_TYPE(sym))) {
      // An argument passed by address and then kept in a register: one
      // symbol, in the register.
      symbol *prev = local_symbols->symbol[local_symbols->nsyms - 1];
      if ((SYMBOL_CLASS(prev) == LOC_REF_ARG || SYMBOL_CLASS(prev) == LOC_ARG) &&
          strcmp(SYMBOL_LINKAGE_NAME(prev), SYMBOL_LINKAGE_NAME(sym)) == 0) {
        SYMBOL_CLASS(prev) = LOC_REGISTER;
        SYMBOL_TYPE(prev) = SYMBOL_TYPE(sym);
        SYMBOL_VALUE(prev) = SYMBOL_VALUE(sym);
        // The earlier argument symbol goes on in place of the new one, which is not listed. It is
        // still an argument and now in a register, so the step after the switch turns it into a
        // register holding an address.
        sym = prev;
        break;
      }
    }
    add_symbol_to_list(sym, deftype == 'r' && !within_function ? &file_symbols : &local_symbols);
    break;
  case 'v':
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    SYMBOL_CLASS(sym) = LOC_REF_ARG;
    SYMBOL_IS_ARGUMENT(sym) = 1;
    SYMBOL_VALUE(sym) = static_cast<long>(valu);
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 'l':
  case 's':
  case 'X':
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    SYMBOL_CLASS(sym) = LOC_LOCAL;
    SYMBOL_VALUE(sym) = static_cast<long>(valu);
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case 't': {
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    // Checked only after the type has been read, so that "):t" style nameless definitions still
    // fill their numbers.
    if (nameless)
      return nullptr;
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    SYMBOL_VALUE(sym) = static_cast<long>(valu);
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    type *t = SYMBOL_TYPE(sym);
    // A base that was a forward reference when the class was read had no name then. It may have
    // been named since, so the empty base names are filled here.
    if (TYPE_NAME(t) != nullptr && (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION))
      for (int j = 0; j < TYPE_N_BASECLASSES(t) && j < TYPE_NFIELDS(t); j++)
        if (TYPE_BASECLASS_NAME(t, j) == nullptr)
          TYPE_BASECLASS_NAME(t, j) = type_name_no_tag(TYPE_BASECLASS(t, j));
    // Pointer and function types stay unnamed: the same type object serves every use of that
    // pointer or function type, and all of them would then show this typedef's name.
    // "__vtbl_ptr_type" is the exception.
    if (TYPE_NAME(t) == nullptr && TYPE_CODE(t) != TYPE_CODE_FUNC &&
        (TYPE_CODE(t) != TYPE_CODE_PTR || strcmp(SYMBOL_LINKAGE_NAME(sym), "__vtbl_ptr_type") == 0))
      TYPE_NAME(t) = SYMBOL_LINKAGE_NAME(sym);
    add_symbol_to_list(sym, &file_symbols);
    break;
  }
  case 'T': {
    // "node:Tt20=s8..." defines the tag and a typedef of the same name in one stab, so two symbols
    // are made.
    bool synonym = *p == 't';
    if (synonym)
      p++;
    SYMBOL_TYPE(sym) = read_type(&p, objfile);
    if (nameless)
      return nullptr;
    SYMBOL_CLASS(sym) = LOC_TYPEDEF;
    SYMBOL_VALUE(sym) = static_cast<long>(valu);
    SYMBOL_DOMAIN(sym) = STRUCT_DOMAIN;
    type *t = SYMBOL_TYPE(sym);
    if (TYPE_TAG_NAME(t) == nullptr)
      TYPE_TAG_NAME(t) = pool_name(objfile, SYMBOL_LINKAGE_NAME(sym), strlen(SYMBOL_LINKAGE_NAME(sym)));
    add_symbol_to_list(sym, &file_symbols);
    if (synonym) {
      symbol *typedef_sym = static_cast<symbol *>(objfile_pool_alloc(objfile, sizeof(symbol)));
      *typedef_sym = *sym;
      SYMBOL_DOMAIN(typedef_sym) = VAR_DOMAIN;
      if (TYPE_NAME(t) == nullptr)
        TYPE_NAME(t) = SYMBOL_LINKAGE_NAME(sym);
      add_symbol_to_list(typedef_sym, &file_symbols);
    }
    break;
  }
  default:
    // An unknown descriptor says nothing about the type text, so the rest of the string is
    // skipped. The name is kept as a constant 0 of error type so that a lookup still finds it.
    SYMBOL_TYPE(sym) = error_type(&p, objfile);
    SYMBOL_CLASS(sym) = LOC_CONST;
    SYMBOL_VALUE(sym) = 0;
    SYMBOL_DOMAIN(sym) = VAR_DOMAIN;
    add_symbol_to_list(sym, &file_symbols);
    break;
  }

  // On some targets large arguments are passed as an address. The class is changed to say so: a
  // register then holds the address of the value, and a stack slot likewise.
  if (SYMBOL_IS_ARGUMENT(sym) && kvtarch_stabs_argument_has_addr(arch, SYMBOL_TYPE(sym))) {
    if (SYMBOL_CLASS(sym) == LOC_REGISTER)
      SYMBOL_CLASS(sym) = LOC_REGPARM_ADDR;
    else if (SYMBOL_CLASS(sym) == LOC_ARG)
      SYMBOL_CLASS(sym) = LOC_REF_ARG;
  }
  return sym;
}

// ---- Beginning and end of a file ----

void start_stabs(void) {
  // A read that failed part way leaves its forward references, whose
  // types may be gone with their object file.
  undef_types.clear();
  noname_undefs.clear();
  // Number 0 is the source file itself, so the count starts at 1 and include files are added from
  // there.
  n_this_object_header_files = 1;
  xfree(type_vector);
  type_vector = nullptr;
  type_vector_length = 0;
}

// Frees the file's own type numbers, which mean nothing in the next file. The types themselves
// stay, since symbols point to them.
void end_stabs(void) {
  xfree(type_vector);
  type_vector = nullptr;
  type_vector_length = 0;
  previous_stab_code_read = 0;
}

// Symbols still waiting from another object file would otherwise be matched against the wrong
// minimal symbols.
void stabsread_new_init(void) { memset(global_sym_chain, 0, sizeof global_sym_chain); }

// Common blocks are not read yet: their stabs are passed over.
void common_block_start(const char *, objfile *) {}
void common_block_end(objfile *) {}

// Gives the waiting globals their addresses. The main symbol file is searched first and then
// OBJFILE, if it is a different one, because a global may be defined in the main program while a
// library only refers to it. What is left after both gets address 0 and is marked unresolved.
void scan_file_globals(objfile *objfile) {
  struct objfile *resolve_objfile = symfile_objfile != nullptr ? symfile_objfile : objfile;
  for (;;) {
    int hash;
    // Once every chain is empty there is nothing to look for, and the remaining minimal symbols
    // need not be read.
    for (hash = 0; hash < HASHSIZE; hash++)
      if (global_sym_chain[hash] != nullptr)
        break;
    if (hash == HASHSIZE)
      return;
    minimal_symbol *msymbol;
    for (msymbol = resolve_objfile->msymbols;
         msymbol != nullptr && SYMBOL_LINKAGE_NAME(msymbol) != nullptr; msymbol++) {
      QUIT;
      // These are local to a source file and could share a name with a global by chance.
      if (MSYMBOL_TYPE(msymbol) == mst_file_text || MSYMBOL_TYPE(msymbol) == mst_file_data ||
          MSYMBOL_TYPE(msymbol) == mst_file_bss)
        continue;
      hash = hashname(SYMBOL_LINKAGE_NAME(msymbol));
      symbol *prev = nullptr;
      for (symbol *sym = global_sym_chain[hash]; sym != nullptr;) {
        // Taken before the symbol is changed, because a match is unlinked and gets its address
        // below. The search goes on after a match, since several source files may each have added
        // a symbol for the same global.
        symbol *next = SYMBOL_VALUE_CHAIN(sym);
        if (strcmp(SYMBOL_LINKAGE_NAME(msymbol), SYMBOL_LINKAGE_NAME(sym)) == 0) {
          if (prev != nullptr)
            SYMBOL_VALUE_CHAIN(prev) = next;
          else
            global_sym_chain[hash] = next;
          SYMBOL_VALUE_ADDRESS(sym) = SYMBOL_VALUE_ADDRESS(msymbol);
          SYMBOL_SECTION(sym) = SYMBOL_SECTION(msymbol);
        } else
          prev = sym;
        sym = next;
      }
    }
    if (resolve_objfile == objfile)
      break;
    resolve_objfile = objfile;
  }
  // What no minimal symbol named is left unresolved.
  for (int hash = 0; hash < HASHSIZE; hash++) {
    symbol *sym = global_sym_chain[hash];
    while (sym != nullptr) {
      symbol *prev = sym;
      sym = SYMBOL_VALUE_CHAIN(sym);
      SYMBOL_VALUE_ADDRESS(prev) = 0;
      if (SYMBOL_CLASS(prev) == LOC_STATIC)
        SYMBOL_CLASS(prev) = LOC_UNRESOLVED;
      else
        complaint(&symfile_complaints, _("%s: common block `%s' from global_sym_chain unresolved"),
                  objfile->name, SYMBOL_PRINT_NAME(prev));
    }
  }
  memset(global_sym_chain, 0, sizeof global_sym_chain);
}

// Has to run before any stab is read: rs6000_builtin_type finds its table by the key made here.
// The two lists are given room for 20 entries and still grow if a file needs more.
void _initialize_stabsread(void) {
  builtin_type_key = register_objfile_data();
  undef_types.reserve(20);
  noname_undefs.reserve(20);
}
