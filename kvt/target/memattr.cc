// Memory regions and their attributes, and the mem commands.
#define KVT_MODULE "kvt/memattr"

#include "kvt/target/memattr.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "kvt/cli/cli-cmds.h"
#include "kvt/target/dcache.h"
#include "kvt/format.h"
#include "kvt/frame/inline-frame.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/infrun/infrun.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/symfile.h"
#include "kvt/lang/expression.h"
#include "kvt/value/value.h"
#include "kvt/target/target-internal.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"

static const mem_attrib default_mem_attrib = {MEM_RW, MEM_WIDTH_UNSPECIFIED, 0, 0, 0, -1};
static const mem_attrib unknown_mem_attrib = {MEM_NONE, MEM_WIDTH_UNSPECIFIED, 0, 0, 0, -1};

int inaccessible_by_default = 1;

// The list in use (null: none); the one read from the target.
static mem_region_vector *mem_region_list;
static mem_region_vector *target_mem_region_list;
static int target_mem_regions_valid;
static int mem_use_target = 1;
static int mem_number;

void mem_region_init(mem_region *region) {
  *region = mem_region{};
  region->enabled_p = 1;
  region->attrib.mode = MEM_RW;
  region->attrib.blocksize = -1;
}

int mem_region_cmp(const void *x, const void *y) {
  const mem_region *a = static_cast<const mem_region *>(x);
  const mem_region *b = static_cast<const mem_region *>(y);
  if (a->lo == b->lo)
    return 0;
  return a->lo < b->lo ? -1 : 1;
}

int mem_region_lessthan(const mem_region &a, const mem_region &b) { return a.lo < b.lo; }

static void require_target_regions(void) {
  if (mem_use_target && !target_mem_regions_valid) {
    target_mem_regions_valid = 1;
    target_mem_region_list = target_memory_map();
    mem_region_list = target_mem_region_list;
  }
}

void invalidate_target_mem_regions(void) {
  if (!target_mem_regions_valid)
    return;
  target_mem_regions_valid = 0;
  if (mem_region_list == target_mem_region_list)
    mem_region_list = nullptr;
  delete target_mem_region_list;
  target_mem_region_list = nullptr;
}

mem_region *lookup_mem_region(CORE_ADDR addr) {
  static mem_region region;
  require_target_regions();
  CORE_ADDR lo = 0, hi = 0;
  if (mem_region_list != nullptr)
    for (mem_region &m : *mem_region_list) {
      if (m.enabled_p != 1)
        continue;
      if (addr >= m.lo && (addr < m.hi || m.hi == 0))
        return &m;
      if (m.hi != 0 && addr >= m.hi && lo < m.hi)
        lo = m.hi;
      if (addr <= m.lo && (hi == 0 || hi > m.lo))
        hi = m.lo;
    }
  region.lo = lo;
  region.hi = hi;
  region.number = 0;
  region.enabled_p = 1;
  if (inaccessible_by_default && mem_region_list != nullptr && !mem_region_list->empty())
    region.attrib = unknown_mem_attrib;
  else
    region.attrib = default_mem_attrib;
  return &region;
}

static void require_user_regions(int from_tty) {
  if (!mem_use_target)
    return;
  mem_use_target = 0;
  if (mem_region_list == nullptr)
    return;
  if (from_tty)
    warning(_("Switching to manual control of memory regions; use \"mem auto\" to fetch regions from the target again."));
  mem_region_list = new mem_region_vector(*target_mem_region_list);
}

// Bounds with 0 as the top of memory: is X inside [LO, HI)?
static bool inside(CORE_ADDR x, CORE_ADDR lo, CORE_ADDR hi) { return x >= lo && (hi == 0 || x < hi); }

static void create_mem_region(CORE_ADDR lo, CORE_ADDR hi, const mem_attrib *attrib) {
  if (lo >= hi && hi != 0) {
    printf_unfiltered(_("invalid memory region: low >= high\n"));
    return;
  }
  if (mem_region_list == nullptr)
    mem_region_list = new mem_region_vector;
  mem_region_vector &list = *mem_region_list;
  size_t ix = 0;
  while (ix < list.size() && list[ix].lo < lo)
    ix++;
  // The new region may overlap the region before it or the one at its place.
  for (size_t i = ix > 0 ? ix - 1 : 0; i < list.size() && i <= ix; i++) {
    const mem_region &n = list[i];
    bool lo_in = inside(lo, n.lo, n.hi);
    bool hi_in = hi != 0 && hi > n.lo && (n.hi == 0 || hi <= n.hi);
    bool covers = lo <= n.lo && (hi == 0 || (n.hi != 0 && hi >= n.hi));
    if (lo_in || hi_in || covers) {
      printf_unfiltered(_("overlapping memory region\n"));
      return;
    }
  }
  mem_region n;
  mem_region_init(&n);
  n.lo = lo;
  n.hi = hi;
  n.number = ++mem_number;
  n.attrib = *attrib;
  list.insert(list.begin() + static_cast<long>(ix), n);
}

