// The target data cache.  Lines are found through a splay tree, replaced
// first in first out, and recycled through a free list.
#define KVT_MODULE "kvt/dcache"

#include "kvt/target/dcache.h"

#include <cctype>

#include "kvt/cli/cli-cmds.h"
#include "kvt/target/memattr.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "libmerrow/splay-tree.h"

namespace {
struct dcache_block {
  dcache_block *prev;
  dcache_block *next;
  CORE_ADDR addr;
  int refs;
  kvt_byte data[LINE_SIZE];
};
} // namespace

struct dcache_struct {
  splay_tree tree;
  // Lines in use, oldest first (a circular list); recycled lines.
  dcache_block *oldest;
  dcache_block *freelist;
  int size;
  ptid_t ptid;
  // The line found last: runs of small reads stay on one line.
  dcache_block *last;
};

DCACHE *target_dcache;
int stack_cache_enabled_p = 1;
static int stack_cache_enabled_p_1 = 1;
static int dcache_enabled_p;
static DCACHE *last_cache;

static CORE_ADDR line_of(CORE_ADDR addr) { return addr & ~static_cast<CORE_ADDR>(LINE_SIZE - 1); }

// The part of a transfer of LEN bytes at MEMADDR that starts DONE bytes in
// and stays within one line: the line, the offset in it and the length.
struct line_span {
  CORE_ADDR line;
  int off;
  int n;
};

static line_span span_at(CORE_ADDR memaddr, int done, int len) {
  CORE_ADDR addr = memaddr + static_cast<CORE_ADDR>(done);
  CORE_ADDR line = line_of(addr);
  int off = static_cast<int>(addr - line);
  return {line, off, LINE_SIZE - off < len - done ? LINE_SIZE - off : len - done};
}

static void append_block(dcache_block **blist, dcache_block *block) {
  if (*blist != nullptr) {
    block->next = *blist;
    block->prev = (*blist)->prev;
    block->prev->next = block;
    (*blist)->prev = block;
  } else {
    block->next = block;
    block->prev = block;
    *blist = block;
  }
}

static void remove_block(dcache_block **blist, dcache_block *block) {
  if (block->next == block) {
    *blist = nullptr;
  } else {
    block->next->prev = block->prev;
    block->prev->next = block->next;
    if (*blist == block)
      *blist = block->next;
  }
  block->next = block->prev = nullptr;
}

static int dcache_splay_tree_compare(splay_tree_key a, splay_tree_key b) {
  if (a > b)
    return 1;
  if (a == b)
    return 0;
  return -1;
}

DCACHE *dcache_init(void) {
  DCACHE *dcache = new dcache_struct{};
  dcache->tree = splay_tree_new(dcache_splay_tree_compare, nullptr, nullptr);
  dcache->ptid = null_ptid;
  last_cache = dcache;
  return dcache;
}

static void free_block_list(dcache_block **blist) {
  while (*blist != nullptr) {
    dcache_block *b = *blist;
    remove_block(blist, b);
    delete b;
  }
}

void dcache_free(DCACHE *dcache) {
  if (last_cache == dcache)
    last_cache = nullptr;
  splay_tree_delete(dcache->tree);
  free_block_list(&dcache->oldest);
  free_block_list(&dcache->freelist);
  delete dcache;
}

void dcache_invalidate(DCACHE *dcache) {
  while (dcache->oldest != nullptr) {
    dcache_block *b = dcache->oldest;
    remove_block(&dcache->oldest, b);
    splay_tree_remove(dcache->tree, static_cast<splay_tree_key>(b->addr));
    append_block(&dcache->freelist, b);
  }
  dcache->size = 0;
  dcache->ptid = null_ptid;
  dcache->last = nullptr;
}

static unsigned long invalidations;

unsigned long target_dcache_invalidations(void) { return invalidations; }

void target_dcache_invalidate(void) {
  invalidations++;
  if (target_dcache != nullptr)
    dcache_invalidate(target_dcache);
}

static dcache_block *dcache_lookup(DCACHE *dcache, CORE_ADDR line) {
  if (dcache->last != nullptr && dcache->last->addr == line)
    return dcache->last;
  splay_tree_node node = splay_tree_lookup(dcache->tree, static_cast<splay_tree_key>(line));
  if (node == nullptr)
    return nullptr;
  dcache->last = reinterpret_cast<dcache_block *>(node->value);
  return dcache->last;
}

