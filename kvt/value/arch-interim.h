// INTERIM: the part of the architecture record that types and values read,
// with the names and shapes of kvt/arch/kvtarch.h, used only while that
// header is not in the tree.  Goes when the architecture record lands.
#ifndef KVT_VALUE_ARCH_INTERIM_H
#define KVT_VALUE_ARCH_INTERIM_H

#include "kvt/defs.h"
#include "kvt/format.h"
#include "oxl/oxl.h"

// Describes a processor architecture through an opaque kvtarch record. A kvtarch_info gathers the
// choices that kvtarch_alloc takes, and afterwards the record is read and changed through
// functions, so code including this header does not depend on the record's layout. Simple
// properties come as getter and setter pairs, while conversions between addresses and target bytes
// are calls that take the type concerned.
#define TARGET_CHAR_BIT 8

struct floatformat;
struct type;
struct objalloc;
struct kvtarch;

struct kvtarch_info {
  const struct oxl_arch_info *oxl_arch_info;
  int byte_order;
  int byte_order_for_code;
  oxl *aoxl;
  void *tdep_info;
  int osabi;
  const void *target_desc;
};
void kvtarch_info_init(kvtarch_info *info);
kvtarch *kvtarch_alloc(const kvtarch_info *info, void *tdep);
void verify_kvtarch(kvtarch *arch);
int kvtarch_byte_order(kvtarch *arch);

// For example, (short_bit, int) declares int kvtarch_short_bit(kvtarch *) and void
// set_kvtarch_short_bit(kvtarch *, int). A property added to the list therefore needs both
// functions defined.
#define KVTARCH_INTERIM_VALUE(name, type_)                                     \
  type_ kvtarch_##name(kvtarch *arch);                                         \
  void set_kvtarch_##name(kvtarch *arch, type_ name);
KVTARCH_INTERIM_VALUE(bits_big_endian, int)
KVTARCH_INTERIM_VALUE(short_bit, int)
KVTARCH_INTERIM_VALUE(int_bit, int)
KVTARCH_INTERIM_VALUE(long_bit, int)
KVTARCH_INTERIM_VALUE(long_long_bit, int)
KVTARCH_INTERIM_VALUE(half_bit, int)
KVTARCH_INTERIM_VALUE(float_bit, int)
KVTARCH_INTERIM_VALUE(double_bit, int)
KVTARCH_INTERIM_VALUE(long_double_bit, int)
KVTARCH_INTERIM_VALUE(ptr_bit, int)
KVTARCH_INTERIM_VALUE(addr_bit, int)
KVTARCH_INTERIM_VALUE(char_signed, int)
KVTARCH_INTERIM_VALUE(half_format, const struct floatformat **)
KVTARCH_INTERIM_VALUE(float_format, const struct floatformat **)
KVTARCH_INTERIM_VALUE(double_format, const struct floatformat **)
KVTARCH_INTERIM_VALUE(long_double_format, const struct floatformat **)
#undef KVTARCH_INTERIM_VALUE

int kvtarch_integer_to_address_p(kvtarch *arch);
CORE_ADDR kvtarch_integer_to_address(kvtarch *arch, type *type, const unsigned char *buf);
CORE_ADDR kvtarch_pointer_to_address(kvtarch *arch, type *type, const unsigned char *buf);
// Here buf is the output, which is why it is not const as in the two readers above.
void kvtarch_address_to_pointer(kvtarch *arch, type *type, unsigned char *buf, CORE_ADDR addr);
int kvtarch_address_class_type_flags_to_name_p(kvtarch *arch);
const char *kvtarch_address_class_type_flags_to_name(kvtarch *arch, int type_flags);
int kvtarch_address_class_name_to_type_flags_p(kvtarch *arch);
int kvtarch_address_class_name_to_type_flags(kvtarch *arch, const char *name,
                                             int *type_flags_ptr);

struct kvtarch_data;
// Data kept per architecture is untyped: the callback returns a void pointer, and whoever calls
// kvtarch_data with the matching key must cast it back to the type its own callback made.
typedef void *(kvtarch_data_post_init_ftype)(kvtarch *arch);
struct kvtarch_data *kvtarch_data_register_post_init(kvtarch_data_post_init_ftype *init);
void *kvtarch_data(kvtarch *arch, struct kvtarch_data *data);

kvtarch *get_current_arch(void);
extern kvtarch *target_kvtarch;

#endif
