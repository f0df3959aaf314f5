// Addresses in symbolic form (<symbol+offset>), the marker of the current
// instruction, and info symbol.  These read the object files' function
// symbols, minimal symbols and line tables.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/printcmd.h"
#include "kvt/lang/valprint.h"
#include "kvt/load/overlay.h"
#include "kvt/symtab/addrmap.h"
#include "kvt/symtab/block.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/progspace.h"
#include "oxl/oxl.h"

unsigned int max_symbolic_offset = UINT_MAX;
int print_symbol_filename = 0;

namespace {

// The two symbols an address may be named after: the minimal symbol at or
// below it and the function whose block holds it.
struct address_symbols {
  minimal_symbol *msymbol = nullptr;
  symbol *function = nullptr;
};

// The function whose block holds ADDR, MSYMBOL being the minimal symbol
// there.
symbol *lookup_function(CORE_ADDR addr, obj_section *section, minimal_symbol *msymbol) {
  symbol *function = nullptr;
  // find_pc_sect_function, given the minimal symbol just found so that the
  // symtab search does not look it up again.
  if (symtab *st = find_pc_sect_symtab_given_msymbol(addr, section, msymbol)) {
    block *b = nullptr;
    if (blockvector_for_pc_sect(addr, section, &b, st) != nullptr && b != nullptr)
      function = block_linkage_function(b);
  }
  // A function symbol without its block (a stand-in store) names nothing.
  if (function != nullptr && SYMBOL_BLOCK_VALUE(function) == nullptr)
    function = nullptr;
  return function;
}

address_symbols lookup_address_symbols(CORE_ADDR addr, obj_section *section) {
  address_symbols found;
  found.msymbol = lookup_minimal_symbol_by_pc_section(addr, section);
  found.function = lookup_function(addr, section, found.msymbol);
  return found;
}

// ADDR's name and offset from the symbols found for it; 1 when neither
// names it.
int name_from_symbols(kvtarch *arch, CORE_ADDR addr, const address_symbols &found,
                      int do_demangle, const char **name, int *offset, CORE_ADDR *addr_out) {
  symbol *function = found.function;
  minimal_symbol *msymbol = found.msymbol;
  bool use_print_name = do_demangle || asm_demangle;

  CORE_ADDR name_location = 0;
  const char *name_temp = nullptr;
  if (function != nullptr) {
    // A Thumb function's address shows as the function.
    addr = kvtarch_addr_bits_remove(arch, addr);
    name_location = BLOCK_START(SYMBOL_BLOCK_VALUE(function));
    name_temp = use_print_name ? SYMBOL_PRINT_NAME(function) : SYMBOL_LINKAGE_NAME(function);
  }
  if (msymbol != nullptr &&
      (function == nullptr || SYMBOL_VALUE_ADDRESS(msymbol) > name_location)) {
    // The minimal symbol is nearer: code without debug information, or
    // data.  Code addresses lose their Thumb bit here too.
    if (MSYMBOL_TYPE(msymbol) == mst_text || MSYMBOL_TYPE(msymbol) == mst_file_text)
      addr = kvtarch_addr_bits_remove(arch, addr);
    name_location = SYMBOL_VALUE_ADDRESS(msymbol);
    name_temp = use_print_name ? SYMBOL_PRINT_NAME(msymbol) : SYMBOL_LINKAGE_NAME(msymbol);
  }
  if (name_temp == nullptr)
    return 1;
  if (addr < name_location)
    return 1;
  if (name_location + max_symbolic_offset > name_location &&
      name_location + max_symbolic_offset < addr)
    return 1;

  *offset = static_cast<int>(addr - name_location);
  *name = name_temp;
  *addr_out = addr;
  return 0;
}

// A stretch of addresses every one of which compares with a set of bounds
// as a given address does.
struct pc_interval {
  CORE_ADDR low = 0;
  CORE_ADDR high = ~static_cast<CORE_ADDR>(0);

  // Keeps to the side of BOUND that PC lies on.
  void keep_side(CORE_ADDR bound, CORE_ADDR pc) {
    if (bound <= pc)
      low = std::max(low, bound);
    else
      high = std::min(high, bound);
  }
  void within(CORE_ADDR start, CORE_ADDR end) {
    low = std::max(low, start);
    high = std::min(high, end);
  }
};

// An address map's transitions: from each start address on, up to the
// next, the map gives the object.
using map_steps = std::vector<std::pair<CORE_ADDR, void *>>;

} // namespace