// Takes a line out of use (a failed fill must not stay cached).
static void dcache_discard(DCACHE *dcache, dcache_block *b) {
  if (dcache->last == b)
    dcache->last = nullptr;
  splay_tree_remove(dcache->tree, static_cast<splay_tree_key>(b->addr));
  remove_block(&dcache->oldest, b);
  append_block(&dcache->freelist, b);
  dcache->size--;
}

static dcache_block *dcache_alloc(DCACHE *dcache, CORE_ADDR line) {
  dcache_block *b;
  if (dcache->size >= DCACHE_SIZE) {
    b = dcache->oldest;
    if (dcache->last == b)
      dcache->last = nullptr;
    remove_block(&dcache->oldest, b);
    splay_tree_remove(dcache->tree, static_cast<splay_tree_key>(b->addr));
  } else {
    b = dcache->freelist;
    if (b != nullptr)
      remove_block(&dcache->freelist, b);
    else
      b = new dcache_block{};
    dcache->size++;
  }
  b->addr = line;
  b->refs = 0;
  append_block(&dcache->oldest, b);
  splay_tree_insert(dcache->tree, static_cast<splay_tree_key>(line),
                    reinterpret_cast<splay_tree_value>(b));
  return b;
}

// Fills a line from the top layer without the memory policy.  Parts in
// write-only and no-access regions may be device registers: they are not
// read and keep what the line held.
static bool dcache_read_line(dcache_block *b) {
  CORE_ADDR addr = b->addr;
  int done = 0;
  while (done < LINE_SIZE) {
    mem_region *region = lookup_mem_region(addr);
    int reg_len = LINE_SIZE - done;
    if (region->hi != 0 && region->hi - addr < static_cast<CORE_ADDR>(reg_len))
      reg_len = static_cast<int>(region->hi - addr);
    if (region->attrib.mode != MEM_WO && region->attrib.mode != MEM_NONE) {
      LONGEST got = target_read(&current_target, TARGET_OBJECT_RAW_MEMORY, nullptr,
                                b->data + done, addr, reg_len);
      if (got < reg_len)
        return false;
    }
    done += reg_len;
    addr += reg_len;
  }
  return true;
}

int dcache_xfer_memory(target_ops *ops, DCACHE *dcache, CORE_ADDR memaddr, unsigned char *myaddr,
                       int len, int should_write) {
  if (!ptid_equal(inferior_ptid, dcache->ptid)) {
    dcache_invalidate(dcache);
    dcache->ptid = inferior_ptid;
  }
  if (should_write) {
    LONGEST res = target_write(ops, TARGET_OBJECT_RAW_MEMORY, nullptr, myaddr, memaddr, len);
    if (res <= 0)
      return static_cast<int>(res);
    len = static_cast<int>(res);
    dcache_update(dcache, memaddr, myaddr, len);
    return len;
  }

  int done = 0;
  while (done < len) {
    line_span s = span_at(memaddr, done, len);
    int n = s.n;
    dcache_block *b = dcache_lookup(dcache, s.line);
    if (b != nullptr) {
      b->refs += n;
    } else {
      b = dcache_alloc(dcache, s.line);
      if (!dcache_read_line(b)) {
        // The line cannot be filled, but the bytes asked for may still
        // read on their own.
        dcache_discard(dcache, b);
        LONGEST got = target_read(&current_target, TARGET_OBJECT_RAW_MEMORY, nullptr,
                                  myaddr + done, memaddr + done, n);
        if (got > 0)
          done += static_cast<int>(got);
        if (got < n)
          return done;
        continue;
      }
      // The first byte was the miss; the rest of the chunk are hits.
      b->refs += n - 1;
    }
    memcpy(myaddr + done, b->data + s.off, static_cast<size_t>(n));
    done += n;
  }
  return len;
}

void dcache_update(DCACHE *dcache, CORE_ADDR memaddr, const unsigned char *myaddr, int len) {
  for (int done = 0; done < len;) {
    line_span s = span_at(memaddr, done, len);
    dcache_block *b = dcache_lookup(dcache, s.line);
    if (b != nullptr) {
      b->refs += s.n;
      memcpy(b->data + s.off, myaddr + done, static_cast<size_t>(s.n));
    }
    done += s.n;
  }
}

int dcache_line_count(DCACHE *dcache) { return dcache->size; }