static void mem_command(char *args, int from_tty) {
  if (args == nullptr)
    error_no_arg(_("No mem"));

  if (strcmp(args, "auto") == 0) {
    if (mem_use_target)
      return;
    if (mem_region_list != target_mem_region_list) {
      delete mem_region_list;
      mem_region_list = target_mem_region_list;
    }
    mem_use_target = 1;
    return;
  }

  require_user_regions(from_tty);

  // Words separated by blanks and tabs.
  std::vector<std::string> words;
  for (const char *p = args; *p != '\0';) {
    while (*p == ' ' || *p == '\t')
      p++;
    const char *start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t')
      p++;
    if (p > start)
      words.emplace_back(start, p);
  }
  if (words.empty())
    error(_("no lo address"));
  CORE_ADDR lo = parse_and_eval_address(words[0].c_str());
  if (words.size() < 2)
    error(_("no hi address"));
  CORE_ADDR hi = parse_and_eval_address(words[1].c_str());

  mem_attrib attrib = default_mem_attrib;
  for (size_t i = 2; i < words.size(); i++) {
    const std::string &tok = words[i];
    if (tok == "rw")
      attrib.mode = MEM_RW;
    else if (tok == "ro")
      attrib.mode = MEM_RO;
    else if (tok == "wo")
      attrib.mode = MEM_WO;
    else if (tok == "8")
      attrib.width = MEM_WIDTH_8;
    else if (tok == "16") {
      if ((lo % 2 != 0) || (hi % 2 != 0))
        error(_("region bounds not 16 bit aligned"));
      attrib.width = MEM_WIDTH_16;
    } else if (tok == "32") {
      if ((lo % 4 != 0) || (hi % 4 != 0))
        error(_("region bounds not 32 bit aligned"));
      attrib.width = MEM_WIDTH_32;
    } else if (tok == "64") {
      if ((lo % 8 != 0) || (hi % 8 != 0))
        error(_("region bounds not 64 bit aligned"));
      attrib.width = MEM_WIDTH_64;
    } else if (tok == "cache")
      attrib.cache = 1;
    else if (tok == "nocache")
      attrib.cache = 0;
    else
      error(_("unknown attribute: %s"), tok.c_str());
  }
  create_mem_region(lo, hi, &attrib);
}

static void mem_info_command(char *, int) {
  if (mem_use_target)
    printf_filtered(_("Using memory regions provided by the target.\n"));
  else
    printf_filtered(_("Using user-defined memory regions.\n"));
  require_target_regions();
  if (mem_region_list == nullptr) {
    printf_unfiltered(_("There are no memory regions defined.\n"));
    return;
  }
  bool wide = target_addr_bit() > 32;
  printf_filtered("Num ");
  printf_filtered("Enb ");
  printf_filtered("Low Addr   ");
  if (wide)
    printf_filtered("        ");
  printf_filtered("High Addr  ");
  if (wide)
    printf_filtered("        ");
  printf_filtered("Attrs ");
  printf_filtered("\n");

  for (const mem_region &m : *mem_region_list) {
    printf_filtered("%-3d %-3c\t", m.number, m.enabled_p ? 'y' : 'n');
    printf_filtered("%s ", hex_string_custom(static_cast<LONGEST>(m.lo), wide ? 16 : 8));
    const char *tmp;
    if (m.hi == 0)
      tmp = wide ? "0x10000000000000000" : "0x100000000";
    else
      tmp = hex_string_custom(static_cast<LONGEST>(m.hi), wide ? 16 : 8);
    printf_filtered("%s ", tmp);

    switch (m.attrib.mode) {
    case MEM_RW:
      printf_filtered("rw ");
      break;
    case MEM_RO:
      printf_filtered("ro ");
      break;
    case MEM_WO:
      printf_filtered("wo ");
      break;
    case MEM_FLASH:
      printf_filtered("flash blocksize 0x%x ", m.attrib.blocksize);
      break;
    case MEM_NONE:
      break;
    }
    switch (m.attrib.width) {
    case MEM_WIDTH_8:
      printf_filtered("8 ");
      break;
    case MEM_WIDTH_16:
      printf_filtered("16 ");
      break;
    case MEM_WIDTH_32:
      printf_filtered("32 ");
      break;
    case MEM_WIDTH_64:
      printf_filtered("64 ");
      break;
    case MEM_WIDTH_UNSPECIFIED:
      break;
    }
    printf_filtered(m.attrib.cache ? "cache " : "nocache ");
    printf_filtered("\n");
    kvt_flush(kvt_stdout);
  }
}

