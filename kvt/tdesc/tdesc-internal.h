// The description records, for the description modules and their tests.
// Everything a description holds is its own: texts are copies, records are
// owned through their vectors, and pointers between them (a register's or
// a field's type record) stay valid because records never move.
#ifndef KVT_TDESC_TDESC_INTERNAL_H
#define KVT_TDESC_TDESC_INTERNAL_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvt/tdesc/target-descriptions.h"

enum tdesc_type_kind {
  // The predefined types, in the order of tdesc_predefined_types.
  TDESC_TYPE_INT8,
  TDESC_TYPE_INT16,
  TDESC_TYPE_INT32,
  TDESC_TYPE_INT64,
  TDESC_TYPE_INT128,
  TDESC_TYPE_UINT8,
  TDESC_TYPE_UINT16,
  TDESC_TYPE_UINT32,
  TDESC_TYPE_UINT64,
  TDESC_TYPE_UINT128,
  TDESC_TYPE_CODE_PTR,
  TDESC_TYPE_DATA_PTR,
  TDESC_TYPE_IEEE_SINGLE,
  TDESC_TYPE_IEEE_DOUBLE,
  TDESC_TYPE_ARM_FPA_EXT,
  TDESC_TYPE_I387_EXT,
  // Types a description defines.
  TDESC_TYPE_VECTOR,
  TDESC_TYPE_STRUCT,
  TDESC_TYPE_UNION,
  TDESC_TYPE_FLAGS
};

struct tdesc_type_field {
  std::string name;
  tdesc_type *type; // null for a bitfield
  int start, end;
};

struct tdesc_type_flag {
  std::string name;
  int start;
};

struct tdesc_type {
  tdesc_type() = default;
  tdesc_type(const char *type_name, enum tdesc_type_kind type_kind)
      : name(type_name), kind(type_kind) {}

  std::string name;
  enum tdesc_type_kind kind = TDESC_TYPE_INT8;
  // Vector.
  tdesc_type *element_type = nullptr;
  int count = 0;
  // Struct and union fields, flags.
  std::vector<tdesc_type_field> fields;
  std::vector<tdesc_type_flag> flags;
  // Struct or flags size in bytes; 0 when not given.
  LONGEST size = 0;
  // What the type will take as a debugger type, saturating far above any
  // register size, and how deeply types nest in it; kept up to date by the
  // builders so that checks need no walk.
  LONGEST computed_size = 0;
  int depth = 0;
};

struct tdesc_reg {
  std::string name;
  long target_regnum;
  int save_restore;
  std::string group; // empty: no hint
  int bitsize;
  std::string type;
  tdesc_type *type_record; // null for "int", "float" and unknown names
};

struct tdesc_feature {
  std::string name;
  std::vector<std::unique_ptr<tdesc_reg>> registers;
  std::vector<std::unique_ptr<tdesc_type>> types;
};

struct target_desc {
  const oxl_arch_info *arch = nullptr;
  enum kvt_osabi osabi = KVT_OSABI_UNKNOWN;
  std::vector<const oxl_arch_info *> compatible;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<std::unique_ptr<tdesc_feature>> features;
};

// The predefined types, by kind.
extern tdesc_type tdesc_predefined_types[TDESC_TYPE_I387_EXT + 1];

// The bytes a type takes as a debugger type (saturating), and the depth of
// its nesting (1 for a type of no other types).
LONGEST tdesc_type_size(const tdesc_type *type);
int tdesc_type_depth(const tdesc_type *type);

#endif