// The answers of one command that names many addresses (a listing), each
// with the addresses over which the lookups provably give it again, and
// the symbol tables they were proven against.
struct address_symbol_cache {
  struct entry {
    CORE_ADDR high;
    address_symbols found;
  };
  // By the first address of their stretches.
  std::map<CORE_ADDR, entry> entries;
  // The last one used: a listing asks for the addresses of one function
  // in a row.
  const std::pair<const CORE_ADDR, entry> *last = nullptr;
  std::vector<std::pair<const objfile *, const symtab *>> tables;
  // Block vectors whose blocks are known to go by start address, or not.
  std::vector<const blockvector *> ordered, unordered;
  std::vector<std::pair<const addrmap *, map_steps>> maps;

  // Whether the object files and their symbol tables are those the
  // answers were proven against; reading a new table in changes the list.
  bool same_tables() const {
    size_t i = 0;
    for (objfile *o = current_program_space->objfiles; o != nullptr; o = o->next, i++)
      if (i == tables.size() || tables[i].first != o || tables[i].second != o->symtabs)
        return false;
    return i == tables.size();
  }
  void reset() {
    entries.clear();
    last = nullptr;
    tables.clear();
    ordered.clear();
    unordered.clear();
    maps.clear();
    for (objfile *o = current_program_space->objfiles; o != nullptr; o = o->next)
      tables.emplace_back(o, o->symtabs);
  }
  const address_symbols *find(CORE_ADDR addr) {
    if (last != nullptr && last->first <= addr && addr < last->second.high)
      return &last->second.found;
    auto it = entries.upper_bound(addr);
    if (it == entries.begin())
      return nullptr;
    --it;
    if (addr >= it->second.high)
      return nullptr;
    last = &*it;
    return &it->second.found;
  }
  void add(const pc_interval &range, const address_symbols &found) {
    auto [it, added] = entries.insert({range.low, entry{range.high, found}});
    // Two stretches from one address name the same way where they meet.
    if (!added && it->second.high < range.high)
      it->second = entry{range.high, found};
    last = &*it;
  }
  bool in_order(const blockvector *bv) {
    if (std::find(ordered.begin(), ordered.end(), bv) != ordered.end())
      return true;
    if (std::find(unordered.begin(), unordered.end(), bv) != unordered.end())
      return false;
    bool sorted = true;
    for (int i = 1; i < BLOCKVECTOR_NBLOCKS(bv) && sorted; i++)
      sorted = BLOCK_START(BLOCKVECTOR_BLOCK(bv, i - 1)) <= BLOCK_START(BLOCKVECTOR_BLOCK(bv, i));
    (sorted ? ordered : unordered).push_back(bv);
    return sorted;
  }
  const map_steps &steps_of(addrmap *map) {
    for (const auto &[m, steps] : maps)
      if (m == map)
        return steps;
    maps.emplace_back(map, map_steps());
    map_steps *steps = &maps.back().second;
    addrmap_foreach(
        map,
        [](void *data, CORE_ADDR start, void *obj) {
          static_cast<map_steps *>(data)->emplace_back(start, obj);
          return 0;
        },
        steps);
    return *steps;
  }
};

