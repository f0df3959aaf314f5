// The auxiliary vector: see auxv.h.
#include "kvt/auxv/auxv.h"

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/lang/valprint.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/inferior.h"
#include "kvt/ui-file.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"

namespace {

// Fetches the auxiliary vector as raw bytes and splits it into tag and value pairs.
// info_auxv_command has fprint_target_auxv read the whole vector through the target stack, pull
// pairs off with target_auxv_parse and print each in its tag's format, while target_auxv_search
// walks the same way for one tag. memory_xfer_auxv can supply the bytes for an attached process by
// following the dynamic linker's pointer. Word size and byte order come from the current target
// architecture.
enum auxv_format { dec, hex, str };

struct auxv_tag {
  unsigned tag;
  const char *name;
  enum auxv_format format;
  const char *description;
};

const auxv_tag auxv_tags[] = {
#define AUXV_TAG(num, name, format, description) {num, #name, format, description},
#include "kvt/auxv/auxv-tags.def"
#undef AUXV_TAG
};

const auxv_tag *find_tag(CORE_ADDR type) {
  for (const auxv_tag &t : auxv_tags)
    if (t.tag == type)
      return &t;
  return nullptr;
}

int pointer_size(void) { return kvtarch_ptr_bit(target_kvtarch) / TARGET_CHAR_BIT; }

// The default parse: two target words, tag first.
int default_auxv_parse(kvt_byte **readptr, kvt_byte *endptr, CORE_ADDR *typep, CORE_ADDR *valp) {
  // A pair is 8 bytes with 4-byte pointers and 16 with 8-byte ones. *READPTR moves once a whole
  // pair was read, so a tail of 12 bytes under 8-byte pointers gives -1 and leaves it in place.
  const int sizeof_auxv_field = pointer_size();
  const int byte_order = kvtarch_byte_order(target_kvtarch);
  kvt_byte *ptr = *readptr;
  if (endptr == ptr)
    return 0;
  if (endptr - ptr < sizeof_auxv_field * 2)
    return -1;
  *typep = extract_unsigned_integer(ptr, sizeof_auxv_field, byte_order);
  ptr += sizeof_auxv_field;
  *valp = extract_unsigned_integer(ptr, sizeof_auxv_field, byte_order);
  ptr += sizeof_auxv_field;
  *readptr = ptr;
  return 1;
}

// The vector through the dynamic linker's pointer to it, _dl_auxv.
LONGEST ld_so_xfer_auxv(kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                        LONGEST len) {
  minimal_symbol *msym = lookup_minimal_symbol("_dl_auxv", nullptr, nullptr);
  if (msym == nullptr)
    return -1;
  const int ptr_size = pointer_size();
  // The symbol must be exactly one pointer wide. ptr_buf relies on pointers of at most 8 bytes.
  if (static_cast<int>(MSYMBOL_SIZE(msym)) != ptr_size)
    return -1;
  kvt_byte ptr_buf[8];
  if (target_read_memory(SYMBOL_VALUE_ADDRESS(msym), ptr_buf, ptr_size) != 0)
    return -1;
  CORE_ADDR data_address =
      extract_unsigned_integer(ptr_buf, ptr_size, kvtarch_byte_order(target_kvtarch));
  // Tested before OFFSET is added, which would hide a null pointer.
  if (data_address == 0)
    return -1;
  data_address += offset;

  // A write gives LEN or -1 and does not look for the vector's end.
  if (writebuf != nullptr) {
    if (target_write_memory(data_address, writebuf, static_cast<int>(len)) == 0)
      return len;
    return -1;
  }

  const int auxv_pair_size = 2 * ptr_size;
  const int block = 1024;
  static_assert(block % 8 == 0, "block % auxv_pair_size == 0");
  // A reader asks again at the offset where its last transfer ended. Without this test, a request
  // just past the terminating pair would return whatever memory follows. With 8-byte pointers,
  // offset 32 looks at the tag at 16.
  if (offset >= static_cast<ULONGEST>(auxv_pair_size)) {
    // The tag of the pair before: 0 means the vector has ended.
    if (target_read_memory(data_address - auxv_pair_size, ptr_buf, ptr_size) != 0)
      return -1;
    if (extract_unsigned_integer(ptr_buf, ptr_size, kvtarch_byte_order(target_kvtarch)) == 0)
      return 0;
  }

  LONGEST retval = 0;
  while (len > 0) {
    LONGEST n = std::min<LONGEST>(len, block);
    // Whole pairs only: with 16-byte pairs a LEN of 100 reads 96, and the 4 left over end the
    // loop.
    n -= n % auxv_pair_size;
    if (n < auxv_pair_size)
      break;
    if (target_read_memory(data_address, readbuf, static_cast<int>(n)) != 0) {
      if (n == auxv_pair_size)
        break;
      n = auxv_pair_size;
      continue;
    }
    // The pair with tag 0 is counted too, so the caller gets the terminator; what was read beyond
    // it is not counted.
    for (LONGEST i = 0; i < n; i += auxv_pair_size) {
      retval += auxv_pair_size;
      if (extract_unsigned_integer(readbuf + i, ptr_size, kvtarch_byte_order(target_kvtarch)) ==
          0)
        return retval;
    }
    data_address += n;
    readbuf += n;
    len -= n;
  }
  return retval;
}

void info_auxv_command(char *, int) {
  if (!target_has_stack)
    error(_("The program has no auxiliary information now."));
  int ents = fprint_target_auxv(kvt_stdout, &current_target);
  if (ents < 0)
    error(_("No auxiliary vector found, or failed reading it."));
  if (ents == 0)
    error(_("Auxiliary vector is empty."));
}

} // namespace

