// The per-architecture frame-base sniffer lists and the default frame base,
// which answers the frame's stack address for base, locals and arguments.
#include "kvt/frame/frame-base.h"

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
#include "libmerrow/objalloc.h"

// Chooses, per architecture, the method that locates a frame's base, locals and arguments. Each
// architecture has a table of sniffers, asked in the order they were appended, and a default used
// when all of them decline. The stock default answers the stack address of the frame's identity
// for all three questions.
CORE_ADDR default_frame_base_address(frame_record *this_frame, void **) {
  return get_frame_base(this_frame);
}

CORE_ADDR default_frame_locals_address(frame_record *this_frame, void **) {
  return get_frame_base(this_frame);
}

CORE_ADDR default_frame_args_address(frame_record *this_frame, void **) {
  return get_frame_base(this_frame);
}

// The null unwind matches no installed unwinder, so frame_base_of passes the separate base cache
// instead of the unwinder's prologue cache.
const frame_base default_frame_base = {nullptr, default_frame_base_address,
                                       default_frame_locals_address,
                                       default_frame_args_address};

static struct kvtarch_data *frame_base_data;

struct frame_base_table_entry {
  frame_base_sniffer_ftype *sniffer;
  frame_base_table_entry *next;
};

struct frame_base_table {
  frame_base_table_entry *head;
  // The link the next append fills: &head while the list is empty, then the last entry's next.
  frame_base_table_entry **tail;
  const frame_base *default_base;
};

// The memory is not zeroed, so each member has to be set here.
static void *frame_base_init(objalloc *obstack) {
  frame_base_table *table = static_cast<frame_base_table *>(objalloc_alloc(obstack, sizeof(frame_base_table)));
  if (table == nullptr)
    nomem(sizeof(frame_base_table));
  table->head = nullptr;
  table->tail = &table->head;
  table->default_base = &default_frame_base;
  return table;
}

static frame_base_table *table_of(kvtarch *arch) {
  return static_cast<frame_base_table *>(kvtarch_data(arch, frame_base_data));
}

void frame_base_append_sniffer(kvtarch *arch, frame_base_sniffer_ftype *sniffer) {
  frame_base_table *table = table_of(arch);
  frame_base_table_entry *entry = static_cast<frame_base_table_entry *>(
      kvtarch_obstack_zalloc(arch, sizeof(frame_base_table_entry)));
  // The entry comes zeroed, so its null next already ends the list.
  entry->sniffer = sniffer;
  *table->tail = entry;
  table->tail = &entry->next;
}

void frame_base_set_default(kvtarch *arch, const frame_base *default_base) {
  table_of(arch)->default_base = default_base;
}

// The first sniffer to return a method wins, so a specific one must be appended before a more
// general one.
const frame_base *frame_base_find_by_frame(frame_record *this_frame) {
  frame_base_table *table = table_of(get_frame_arch(this_frame));
  for (frame_base_table_entry *entry = table->head; entry != nullptr; entry = entry->next) {
    const frame_base *desc = entry->sniffer(this_frame);
    if (desc != nullptr)
      return desc;
  }
  return table->default_base;
}

void _initialize_frame_base(void) {
  frame_base_data = kvtarch_data_register_pre_init(frame_base_init);
}