namespace {

address_symbol_cache *current_cache;

// The index of the transition of STEPS that gives PC's object (-1 for
// none).
long step_at(const map_steps &steps, CORE_ADDR pc) {
  auto it = std::upper_bound(steps.begin(), steps.end(), pc,
                             [](CORE_ADDR a, const std::pair<CORE_ADDR, void *> &step) {
                               return a < step.first;
                             });
  return static_cast<long>(it - steps.begin()) - 1;
}

// The end of the stretch of STEPS' transition T.
CORE_ADDR step_end(const map_steps &steps, long t) {
  return static_cast<size_t>(t + 1) < steps.size() ? steps[static_cast<size_t>(t + 1)].first
                                                   : ~static_cast<CORE_ADDR>(0);
}

// What the search of the partial tables of OBJFILE gives PC, with RANGE
// narrowed to where it gives it again: false when that cannot be shown;
// *PST null when no partial table holds PC.
bool psymtab_range(address_symbol_cache *cache, objfile *objfile, CORE_ADDR pc,
                   partial_symtab **pst, pc_interval *range) {
  *pst = nullptr;
  if (objfile->sf->qf != &psym_functions)
    return false;
  // The address map has the first word.
  if (objfile->psymtabs_addrmap != nullptr) {
    const map_steps &steps = cache->steps_of(objfile->psymtabs_addrmap);
    long t = step_at(steps, pc);
    if (t < 0)
      return false;
    range->within(steps[static_cast<size_t>(t)].first, step_end(steps, t));
    *pst = static_cast<partial_symtab *>(steps[static_cast<size_t>(t)].second);
    if (*pst != nullptr)
      return true;
  }
  // Then each table's range; answered by none here, none answers there.
  partial_symtab *p;
  ALL_OBJFILE_PSYMTABS(objfile, p) {
    range->keep_side(p->textlow, pc);
    range->keep_side(p->texthigh, pc);
    if (pc >= p->textlow && pc < p->texthigh)
      return false;
  }
  return true;
}

// The symbol table the symtab search gives PC (MSYMBOL being its minimal
// symbol, no section preferred) in *ST, RANGE narrowed to where it gives
// it again; false when that cannot be shown.
bool symtab_range(address_symbol_cache *cache, CORE_ADDR pc, const minimal_symbol *msymbol,
                  symtab **st, pc_interval *range) {
  *st = nullptr;
  // Data addresses have no table; other kinds of symbols are left to the
  // search.
  if (msymbol != nullptr && MSYMBOL_TYPE(msymbol) != mst_text &&
      MSYMBOL_TYPE(msymbol) != mst_file_text)
    return false;
  // Every table's range is compared with PC, the first that holds it
  // being taken when it is the only one or its file is reordered (its
  // partial tables then answer at once).
  symtab *first = nullptr;
  objfile *first_file = nullptr;
  int holding = 0;
  objfile *objfile;
  symtab *s;
  ALL_PRIMARY_SYMTABS(objfile, s) {
    const block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK);
    range->keep_side(BLOCK_START(b), pc);
    range->keep_side(BLOCK_END(b), pc);
    if (BLOCK_START(b) <= pc && pc < BLOCK_END(b) && holding++ == 0) {
      first = s;
      first_file = objfile;
    }
  }
  partial_symtab *pst = nullptr;
  if (first != nullptr) {
    if ((first_file->flags & OBJF_REORDERED) && first_file->sf != nullptr) {
      if (!psymtab_range(cache, first_file, pc, &pst, range) || pst == nullptr ||
          pst->symtab == nullptr)
        return false;
      *st = pst->symtab;
      return true;
    }
    *st = first;
    return holding == 1;
  }
  // No table holds PC: the partial tables of every file are asked, and
  // none may know one.
  ALL_OBJFILES(objfile) {
    if (objfile->sf != nullptr && (!psymtab_range(cache, objfile, pc, &pst, range) || pst != nullptr))
      return false;
  }
  return true;
}

// Narrows RANGE to the addresses whose innermost block in ST's blocks has
// FUNCTION as its function, as PC's has (none, without a table or in a
// table whose blocks name none there): false when that cannot be shown.
bool function_range(address_symbol_cache *cache, CORE_ADDR pc, symtab *st, symbol *function,
                    pc_interval *range) {
  if (st == nullptr)
    return function == nullptr;
  const blockvector *bv = BLOCKVECTOR(st);
  // A table of the file's two blocks alone (code without functions, as
  // an assembler file's) names no function anywhere.
  if (function == nullptr)
    return BLOCKVECTOR_MAP(bv) == nullptr && BLOCKVECTOR_NBLOCKS(bv) == 2 &&
           block_linkage_function(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK)) == nullptr &&
           block_linkage_function(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK)) == nullptr;
  auto names_function = [function](const void *b) {
    return b != nullptr && block_linkage_function(static_cast<const block *>(b)) == function;
  };
  if (BLOCKVECTOR_MAP(bv) != nullptr) {
    // The map gives the innermost block; the neighbouring stretches whose
    // blocks belong to FUNCTION too name it as well.
    const map_steps &steps = cache->steps_of(BLOCKVECTOR_MAP(bv));
    long t = step_at(steps, pc);
    if (t < 0 || !names_function(steps[static_cast<size_t>(t)].second))
      return false;
    long first = t, last = t;
    while (first > 0 && names_function(steps[static_cast<size_t>(first - 1)].second))
      first--;
    while (static_cast<size_t>(last + 1) < steps.size() &&
           names_function(steps[static_cast<size_t>(last + 1)].second))
      last++;
    range->within(steps[static_cast<size_t>(first)].first, step_end(steps, last));
    return true;
  }
  if (!cache->in_order(bv))
    return false;
  const block *body = SYMBOL_BLOCK_VALUE(function);
  const int n = BLOCKVECTOR_NBLOCKS(bv);
  const block *const *blocks = &BLOCKVECTOR_BLOCK(bv, 0);
  // The search takes the last block starting at or below the address and
  // goes back to the first that covers it: from FUNCTION's block on, up
  // to the first later block of another function, that is FUNCTION's.
  int k = static_cast<int>(std::lower_bound(blocks, blocks + n, BLOCK_START(body),
                                            [](const block *b, CORE_ADDR start) {
                                              return BLOCK_START(b) < start;
                                            }) -
                           blocks);
  while (k < n && blocks[k] != body && BLOCK_START(blocks[k]) == BLOCK_START(body))
    k++;
  if (k == n || blocks[k] != body || !names_function(body))
    return false;
  range->within(BLOCK_START(body), BLOCK_END(body));
  for (int j = k + 1; j < n && BLOCK_START(blocks[j]) < BLOCK_END(body); j++)
    if (!names_function(blocks[j])) {
      range->within(BLOCK_START(body), BLOCK_START(blocks[j]));
      break;
    }
  return true;
}

