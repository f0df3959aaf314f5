// What the Ada type modules share among themselves, with the expression
// services they use (limited warnings, references and pointers followed
// with the designated type fixed).
#ifndef KVT_ADA_ADA_TYPES_INTERNAL_H
#define KVT_ADA_ADA_TYPES_INTERNAL_H

#include <string>

#include "kvt/ada/ada-lang.h"
#include "kvt/ada/ada-types.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/value/kvttypes.h"

struct block;

// The evaluator's services (ada-eval.cc), declared here rather than through
// its header, which brings the expression modules' own names along.
extern int warnings_issued;
void lim_warning(const char *format, ...) KVT_PRINTF(1, 2);
value *ada_coerce_ref(value *val0);
value *ada_value_ind(value *val0);

// Fixed types are made for every value that is fixed; identical ones are
// shared, so that printing a value again makes no new types.  A key holds
// what the made type is built from; the object file owning OWNER keeps
// the types under it (an architecture's types are not shared).
class fixed_type_key {
public:
  explicit fixed_type_key(char kind) { bytes_.push_back(kind); }
  template <typename T> fixed_type_key &add(T v) {
    bytes_.append(reinterpret_cast<const char *>(&v), sizeof v);
    return *this;
  }
  const std::string &bytes() const { return bytes_; }

private:
  std::string bytes_;
};
type *adat_shared_fixed_type(const type *owner, const fixed_type_key &key);
type *adat_share_fixed_type(const type *owner, const fixed_type_key &key, type *t);

// The record of type T that KEY hangs on the object file owning OWNER (the
// module's caches of that file's types), made on first use; none for a
// type the architecture owns.
template <typename T> T *adat_owner_data(const type *owner, const struct objfile_data *key) {
  if (owner == nullptr || !TYPE_OBJFILE_OWNED(owner) || TYPE_OWNER(owner).objfile == nullptr)
    return nullptr;
  objfile *o = TYPE_OWNER(owner).objfile;
  T *data = static_cast<T *>(objfile_data(o, key));
  if (data == nullptr) {
    data = new T;
    set_objfile_data(o, key, data);
  }
  return data;
}

// Whether the architecture of T numbers bits from the most significant.
int adat_bits_big_endian(type *t);

#endif
