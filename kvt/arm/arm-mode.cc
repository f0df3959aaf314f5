// Is the code at an address ARM or Thumb?  The answer rests on the ELF
// mapping symbols ($a, $t, $d) kept per object file and section, on the
// Thumb mark of minimal symbols, on the user's mode settings and, for code
// no symbol covers, on where the current instruction goes next.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kvt/arm/arm-tdep.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/target.h"
#include "oxl/elf.h"

namespace {

struct arm_mapping_symbol {
  uint32_t value; // relative to the start of its section
  char type;      // 'a', 't' or 'd'
};

// A function object, not a function pointer, so that the searches inline it.
constexpr auto arm_compare_mapping_symbols = [](const arm_mapping_symbol &a,
                                                const arm_mapping_symbol &b) {
  return a.value < b.value;
};

// The mode settings hold one of "auto", "arm" and "thumb"; the question is
// asked for every instruction listed, so no string compare.
enum { mode_auto, mode_arm, mode_thumb };
int mode_setting(const char *mode) {
  return mode[0] == 't' ? mode_thumb : mode[1] == 'r' ? mode_arm : mode_auto;
}

// A section's mapping symbols, sorted, with a page index over them: PAGES[P]
// is the number of symbols below offset P << arm_map_page_shift, so that a
// question searches only the symbols of its own page (big programs have
// tens of thousands of mapping symbols, and a search over all of them
// missed the cache at every step).  Made on first use after a change.
constexpr int arm_map_page_shift = 12;

struct arm_section_map {
  std::vector<arm_mapping_symbol> symbols;
  std::vector<uint32_t> pages;

  void index_pages() {
    size_t npages = (symbols.back().value >> arm_map_page_shift) + 2;
    pages.resize(npages);
    size_t i = 0;
    for (size_t page = 0; page < npages; page++) {
      uint64_t start = static_cast<uint64_t>(page) << arm_map_page_shift;
      while (i < symbols.size() && symbols[i].value < start)
        i++;
      pages[page] = static_cast<uint32_t>(i);
    }
  }
};

// One map per section of the object file's open file.
struct arm_per_objfile {
  std::vector<arm_section_map> section_maps;
};

arm_per_objfile *arm_objfile_data(objfile *objfile) {
  return static_cast<arm_per_objfile *>(objfile_data(objfile, arm_objfile_data_key));
}

} // namespace

const struct objfile_data *arm_objfile_data_key;

void arm_objfile_data_free(objfile *, void *arg) { delete static_cast<arm_per_objfile *>(arg); }

void arm_record_special_symbol(kvtarch *, objfile *objfile, oxl_symbol *sym) {
  const char *name = sym->name;
  kvt_assert(name[0] == '$');
  if (name[1] != 'a' && name[1] != 't' && name[1] != 'd')
    return;

  arm_per_objfile *data = arm_objfile_data(objfile);
  if (data == nullptr) {
    data = new arm_per_objfile;
    data->section_maps.resize(objfile->obfd->section_count);
    set_objfile_data(objfile, arm_objfile_data_key, data);
  }
  unsigned index = sym->section->index;
  if (index >= data->section_maps.size())
    return; // a section the file did not count: nothing can map into it
  arm_section_map &section = data->section_maps[index];
  section.pages.clear();
  std::vector<arm_mapping_symbol> &map = section.symbols;

  arm_mapping_symbol new_map_sym{static_cast<uint32_t>(sym->value), name[1]};
  // Mapping symbols mostly come in address order.
  if (map.empty() || map.back().value < new_map_sym.value)
    map.push_back(new_map_sym);
  else
    map.insert(std::lower_bound(map.begin(), map.end(), new_map_sym,
                                arm_compare_mapping_symbols),
               new_map_sym);
}