// The symbols that name ADDR (no section preferred), from the command's
// cache when it has them.
address_symbols cached_address_symbols(address_symbol_cache *cache, CORE_ADDR addr) {
  if (!cache->same_tables())
    cache->reset();
  if (const address_symbols *known = cache->find(addr))
    return *known;
  pc_interval range;
  address_symbols found;
  found.msymbol = lookup_minimal_symbol_by_pc_range(addr, &range.low, &range.high);
  found.function = lookup_function(addr, nullptr, found.msymbol);
  // The lookup may have read a table in.
  if (!cache->same_tables())
    cache->reset();
  symtab *st = nullptr;
  if (range.low <= addr && addr < range.high &&
      symtab_range(cache, addr, found.msymbol, &st, &range) &&
      function_range(cache, addr, st, found.function, &range) && range.low <= addr &&
      addr < range.high)
    cache->add(range, found);
  return found;
}

// The symbol that names ADDR and ADDR's offset from it, without copies;
// SECTION and the address used for the source line come back too.
int address_symbol(kvtarch *arch, CORE_ADDR addr, int do_demangle, const char **name,
                   int *offset, obj_section **section_out, CORE_ADDR *addr_out, int *unmapped) {
  *unmapped = 0;
  // An address in an overlay's load range names what runs there.
  obj_section *section = nullptr;
  address_symbols found;
  if (overlay_debugging != ovly_off) {
    section = find_pc_overlay(addr);
    if (section != nullptr && pc_in_unmapped_range(addr, section)) {
      *unmapped = 1;
      addr = overlay_mapped_address(addr, section);
    }
    found = lookup_address_symbols(addr, section);
  } else if (current_cache != nullptr)
    found = cached_address_symbols(current_cache, addr);
  else
    found = lookup_address_symbols(addr, nullptr);
  if (name_from_symbols(arch, addr, found, do_demangle, name, offset, addr_out))
    return 1;
  *section_out = section;
  return 0;
}

} // namespace

address_symbol_cache_scope::address_symbol_cache_scope()
    : saved_(current_cache), cache_(new address_symbol_cache) {
  cache_->reset();
  current_cache = cache_;
}

address_symbol_cache_scope::~address_symbol_cache_scope() {
  current_cache = saved_;
  delete cache_;
}

// The source file and line of ADDR in SECTION, when symbol file names are
// shown and a table holds it.
static const symtab *address_source_line(CORE_ADDR addr, obj_section *section, int *line) {
  if (!print_symbol_filename)
    return nullptr;
  symtab_and_line sal = find_pc_sect_line(addr, section, 0);
  if (sal.symtab != nullptr)
    *line = sal.line;
  return sal.symtab;
}

int build_address_symbolic(kvtarch *arch, CORE_ADDR addr, int do_demangle, char **name,
                           int *offset, char **filename, int *line, int *unmapped) {
  const char *name_temp = nullptr;
  obj_section *section = nullptr;
  if (address_symbol(arch, addr, do_demangle, &name_temp, offset, &section, &addr, unmapped))
    return 1;
  *name = xstrdup(name_temp);
  *line = 0;
  const symtab *source = address_source_line(addr, section, line);
  *filename = source != nullptr ? xstrdup(source->filename) : nullptr;
  return 0;
}

int address_symbol_name(kvtarch *arch, CORE_ADDR addr, int do_demangle, const char **name,
                        int *offset, int *unmapped) {
  obj_section *section = nullptr;
  CORE_ADDR at = addr;
  return address_symbol(arch, addr, do_demangle, name, offset, &section, &at, unmapped);
}