namespace {
struct line_walk {
  int index;
  int wanted;
  dcache_block *found;
  int refcount;
};
} // namespace

static int dcache_print_line_cb(splay_tree_node node, void *data) {
  auto *w = static_cast<line_walk *>(data);
  auto *b = reinterpret_cast<dcache_block *>(node->value);
  if (w->wanted < 0) {
    printf_filtered(_("Line %d: address %s [%d hits]\n"), w->index,
                    paddress(target_addr_bit(), b->addr), b->refs);
    w->refcount += b->refs;
  } else if (w->index == w->wanted) {
    w->found = b;
    return 1;
  }
  w->index++;
  return 0;
}

static void dcache_print_line(int index) {
  if (last_cache == nullptr) {
    printf_filtered(_("No data cache available.\n"));
    return;
  }
  line_walk w = {0, index, nullptr, 0};
  splay_tree_foreach(last_cache->tree, dcache_print_line_cb, &w);
  if (w.found == nullptr) {
    printf_filtered(_("No such cache line exists.\n"));
    return;
  }
  dcache_block *b = w.found;
  printf_filtered(_("Line %d: address %s [%d hits]\n"), index, paddress(target_addr_bit(), b->addr),
                  b->refs);
  for (int j = 0; j < LINE_SIZE; j++) {
    printf_filtered("%02x ", b->data[j]);
    if ((j % 16 == 15) && j != LINE_SIZE - 1)
      printf_filtered("\n");
  }
  printf_filtered("\n");
}

static void dcache_info(char *exp, int) {
  if (exp != nullptr) {
    char *linestart;
    long i = strtol(exp, &linestart, 10);
    if (linestart == exp || i < 0) {
      printf_filtered(_("Usage: info dcache [linenumber]\n"));
      return;
    }
    dcache_print_line(static_cast<int>(i));
    return;
  }
  printf_filtered(_("Dcache line width %d, maximum size %d\n"), LINE_SIZE, DCACHE_SIZE);
  if (last_cache == nullptr || ptid_equal(last_cache->ptid, null_ptid)) {
    printf_filtered(_("No data cache available.\n"));
    return;
  }
  printf_filtered(_("Contains data for %s\n"), target_pid_to_str(last_cache->ptid));
  line_walk w = {0, -1, nullptr, 0};
  splay_tree_foreach(last_cache->tree, dcache_print_line_cb, &w);
  printf_filtered(_("Cache state: %d active lines, %d hits\n"), w.index, w.refcount);
}

static void set_stack_cache_enabled_p(char *, int, cmd_list_element *) {
  if (stack_cache_enabled_p != stack_cache_enabled_p_1)
    target_dcache_invalidate();
  stack_cache_enabled_p = stack_cache_enabled_p_1;
}

static void show_stack_cache_enabled_p(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Cache use for stack accesses is %s.\n"), value);
}

static void show_dcache_enabled_p(ui_file *file, int, cmd_list_element *, const char *value) {
  fprintf_filtered(file, _("Deprecated remotecache flag is %s.\n"), value);
}

void _initialize_dcache(void) {
  add_setshow_boolean_cmd("remotecache", class_support, &dcache_enabled_p,
                          _("Set cache use for remote targets."),
                          _("Show cache use for remote targets."),
                          _("This used to enable the data cache for remote targets.  The cache\n"
                            "functionality is now controlled by the memory region system and the\n"
                            "\"stack-cache\" flag; \"remotecache\" now does nothing and\n"
                            "exists only for compatibility reasons."),
                          nullptr, show_dcache_enabled_p, &setlist, &showlist);
  add_info("dcache", dcache_info,
           _("Print information on the dcache performance.\n"
             "With no arguments, this command prints the cache configuration and a\n"
             "summary of each line in the cache.  Use \"info dcache <lineno> to dump\"\n"
             "the contents of a given line."));
  add_setshow_boolean_cmd("stack-cache", class_support, &stack_cache_enabled_p_1,
                          _("Set cache use for stack access."),
                          _("Show cache use for stack access."),
                          _("When on, use the data cache for all stack access, regardless of any\n"
                            "configured memory regions.  This improves remote performance significantly.\n"
                            "By default, caching for stack access is on."),
                          set_stack_cache_enabled_p, show_stack_cache_enabled_p, &setlist,
                          &showlist);
}