namespace {

// The mapping symbol that holds MEMADDR: its type, its address in *START
// when asked for, and in [*LOW, *HIGH) when asked for the addresses that
// the same symbol holds in the same way.
char find_mapping_symbol(CORE_ADDR memaddr, CORE_ADDR *start, CORE_ADDR *low, CORE_ADDR *high) {
  obj_section *sec = find_pc_section(memaddr);
  if (sec == nullptr)
    return 0;
  arm_per_objfile *data = arm_objfile_data(sec->objfile);
  if (data == nullptr)
    return 0;
  unsigned index = sec->the_oxl_section->index;
  if (index >= data->section_maps.size() || data->section_maps[index].symbols.empty())
    return 0;
  arm_section_map &section = data->section_maps[index];
  if (section.pages.empty())
    section.index_pages();
  const std::vector<arm_mapping_symbol> &map = section.symbols;
  CORE_ADDR base = obj_section_addr(sec);
  arm_mapping_symbol key{static_cast<uint32_t>(memaddr - base), 0};
  // The last symbol at or below the key lies in the key's page or is the
  // last one before it.
  size_t page = std::min<size_t>(key.value >> arm_map_page_shift, section.pages.size() - 2);
  auto it = std::upper_bound(map.begin() + section.pages[page],
                             map.begin() + section.pages[page + 1], key,
                             arm_compare_mapping_symbols);
  if (it == map.begin())
    return 0;
  --it;
  if (low != nullptr) {
    // Up to the next symbol; where several share an address, the one the
    // address itself asks for differs from the one of the addresses past it.
    auto last = it;
    bool shared = it != map.begin() && (it - 1)->value == it->value;
    CORE_ADDR next = obj_section_endaddr(sec);
    if (last + 1 != map.end()) {
      shared = shared || (last + 1)->value == last->value;
      next = std::min(next, base + (last + 1)->value);
    }
    CORE_ADDR at = base + it->value;
    if (!shared)
      *low = at, *high = next;
    else if (it->value == key.value)
      *low = at, *high = at + 1;
    else
      *low = at + 1, *high = next;
  }
  // Of symbols at the very address asked about, the first in the map
  // holds; past it, the last.
  if (it->value == key.value)
    while (it != map.begin() && (it - 1)->value == it->value)
      --it;
  if (start != nullptr)
    *start = it->value + base;
  return it->type;
}

} // namespace

// While a listing runs, the last answer of the mapping symbols and the
// addresses it holds for.
struct arm_mode_memo {
  CORE_ADDR low = 0;
  CORE_ADDR high = 0;
  char type = 0;
};

static arm_mode_memo *active_memo;

arm_mode_cache_scope::arm_mode_cache_scope() : saved_(active_memo), memo_(new arm_mode_memo) {
  active_memo = memo_;
}

arm_mode_cache_scope::~arm_mode_cache_scope() {
  active_memo = saved_;
  delete memo_;
}

char arm_find_mapping_symbol(CORE_ADDR memaddr, CORE_ADDR *start) {
  return find_mapping_symbol(memaddr, start, nullptr, nullptr);
}

int arm_pc_is_thumb(kvtarch *arch, CORE_ADDR memaddr) {
  if (memaddr & 1)
    return 1;
  int force = mode_setting(arm_force_mode_string);
  if (force != mode_auto)
    return force == mode_thumb;
  if (kvtarch_tdep(arch)->is_m)
    return 1;

  char type;
  if (arm_mode_memo *memo = active_memo) {
    if (memo->low <= memaddr && memaddr < memo->high)
      return memo->type == 't';
    CORE_ADDR low = 0, high = 0;
    type = find_mapping_symbol(memaddr, nullptr, &low, &high);
    if (type != 0 && low <= memaddr && memaddr < high)
      *memo = {low, high, type};
  } else
    type = arm_find_mapping_symbol(memaddr, nullptr);
  if (type != 0)
    return type == 't';

  minimal_symbol *sym = lookup_minimal_symbol_by_pc(memaddr);
  if (sym != nullptr)
    return MSYMBOL_TARGET_FLAG_1(sym);

  int fallback = mode_setting(arm_fallback_mode_string);
  if (fallback != mode_auto)
    return fallback == mode_thumb;

  if (target_has_registers) {
    int answer = 0;
    // A classification question never ends the command that asked it:
    // when the next pc cannot be worked out, the frame's own state holds.
    kvt_catch(uiout, mask_error, [&] {
      frame_record *frame = get_current_frame();
      CORE_ADDR pc = get_frame_pc(frame);
      answer = arm_frame_is_thumb(frame);
      if (memaddr == pc)
        return;
      CORE_ADDR next = arm_get_next_pc_raw(frame, pc, 0);
      if (memaddr == kvtarch_addr_bits_remove(arch, next))
        answer = next & 1;
    });
    return answer;
  }
  return 0;
}

void arm_elf_make_msymbol_special(oxl_symbol *sym, minimal_symbol *msym) {
  const elf_symbol *elfsym = reinterpret_cast<const elf_symbol *>(sym);
  // STT_ARM_TFUNC, which the object-file library gives odd function symbols.
  if ((elfsym->internal_elf_sym.st_info & 0xf) == 13)
    MSYMBOL_TARGET_FLAG_1(msym) = 1;
}

void arm_coff_make_msymbol_special(int val, minimal_symbol *msym) {
  switch (val) {
  case 130: // C_THUMBEXT
  case 131: // C_THUMBSTAT
  case 134: // C_THUMBLABEL
  case 150: // C_THUMBEXTFUNC
  case 151: // C_THUMBSTATFUNC
    MSYMBOL_TARGET_FLAG_1(msym) = 1;
    break;
  default:
    break;
  }
}