int target_auxv_parse(target_ops *ops, kvt_byte **readptr, kvt_byte *endptr, CORE_ADDR *typep,
                      CORE_ADDR *valp) {
  // The topmost layer with a parser of its own decides the layout; the two-word form serves when
  // none has one.
  for (target_ops *t = ops; t != nullptr; t = t->beneath)
    if (t->to_auxv_parse != nullptr)
      return t->to_auxv_parse(t, readptr, endptr, typep, valp);
  return default_auxv_parse(readptr, endptr, typep, valp);
}

int target_auxv_search(target_ops *ops, CORE_ADDR match, CORE_ADDR *valp) {
  kvt_byte *data = nullptr;
  LONGEST n = target_read_alloc(ops, TARGET_OBJECT_AUXV, nullptr, &data);
  if (n <= 0)
    return static_cast<int>(n);
  kvt_byte *ptr = data;
  CORE_ADDR type, val;
  // Runs to the end of the data or a short pair, not to tag 0, so MATCH may be 0. DATA is freed on
  // both ways out.
  for (;;) {
    int r = target_auxv_parse(ops, &ptr, data + n, &type, &val);
    if (r <= 0) {
      xfree(data);
      return r;
    }
    if (type == match) {
      xfree(data);
      *valp = val;
      return 1;
    }
  }
}

int fprint_target_auxv(ui_file *file, target_ops *ops) {
  kvt_byte *data = nullptr;
  LONGEST len = target_read_alloc(ops, TARGET_OBJECT_AUXV, nullptr, &data);
  if (len <= 0)
    return static_cast<int>(len);
  // Printing may leave by an error, and the cleanup frees the buffer then too.
  cleanup *c = make_cleanup(xfree, data);
  kvt_byte *ptr = data;
  CORE_ADDR type, val;
  int ents = 0;
  while (target_auxv_parse(ops, &ptr, data + len, &type, &val) > 0) {
    const auxv_tag *t = find_tag(type);
    const char *name = t != nullptr ? t->name : "???";
    const char *description = t != nullptr ? t->description : "";
    enum auxv_format flavour = t != nullptr ? t->format : hex;
    fprintf_filtered(file, "%-4s %-20s %-30s ", plongest(static_cast<LONGEST>(type)), name,
                     description);
    switch (flavour) {
    case dec:
      fprintf_filtered(file, "%s\n", pulongest(val));
      break;
    case hex:
      fprintf_filtered(file, "%s\n", paddress(kvtarch_addr_bit(target_kvtarch), val));
      break;
    case str: {
      value_print_options opts;
      get_user_print_options(&opts);
      if (opts.addressprint)
        fprintf_filtered(file, "%s", paddress(kvtarch_addr_bit(target_kvtarch), val));
      val_print_string(builtin_type(target_kvtarch)->builtin_char, nullptr, val, -1, file, &opts);
      fprintf_filtered(file, "\n");
      break;
    }
    }
    // Counted before the test, so the terminator is part of the result: three pairs and a
    // terminator give 4.
    ++ents;
    if (type == 0)
      break;
  }
  do_cleanups(c);
  return ents;
}

LONGEST memory_xfer_auxv(target_ops *, enum target_object object, const char *,
                         kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                         LONGEST len) {
  if (object != TARGET_OBJECT_AUXV)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "object == TARGET_OBJECT_AUXV");
  if (readbuf == nullptr && writebuf == nullptr)
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "readbuf || writebuf");
  // A result of 0, the end of the vector, is passed on; -1 falls through to the failure below.
  if (current_inferior()->attached) {
    LONGEST r = ld_so_xfer_auxv(readbuf, writebuf, offset, len);
    if (r != -1)
      return r;
  }
  // The process's own file under /proc serves only a process running on
  // this host; the processes of this system's targets (the simulator, a
  // stub) are not, and their pids name unrelated host processes.
  return -1;
}

void _initialize_auxv(void) {
  add_info("auxv", info_auxv_command,
           _("Display the inferior's auxiliary vector.\n"
             "This is information provided by the operating system at program startup."));
}
