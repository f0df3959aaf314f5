// The memory map a target supplies, as memory regions (with the block size
// of flash regions, which program download writes block by block).
#ifndef KVT_TDESC_MEMORY_MAP_H
#define KVT_TDESC_MEMORY_MAP_H

#include <memory>
#include <vector>

#include "kvt/target/memattr.h"

// The regions in document order; null (after warning) when the document
// cannot be used.
std::unique_ptr<std::vector<mem_region>> parse_memory_map(const char *memory_map);

#endif