void print_address_symbolic(kvtarch *arch, CORE_ADDR addr, ui_file *stream, int do_demangle,
                            const char *leadin) {
  // What build_address_symbolic gives, without its copies: listings print
  // one for every branch.
  const char *name = nullptr;
  obj_section *section = nullptr;
  int unmapped = 0;
  int offset = 0;
  if (address_symbol(arch, addr, do_demangle, &name, &offset, &section, &addr, &unmapped))
    return;
  int line = 0;
  const symtab *source = address_source_line(addr, section, &line);

  // The lead-in, the name and the offset go out in one piece when short.
  char buf[160];
  size_t leadin_len = strlen(leadin), name_len = strlen(name);
  char *at = buf;
  if (leadin_len + name_len + 16 <= sizeof buf) {
    at = std::copy_n(leadin, leadin_len, at);
    at = std::copy_n(unmapped ? "<*" : "<", unmapped ? 2 : 1, at);
    at = std::copy_n(name, name_len, at);
  } else {
    fputs_filtered(leadin, stream);
    fputs_filtered(unmapped ? "<*" : "<", stream);
    fputs_filtered(name, stream);
  }
  if (offset != 0) {
    *at++ = '+';
    at = std::to_chars(at, buf + sizeof buf - 1, static_cast<unsigned int>(offset)).ptr;
  }
  // Append source filename and line number if desired.
  if (source != nullptr && source->filename != nullptr) {
    *at = '\0';
    fputs_filtered(buf, stream);
    at = buf;
    if (line != -1)
      fprintf_filtered(stream, " at %s:%d", source->filename, line);
    else
      fprintf_filtered(stream, " in %s", source->filename);
  }
  at = std::copy_n(unmapped ? "*>" : ">", unmapped ? 2 : 1, at);
  *at = '\0';
  fputs_filtered(buf, stream);
}

void print_address(kvtarch *arch, CORE_ADDR addr, ui_file *stream) {
  fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
  print_address_symbolic(arch, addr, stream, asm_demangle, " ");
}

int print_address_demangle(kvtarch *arch, CORE_ADDR addr, ui_file *stream, int do_demangle) {
  value_print_options opts;
  get_user_print_options(&opts);
  if (addr == 0)
    fprintf_filtered(stream, "0");
  else if (opts.addressprint) {
    fputs_filtered(paddress(kvtarch_addr_bit(arch), addr), stream);
    print_address_symbolic(arch, addr, stream, do_demangle, " ");
  } else
    print_address_symbolic(arch, addr, stream, do_demangle, "");
  return 1;
}

const char *pc_prefix(CORE_ADDR addr) {
  if (has_stack_frames()) {
    frame_record *frame = get_selected_frame(nullptr);
    if (get_frame_pc(frame) == addr)
      return "=> ";
  }
  return "   ";
}

void sym_info(char *arg, int) {
  objfile *objfile;
  obj_section *osect;
  CORE_ADDR addr, sect_addr;
  int matches = 0;
  unsigned int offset;

  if (!arg)
    error_no_arg(_("address"));

  addr = parse_and_eval_address(arg);
  ALL_OBJFILES(objfile) {
    if (objfile->separate_debug_objfile_backlink != nullptr)
      continue;
    ALL_OBJFILE_OSECTIONS(objfile, osect) {
      // Only process each object file once, even if there's a separate
      // debug file.
      if (osect->the_oxl_section == nullptr || !(osect->the_oxl_section->flags & SEC_ALLOC))
        continue;
      sect_addr = addr;
      minimal_symbol *msymbol;
      if (obj_section_addr(osect) <= sect_addr && sect_addr < obj_section_endaddr(osect) &&
          (msymbol = lookup_minimal_symbol_by_pc_section(sect_addr, osect)) != nullptr) {
        const char *obj_name, *sec_name, *msym_name;
        std::string loc;
        matches = 1;
        offset = static_cast<unsigned>(sect_addr - SYMBOL_VALUE_ADDRESS(msymbol));
        sec_name = osect->the_oxl_section->name;
        msym_name = msymbol->demangled_name != nullptr && demangle ? msymbol->demangled_name
                                                                   : SYMBOL_LINKAGE_NAME(msymbol);
        if (offset)
          loc = std::string(msym_name) + " + " + std::to_string(offset);
        else
          loc = msym_name;

        if (osect->objfile->name == nullptr)
          internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), "sym_info",
                         "osect->objfile && osect->objfile->name");
        obj_name = osect->objfile->name;

        if (current_program_space->objfiles != nullptr &&
            current_program_space->objfiles->next != nullptr)
          printf_filtered(_("%s in section %s of %s\n"), loc.c_str(), sec_name, obj_name);
        else
          printf_filtered(_("%s in section %s\n"), loc.c_str(), sec_name);
      }
    }
  }
  if (matches == 0)
    printf_filtered(_("No symbol matches %s.\n"), arg);
}
