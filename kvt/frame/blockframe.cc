// Function lookup for frames: the function containing a code address, with
// a one-entry cache, and the block and function of a frame with inlined
// functions accounted for.
#include "kvt/frame/blockframe.h"

#include "kvt/frame/inline-frame.h"
#include "kvt/arch/arch-utils.h"
#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arch/reggroups.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/value/value.h"
#include "kvt/frame/frame-symbols.h"

// Maps a code address to the function around it, and a frame to its block and function.
// find_pc_partial_function weighs debug symbols against minimal symbols, stores the winner's
// range, name and section in these four variables and answers from them while later addresses fall
// in the same range and section. The name is kept as a pointer, so the cache has to be cleared
// before the symbols behind it go away. The frame functions start from the frame's address in its
// block and climb outward through the superblocks.
static CORE_ADDR cache_pc_function_low = 0;
static CORE_ADDR cache_pc_function_high = 0;
static obj_section *cache_pc_function_section = nullptr;
static const char *cache_pc_function_name = nullptr;

// With both bounds 0 the range is empty: no pc is at least 0 and below 0, so the next lookup goes
// to the symbols.
void clear_pc_function_cache(void) {
  cache_pc_function_low = 0;
  cache_pc_function_high = 0;
  cache_pc_function_name = nullptr;
  cache_pc_function_section = nullptr;
}

symbol *find_pc_sect_function(CORE_ADDR pc, obj_section *section) {
  block *b = block_for_pc_sect(pc, section);
  if (b == nullptr)
    return nullptr;
  return block_linkage_function(b);
}

symbol *find_pc_function(CORE_ADDR pc) {
  return find_pc_sect_function(pc, find_pc_mapped_section(pc));
}

// Debug symbols are asked first, minimal symbols second; 0 means that neither knows a function
// here.
CORE_ADDR get_pc_function_start(CORE_ADDR pc) {
  block *bl = block_for_pc(pc);
  if (bl != nullptr) {
    symbol *symbol = block_linkage_function(bl);
    if (symbol != nullptr) {
      bl = SYMBOL_BLOCK_VALUE(symbol);
      return BLOCK_START(bl);
    }
  }
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(pc);
  if (msymbol != nullptr) {
    CORE_ADDR fstart = SYMBOL_VALUE_ADDRESS(msymbol);
    if (find_pc_section(fstart) != nullptr)
      return fstart;
  }
  return 0;
}