// Applies FN to each region numbered in ARGS (all of them without ARGS).
template <typename F> static void for_each_numbered_region(char *args, F fn) {
  const char *p = args;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t')
      p++;
    if (*p == '\0')
      break;
    const char *start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') {
      if (!isdigit(static_cast<unsigned char>(*p)))
        error(_("Arguments must be memory region numbers."));
      p++;
    }
    // A number past an int names no region; cut to an int it could.
    int num = longest_to_int_saturated(strtoll(start, nullptr, 10));
    if (!fn(num))
      printf_unfiltered(_("No memory region number %d.\n"), num);
  }
}

static void mem_enable_disable(char *args, int from_tty, int enable) {
  require_user_regions(from_tty);
  target_dcache_invalidate();
  if (args == nullptr) {
    if (mem_region_list != nullptr)
      for (mem_region &m : *mem_region_list)
        m.enabled_p = enable;
    return;
  }
  for_each_numbered_region(args, [enable](int num) {
    if (mem_region_list != nullptr)
      for (mem_region &m : *mem_region_list)
        if (m.number == num) {
          m.enabled_p = enable;
          return true;
        }
    return false;
  });
}

static void mem_enable_command(char *args, int from_tty) { mem_enable_disable(args, from_tty, 1); }
static void mem_disable_command(char *args, int from_tty) { mem_enable_disable(args, from_tty, 0); }

static void mem_delete_command(char *args, int from_tty) {
  require_user_regions(from_tty);
  target_dcache_invalidate();
  if (args == nullptr) {
    if (!query(_("Delete all memory regions? ")))
      return;
    delete mem_region_list;
    mem_region_list = nullptr;
    return;
  }
  for_each_numbered_region(args, [](int num) {
    if (mem_region_list != nullptr)
      for (auto it = mem_region_list->begin(); it != mem_region_list->end(); ++it)
        if (it->number == num) {
          mem_region_list->erase(it);
          return true;
        }
    return false;
  });
  dont_repeat();
}

static void show_inaccessible_by_default(ui_file *file, int, cmd_list_element *, const char *) {
  if (inaccessible_by_default)
    fprintf_filtered(file, _("Unknown memory addresses will be treated as inaccessible.\n"));
  else
    fprintf_filtered(file, _("Unknown memory addresses will be treated as RAM.\n"));
}

static cmd_list_element *mem_set_cmdlist;
static cmd_list_element *mem_show_cmdlist;

static void dummy_cmd(char *, int) {}

void _initialize_mem(void) {
  add_com("mem", class_vars, mem_command,
          _("Define attributes for memory region or reset memory region handling to\n"
            "target-based.\n"
            "Usage: mem auto\n"
            "       mem <lo addr> <hi addr> [<mode> <width> <cache>],\n"
            "where <mode>  may be rw (read/write), ro (read-only) or wo (write-only),\n"
            "      <width> may be 8, 16, 32, or 64, and\n"
            "      <cache> may be cache or nocache"));
  add_cmd("mem", class_vars, mem_enable_command,
          _("Enable memory region.\n"
            "Arguments are the code numbers of the memory regions to enable.\n"
            "Usage: enable mem <code number>\n"
            "Do \"info mem\" to see current list of code numbers."),
          &enablelist);
  add_cmd("mem", class_vars, mem_disable_command,
          _("Disable memory region.\n"
            "Arguments are the code numbers of the memory regions to disable.\n"
            "Usage: disable mem <code number>\n"
            "Do \"info mem\" to see current list of code numbers."),
          &disablelist);
  add_cmd("mem", class_vars, mem_delete_command,
          _("Delete memory region.\n"
            "Arguments are the code numbers of the memory regions to delete.\n"
            "Usage: delete mem <code number>\n"
            "Do \"info mem\" to see current list of code numbers."),
          &deletelist);
  add_info("mem", mem_info_command, _("Memory region attributes"));

  add_prefix_cmd("mem", class_vars, dummy_cmd, _("Memory regions settings"), &mem_set_cmdlist,
                 "set mem ", 0, &setlist);
  add_prefix_cmd("mem", class_vars, dummy_cmd, _("Memory regions settings"), &mem_show_cmdlist,
                 "show mem  ", 0, &showlist);
  add_setshow_boolean_cmd("inaccessible-by-default", no_class, &inaccessible_by_default,
                          _("Set handling of unknown memory regions."),
                          _("Show handling of unknown memory regions."),
                          _("If on, and some memory map is defined, debugger will emit errors on\n"
                            "accesses to memory not defined in the memory map. If off, accesses to all\n"
                            "memory addresses will be allowed."),
                          nullptr, show_inaccessible_by_default, &mem_set_cmdlist,
                          &mem_show_cmdlist);
}
