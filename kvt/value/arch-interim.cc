// INTERIM: a record holding the few architecture parameters types and values
// read, until the architecture record is in the tree (see arch-interim.h).
#if !__has_include("kvt/arch/kvtarch.h")
#include <vector>

#include "kvt/value/arch-interim.h"

struct kvtarch {
  int byte_order;
  int bits_big_endian;
  int short_bit = 16, int_bit = 32, long_bit = 32, long_long_bit = 64, half_bit = 16;
  int float_bit = 32, double_bit = 64, long_double_bit = 64, ptr_bit = 32, addr_bit = 32;
  int char_signed = 0;
  const struct floatformat **half_format = nullptr, **float_format = nullptr,
                           **double_format = nullptr, **long_double_format = nullptr;
  std::vector<void *> data;
};

void kvtarch_info_init(kvtarch_info *info) {
  memset(info, 0, sizeof *info);
  info->byte_order = OXL_ENDIAN_UNKNOWN;
  info->byte_order_for_code = OXL_ENDIAN_UNKNOWN;
}

kvtarch *kvtarch_alloc(const kvtarch_info *info, void *) {
  kvtarch *arch = new kvtarch;
  arch->byte_order = info->byte_order;
  arch->bits_big_endian = info->byte_order == OXL_ENDIAN_BIG;
  return arch;
}

extern const struct floatformat *floatformats_ieee_half[2];
extern const struct floatformat *floatformats_ieee_single[2];
extern const struct floatformat *floatformats_ieee_double[2];

void verify_kvtarch(kvtarch *arch) {
  if (arch->half_format == nullptr)
    arch->half_format = floatformats_ieee_half;
  if (arch->float_format == nullptr)
    arch->float_format = floatformats_ieee_single;
  if (arch->double_format == nullptr)
    arch->double_format = floatformats_ieee_double;
  if (arch->long_double_format == nullptr)
    arch->long_double_format = floatformats_ieee_double;
}

int kvtarch_byte_order(kvtarch *arch) { return arch->byte_order; }

#define KVTARCH_INTERIM_VALUE(name, type_)                                     \
  type_ kvtarch_##name(kvtarch *arch) { return arch->name; }                   \
  void set_kvtarch_##name(kvtarch *arch, type_ name) { arch->name = name; }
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

int kvtarch_integer_to_address_p(kvtarch *) { return 0; }
CORE_ADDR kvtarch_integer_to_address(kvtarch *, type *, const unsigned char *) { return 0; }
CORE_ADDR unsigned_pointer_to_address(kvtarch *arch, type *type, const unsigned char *buf);
void unsigned_address_to_pointer(kvtarch *arch, type *type, unsigned char *buf, CORE_ADDR addr);
CORE_ADDR kvtarch_pointer_to_address(kvtarch *arch, type *type, const unsigned char *buf) {
  return unsigned_pointer_to_address(arch, type, buf);
}
void kvtarch_address_to_pointer(kvtarch *arch, type *type, unsigned char *buf, CORE_ADDR addr) {
  unsigned_address_to_pointer(arch, type, buf, addr);
}
int kvtarch_address_class_type_flags_to_name_p(kvtarch *) { return 0; }
const char *kvtarch_address_class_type_flags_to_name(kvtarch *, int) { return nullptr; }
int kvtarch_address_class_name_to_type_flags_p(kvtarch *) { return 0; }
int kvtarch_address_class_name_to_type_flags(kvtarch *, const char *, int *) { return 0; }

struct kvtarch_data {
  unsigned index;
  kvtarch_data_post_init_ftype *init;
};
static unsigned kvtarch_data_count;

struct kvtarch_data *kvtarch_data_register_post_init(kvtarch_data_post_init_ftype *init) {
  auto *d = static_cast<struct kvtarch_data *>(xmalloc(sizeof(struct kvtarch_data)));
  d->index = kvtarch_data_count++;
  d->init = init;
  return d;
}

void *kvtarch_data(kvtarch *arch, struct kvtarch_data *data) {
  if (arch->data.size() <= data->index)
    arch->data.resize(data->index + 1);
  if (arch->data[data->index] == nullptr)
    arch->data[data->index] = data->init(arch);
  return arch->data[data->index];
}

static kvtarch *startup_arch(void) {
  kvtarch_info info;
  kvtarch_info_init(&info);
  info.byte_order = OXL_ENDIAN_LITTLE;
  kvtarch *arch = kvtarch_alloc(&info, nullptr);
  verify_kvtarch(arch);
  return arch;
}
kvtarch *target_kvtarch = startup_arch();
kvtarch *get_current_arch(void) { return target_kvtarch; }
#endif