// Returns 1 with the name, the start and the exclusive end, or 0 with the outputs cleared; any
// output pointer may be null. For a function from 0x1000 to 0x1040, pc 0x103f is inside and 0x1040
// is not.
int find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                             CORE_ADDR *endaddr) {
  obj_section *section = find_pc_overlay(pc);
  if (section == nullptr)
    section = find_pc_section(pc);
  // Lookups and the cache use mapped addresses. A pc in an overlay's unmapped range is translated
  // here, and the results are translated back at the end.
  CORE_ADDR mapped_pc = pc;
  if (section != nullptr && section_is_overlay(section) && pc_in_unmapped_range(pc, section))
    mapped_pc = overlay_mapped_address(pc, section);

  // The section is compared too, since overlays can share one mapped range while holding different
  // functions.
  if (!(mapped_pc >= cache_pc_function_low && mapped_pc < cache_pc_function_high &&
        section == cache_pc_function_section)) {
    minimal_symbol *msymbol = lookup_minimal_symbol_by_pc_section(mapped_pc, section);
    symtab *symtab = find_pc_sect_symtab(mapped_pc, section);
    symbol *f = symtab != nullptr ? find_pc_sect_function(mapped_pc, section) : nullptr;
    // A minimal symbol that starts later than the debug function wins: it
    // covers code the symbol tables attribute to an earlier function.
    if (f != nullptr &&
        (msymbol == nullptr ||
         BLOCK_START(SYMBOL_BLOCK_VALUE(f)) >= SYMBOL_VALUE_ADDRESS(msymbol))) {
      cache_pc_function_low = BLOCK_START(SYMBOL_BLOCK_VALUE(f));
      cache_pc_function_high = BLOCK_END(SYMBOL_BLOCK_VALUE(f));
      cache_pc_function_name = SYMBOL_LINKAGE_NAME(f);
      cache_pc_function_section = section;
    } else {
      // An address outside every known section is never attributed to the
      // last function of a section.
      if (section == nullptr || msymbol == nullptr) {
        if (name != nullptr)
          *name = nullptr;
        if (address != nullptr)
          *address = 0;
        if (endaddr != nullptr)
          *endaddr = 0;
        return 0;
      }
      cache_pc_function_low = SYMBOL_VALUE_ADDRESS(msymbol);
      cache_pc_function_name = SYMBOL_LINKAGE_NAME(msymbol);
      cache_pc_function_section = section;
      if (MSYMBOL_SIZE(msymbol) != 0)
        cache_pc_function_high = cache_pc_function_low + MSYMBOL_SIZE(msymbol);
      else {
        // Up to the next symbol at another address in the same section
        // (aliases at this address do not end the function), or the end of
        // the section when that is nearer.
        CORE_ADDR section_end = obj_section_endaddr(section);
        CORE_ADDR high = section_end;
        // Relies on minimal symbols lying in address order, with a nameless entry closing the
        // table. For a symbol without a size at 0x1000, followed by an alias at 0x1000 and a
        // symbol at 0x1030, the end becomes 0x1030.
        for (minimal_symbol *m = msymbol + 1; SYMBOL_LINKAGE_NAME(m) != nullptr; m++)
          if (SYMBOL_VALUE_ADDRESS(m) != SYMBOL_VALUE_ADDRESS(msymbol) &&
              SYMBOL_OBJ_SECTION(m) == section) {
            if (SYMBOL_VALUE_ADDRESS(m) < section_end)
              high = SYMBOL_VALUE_ADDRESS(m);
            break;
          }
        cache_pc_function_high = high;
      }
    }
  }

  if (address != nullptr) {
    if (pc_in_unmapped_range(pc, section))
      *address = overlay_unmapped_address(cache_pc_function_low, section);
    else
      *address = cache_pc_function_low;
  }
  if (name != nullptr)
    *name = cache_pc_function_name;
  if (endaddr != nullptr) {
    // The last byte is translated, then 1 is added. If mapped 0x1000 to 0x1040 is stored at
    // 0x8000, 0x103f gives 0x803f and the end is 0x8040.
    if (pc_in_unmapped_range(pc, section))
      // The end itself may lie outside the overlay.
      *endaddr = 1 + overlay_unmapped_address(cache_pc_function_high - 1, section);
    else
      *endaddr = cache_pc_function_high;
  }
  return 1;
}

block *get_frame_block(frame_record *frame, CORE_ADDR *addr_in_block) {
  CORE_ADDR pc = get_frame_address_in_block(frame);
  if (addr_in_block != nullptr)
    *addr_in_block = pc;
  block *bl = block_for_pc(pc);
  if (bl == nullptr)
    return nullptr;
  // The block found is the innermost at the pc, which may belong to an inlined function with a
  // frame of its own. For a count of 2 and blocks B within A within main, both inlined, B and A
  // are each counted and left, and main is the answer. Blocks that are not inlined functions are
  // climbed without counting.
  int inline_count = frame_inlined_callees(frame);
  while (inline_count > 0) {
    if (block_inlined_p(bl))
      inline_count--;
    bl = BLOCK_SUPERBLOCK(bl);
    kvt_assert(bl != NULL);
  }
  return bl;
}

symbol *get_frame_function(frame_record *frame) {
  block *bl = get_frame_block(frame, nullptr);
  if (bl == nullptr)
    return nullptr;
  // Lexical blocks have no function of their own, so climb to the first that does; the outermost
  // block ends the search and may yield null.
  while (BLOCK_FUNCTION(bl) == nullptr && BLOCK_SUPERBLOCK(bl) != nullptr)
    bl = BLOCK_SUPERBLOCK(bl);
  return BLOCK_FUNCTION(bl);
}

// Searches outward from frame 0, so in a recursion the newest activation of the block is returned;
// null when no frame is in it.
frame_record *block_innermost_frame(const block *bl) {
  if (bl == nullptr)
    return nullptr;
  for (frame_record *frame = get_current_frame(); frame != nullptr;
       frame = get_prev_frame(frame)) {
    block *frame_block = get_frame_block(frame, nullptr);
    if (frame_block != nullptr && contained_in(frame_block, bl))
      return frame;
  }
  return nullptr;
}
