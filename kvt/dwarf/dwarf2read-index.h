// The index section's writer: the name table it fills from the partial
// symbols, and the bytes of one object file's index.
#ifndef KVT_DWARF_DWARF2READ_INDEX_H
#define KVT_DWARF_DWARF2READ_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct objfile;

// Names and the units that define them, in an open-addressing table probed
// as the reader probes it; it doubles before it is three quarters full.
struct index_name_table {
  struct entry {
    // Not copied: the partial symbol's name.
    const char *name = nullptr;
    std::vector<uint32_t> units;
  };
  size_t elements = 0;
  std::vector<entry> slots;

  index_name_table();
  size_t find_slot(const char *name) const;
  // Every addition counts towards growth, even of a name already present;
  // a unit is not listed twice in a row.
  void add(const char *name, uint32_t unit);
  // Appends the slots to TABLE and the unit vectors and names (each once)
  // to POOL.
  void write(std::string &table, std::string &pool) const;
};

// The index of OBJFILE (whose DWARF record is current) from its partial
// symbol tables.
std::string dwarf2_index_bytes(objfile *objfile);

// Registers "save kvt-index".
void dwarf2_index_add_commands(void);

#endif
