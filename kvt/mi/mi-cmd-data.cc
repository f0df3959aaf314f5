// The data commands of the machine interface: expressions, registers,
// memory and disassembly.
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/arm/disasm.h"
#include "kvt/exceptions.h"
#include "kvt/frame/blockframe.h"
#include "kvt/frame/frame.h"
#include "kvt/infrun/infrun.h"
#include "kvt/lang/expression.h"
#include "kvt/lang/language.h"
#include "kvt/lang/valprint.h"
#include "kvt/mi/mi-cmds.h"
#include "kvt/mi/mi-parse.h"
#include "kvt/mi/mi-getopt.h"
#include "kvt/mi/mi-main.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"

namespace {

int register_count(kvtarch *arch) { return kvtarch_num_regs(arch) + kvtarch_num_pseudo_regs(arch); }

bool named_register(kvtarch *arch, int regnum) {
  const char *name = kvtarch_register_name(arch, regnum);
  return name != nullptr && *name != '\0';
}

// A register number given by the front end: in range and named.
int register_argument(kvtarch *arch, const char *text) {
  int regnum = mi_atoi(text);
  if (regnum < 0 || regnum >= register_count(arch) || !named_register(arch, regnum))
    error(_("bad register number"));
  return regnum;
}

void write_register_value(frame_record *frame, int regnum, int format) {
  kvtarch *arch = get_frame_arch(frame);
  value *val = get_frame_register_value(frame, regnum);
  if (value_optimized_out(val))
    error(_("Optimized out"));
  ui_out_stream *ostb = ui_out_stream_new(uiout);
  cleanup *old = make_cleanup_ui_out_stream_delete(ostb);
  ui_file *stb = ostb->stream;
  if (format == 'r') {
    const unsigned char *bytes = value_contents(val);
    int size = register_size(arch, regnum);
    std::string text = "0x";
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < size; i++) {
      int idx = kvtarch_byte_order(arch) == OXL_ENDIAN_BIG ? i : size - 1 - i;
      text += digits[bytes[idx] >> 4];
      text += digits[bytes[idx] & 15];
    }
    fputs_unfiltered(text.c_str(), stb);
  } else {
    value_print_options opts;
    get_formatted_print_options(&opts, format == 'N' ? 0 : static_cast<char>(format));
    opts.deref_ref = 1;
    common_val_print(val, stb, 0, &opts, current_language);
  }
  ui_out_field_stream(uiout, "value", ostb);
  do_cleanups(old);
}

// The registers -data-list-changed-registers compares with.
regcache *this_regs;

bool register_changed_p(int regnum, regcache *prev, regcache *now) {
  kvtarch *arch = get_regcache_arch(now);
  if (!regcache_valid_p(now, regnum))
    return false;
  if (prev == nullptr || get_regcache_arch(prev) != arch || !regcache_valid_p(prev, regnum))
    return true;
  int size = register_size(arch, regnum);
  std::vector<unsigned char> a(size), b(size);
  regcache_cooked_read(prev, regnum, a.data());
  regcache_cooked_read(now, regnum, b.data());
  return a != b;
}

// Reads a number that must be whole: "-data-read-memory" takes sizes as
// the C library does.
long number_argument(const char *text) { return atol(text); }

const char hex_digits[] = "0123456789abcdef";

constexpr unsigned long max_read = 256ul << 20;

// An address reached by counting forwards from one the front end gave:
// the end of a block, the next row or page.  Past the top of the address
// space it is written whole (0x100000000 for 32 bits): the address field,
// cut to the address width, would show it as a low address whose bytes
// were never read.
void forward_address_field(const char *name, int addr_bit, CORE_ADDR addr) {
  if (addr_bit > 0 && addr_bit < 64 && addr >= CORE_ADDR{1} << addr_bit)
    ui_out_field_string(uiout, name, hex_string_custom(static_cast<LONGEST>(addr), 8));
  else
    ui_out_field_core_addr(uiout, name, addr_bit, addr);
}

} // namespace

void mi_cmd_data_evaluate_expression(const char *, char **argv, int argc) {
  if (argc != 1)
    error(_("mi_cmd_data_evaluate_expression: Usage: -data-evaluate-expression expression"));
  expression *expr = parse_expression(argv[0]);
  cleanup *old = make_cleanup(free_current_contents, &expr);
  value *val = evaluate_expression(expr);
  ui_out_stream *ostb = ui_out_stream_new(uiout);
  make_cleanup_ui_out_stream_delete(ostb);
  ui_file *stb = ostb->stream;
  value_print_options opts;
  get_user_print_options(&opts);
  opts.deref_ref = 0;
  common_val_print(val, stb, 0, &opts, current_language);
  ui_out_field_stream(uiout, "value", ostb);
  do_cleanups(old);
}

void mi_cmd_data_list_register_names(const char *, char **argv, int argc) {
  kvtarch *arch = get_current_arch();
  int numregs = register_count(arch);
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "register-names");
  if (argc == 0) {
    for (int regnum = 0; regnum < numregs; regnum++) {
      const char *name = kvtarch_register_name(arch, regnum);
      ui_out_field_string(uiout, nullptr, name != nullptr ? name : "");
    }
  }
  for (int i = 0; i < argc; i++) {
    int regnum = mi_atoi(argv[i]);
    if (regnum < 0 || regnum >= numregs)
      error(_("bad register number"));
    const char *name = kvtarch_register_name(arch, regnum);
    ui_out_field_string(uiout, nullptr, name != nullptr ? name : "");
  }
  do_cleanups(list);
}

void mi_cmd_data_list_register_values(const char *, char **argv, int argc) {
  if (argc == 0)
    error(_("mi_cmd_data_list_register_values: Usage: -data-list-register-values <format> "
            "[<regnum1>...<regnumN>]"));
  int format = argv[0][0];
  frame_record *frame = get_selected_frame(nullptr);
  kvtarch *arch = get_frame_arch(frame);
  int numregs = register_count(arch);
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "register-values");
  auto one = [&](int regnum) {
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_int(uiout, "number", regnum);
    write_register_value(frame, regnum, format);
    do_cleanups(tuple);
  };
  if (argc == 1) {
    for (int regnum = 0; regnum < numregs; regnum++)
      if (named_register(arch, regnum))
        one(regnum);
  }
  for (int i = 1; i < argc; i++)
    one(register_argument(arch, argv[i]));
  do_cleanups(list);
}

void mi_cmd_data_write_register_values(const char *, char **argv, int argc) {
  if (argc == 0)
    error(_("mi_cmd_data_write_register_values: Usage: -data-write-register-values <format> "
            "[<regnum1> <value1>...<regnumN> <valueN>]"));
  if (!target_has_registers)
    error(_("mi_cmd_data_write_register_values: No registers."));
  regcache *regs = get_current_regcache();
  kvtarch *arch = get_regcache_arch(regs);
  if (argc == 1)
    error(_("mi_cmd_data_write_register_values: No regs and values specified."));
  if ((argc - 1) % 2)
    error(_("mi_cmd_data_write_register_values: Regs and vals are not in pairs."));
  for (int i = 1; i < argc; i += 2) {
    int regnum = register_argument(arch, argv[i]);
    LONGEST value = static_cast<LONGEST>(parse_and_eval_address(argv[i + 1]));
    regcache_cooked_write_signed(regs, regnum, value);
  }
}

void mi_cmd_data_list_changed_registers(const char *, char **argv, int argc) {
  // The new copy is taken before the saved one is given up: when there is
  // no frame to copy, the saved copy stays saved, not freed under it.
  regcache *now = frame_save_as_regcache(get_selected_frame(nullptr));
  regcache *prev = this_regs;
  this_regs = now;
  cleanup *old = make_cleanup_regcache_xfree(prev);
  kvtarch *arch = get_regcache_arch(this_regs);
  int numregs = register_count(arch);
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "changed-registers");
  if (argc == 0) {
    for (int regnum = 0; regnum < numregs; regnum++)
      if (named_register(arch, regnum) && register_changed_p(regnum, prev, this_regs))
        ui_out_field_int(uiout, nullptr, regnum);
  }
  for (int i = 0; i < argc; i++) {
    int regnum = register_argument(arch, argv[i]);
    if (register_changed_p(regnum, prev, this_regs))
      ui_out_field_int(uiout, nullptr, regnum);
  }
  do_cleanups(list);
  do_cleanups(old);
}

void mi_cmd_data_read_memory(const char *, char **argv, int argc) {
  static const mi_opt opts[] = {{"o", 0, 1}, {nullptr, 0, 0}};
  long offset = 0;
  int optind = 0;
  char *optarg;
  while (mi_getopt("mi_cmd_data_read_memory", argc, argv, opts, &optind, &optarg) >= 0)
    offset = atol(optarg);
  argv += optind;
  argc -= optind;
  if (argc < 5 || argc > 6)
    error(_("mi_cmd_data_read_memory: Usage: ADDR WORD-FORMAT WORD-SIZE NR-ROWS NR-COLS [ASCHAR]."));

  kvtarch *arch = get_current_arch();
  CORE_ADDR addr = parse_and_eval_address(argv[0]) + offset;
  char word_format = argv[1][0];
  long word_size = number_argument(argv[2]);
  type *word_type;
  char word_asize;
  switch (word_size) {
  case 2:
    word_type = builtin_type(arch)->builtin_int16;
    word_asize = 'h';
    break;
  case 4:
    word_type = builtin_type(arch)->builtin_int32;
    word_asize = 'w';
    break;
  case 8:
    word_type = builtin_type(arch)->builtin_int64;
    word_asize = 'g';
    break;
  default:
    word_type = builtin_type(arch)->builtin_int8;
    word_asize = 'b';
    break;
  }
  long nr_rows = number_argument(argv[3]);
  if (nr_rows <= 0)
    error(_("mi_cmd_data_read_memory: invalid number of rows."));
  long nr_cols = number_argument(argv[4]);
  if (nr_cols <= 0)
    error(_("mi_cmd_data_read_memory: invalid number of columns."));
  char aschar = argc == 6 ? argv[5][0] : 0;

  // The product is checked before anything is allocated or read: a huge
  // one is refused, not taken as a request for all memory (no front end
  // shows a quarter of a gigabyte as words).
  unsigned __int128 total = static_cast<unsigned __int128>(word_size < 0 ? 0 : word_size) *
                            static_cast<unsigned long>(nr_rows) * static_cast<unsigned long>(nr_cols);
  if (word_size <= 0 || total > max_read)
    error(_("Unable to read memory."));
  LONGEST total_bytes = static_cast<LONGEST>(total);
  std::unique_ptr<kvt_byte[]> mbuf(new (std::nothrow) kvt_byte[total_bytes]());
  if (mbuf == nullptr)
    error(_("Unable to read memory."));
  // The layers themselves are asked: the flattened target above them has
  // no operations of its own to fall back on.
  LONGEST nr_bytes = current_target.beneath == nullptr
                         ? 0
                         : target_read(current_target.beneath, TARGET_OBJECT_MEMORY, nullptr,
                                       mbuf.get(), addr, total_bytes);
  if (nr_bytes <= 0)
    error(_("Unable to read memory."));

  int addr_bit = kvtarch_addr_bit(arch);
  ui_out_field_core_addr(uiout, "addr", addr_bit, addr);
  ui_out_field_int(uiout, "nr-bytes", static_cast<int>(nr_bytes));
  ui_out_field_int(uiout, "total-bytes", static_cast<int>(total_bytes));
  CORE_ADDR row_bytes = static_cast<CORE_ADDR>(word_size * nr_cols);
  forward_address_field("next-row", addr_bit, addr + row_bytes);
  ui_out_field_core_addr(uiout, "prev-row", addr_bit, addr - row_bytes);
  forward_address_field("next-page", addr_bit, addr + total_bytes);
  ui_out_field_core_addr(uiout, "prev-page", addr_bit, addr - total_bytes);

  ui_out_stream *ostream = ui_out_stream_new(uiout);
  cleanup *old = make_cleanup_ui_out_stream_delete(ostream);
  ui_file *stream = ostream->stream;
  value_print_options print_opts;
  get_formatted_print_options(&print_opts, word_format);
  cleanup *memory = make_cleanup_ui_out_list_begin_end(uiout, "memory");
  LONGEST row_byte = 0;
  for (long row = 0; row < nr_rows; row++, row_byte += row_bytes) {
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    forward_address_field("addr", addr_bit, addr + row_byte);
    cleanup *data = make_cleanup_ui_out_list_begin_end(uiout, "data");
    LONGEST col_byte = row_byte;
    for (long col = 0; col < nr_cols; col++, col_byte += word_size) {
      if (col_byte + word_size > nr_bytes)
        ui_out_field_string(uiout, nullptr, "N/A");
      else {
        ui_file_rewind(stream);
        print_scalar_formatted(mbuf.get() + col_byte, word_type, &print_opts, word_asize, stream);
        ui_out_field_stream(uiout, nullptr, ostream);
      }
    }
    do_cleanups(data);
    if (aschar) {
      ui_file_rewind(stream);
      for (LONGEST b = row_byte; b < row_byte + static_cast<LONGEST>(row_bytes); b++) {
        if (b >= nr_bytes)
          fputc_unfiltered('X', stream);
        else if (mbuf[b] < 32 || mbuf[b] > 126)
          fputc_unfiltered(aschar, stream);
        else
          fputc_unfiltered(mbuf[b], stream);
      }
      ui_out_field_stream(uiout, "ascii", ostream);
    }
    do_cleanups(tuple);
  }
  do_cleanups(memory);
  do_cleanups(old);
}

void mi_cmd_data_read_memory_bytes(const char *, char **argv, int argc) {
  static const mi_opt opts[] = {{"o", 0, 1}, {nullptr, 0, 0}};
  long offset = 0;
  int optind = 0;
  char *optarg;
  while (mi_getopt("mi_cmd_data_read_memory_bytes", argc, argv, opts, &optind, &optarg) >= 0)
    offset = atol(optarg);
  argv += optind;
  argc -= optind;
  if (argc != 2)
    error(_("Usage: [ -o OFFSET ] ADDR LENGTH."));
  kvtarch *arch = get_current_arch();
  CORE_ADDR addr = parse_and_eval_address(argv[0]);
  long long length = atoll(argv[1]);
  // A length no target could hold is refused before anything is read.
  if (length <= 0 || length > static_cast<long long>(max_read))
    error(_("Unable to read memory."));
  if (current_target.beneath == nullptr)
    error(_("Unable to read memory."));
  memory_read_result_vector result = read_memory_robust(current_target.beneath, addr + offset, length);
  struct free_blocks {
    memory_read_result_vector *v;
    ~free_blocks() { free_memory_read_result_vector(v); }
  } guard{&result};
  if (result.empty())
    error(_("Unable to read memory."));
  int addr_bit = kvtarch_addr_bit(arch);
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "memory");
  for (const memory_read_result &r : result) {
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_core_addr(uiout, "begin", addr_bit, r.begin);
    ui_out_field_core_addr(uiout, "offset", addr_bit, r.begin - addr - offset);
    forward_address_field("end", addr_bit, r.end);
    // As long as the front end asked for: a text the host cannot give is
    // an error.
    ULONGEST n = r.end - r.begin;
    std::unique_ptr<char, void (*)(void *)> data(static_cast<char *>(xmalloc_requested(n * 2 + 1)),
                                                 xfree);
    char *p = data.get();
    for (ULONGEST i = 0; i < n; i++) {
      *p++ = hex_digits[r.data[i] >> 4];
      *p++ = hex_digits[r.data[i] & 15];
    }
    *p = '\0';
    ui_out_field_string(uiout, "contents", data.get());
    do_cleanups(tuple);
  }
  do_cleanups(list);
}

void mi_cmd_data_write_memory(const char *, char **argv, int argc) {
  static const mi_opt opts[] = {{"o", 0, 1}, {nullptr, 0, 0}};
  long offset = 0;
  int optind = 0;
  char *optarg;
  while (mi_getopt("mi_cmd_data_write_memory", argc, argv, opts, &optind, &optarg) >= 0)
    offset = atol(optarg);
  argv += optind;
  argc -= optind;
  if (argc != 4)
    error(_("mi_cmd_data_write_memory: Usage: [-o COLUMN_OFFSET] ADDR FORMAT WORD-SIZE VALUE."));
  kvtarch *arch = get_current_arch();
  CORE_ADDR addr = parse_and_eval_address(argv[0]);
  long word_size = atol(argv[2]);
  // A store is at most a 64-bit integer.
  if (word_size <= 0 || word_size > 8)
    error(_("Invalid word size %ld."), word_size);
  LONGEST value = static_cast<LONGEST>(parse_and_eval_address(argv[3]));
  // Address arithmetic: any column offset the front end gives lands on
  // some address (one past the top of memory is refused by the write).
  addr += static_cast<CORE_ADDR>(offset) * static_cast<CORE_ADDR>(word_size);
  kvt_byte buffer[8];
  store_unsigned_integer(buffer, static_cast<int>(word_size), kvtarch_byte_order(arch),
                         static_cast<ULONGEST>(value));
  write_memory(addr, buffer, word_size);
}

void mi_cmd_data_write_memory_bytes(const char *, char **argv, int argc) {
  if (argc != 2)
    error(_("Usage: ADDR DATA."));
  CORE_ADDR addr = parse_and_eval_address(argv[0]);
  const char *cdata = argv[1];
  size_t len = strlen(cdata) / 2;
  std::vector<kvt_byte> data(len);
  for (size_t i = 0; i < len; i++) {
    char pair[3] = {cdata[2 * i], cdata[2 * i + 1], 0};
    char *end;
    unsigned long x = strtoul(pair, &end, 16);
    if (*end != '\0')
      error(_("Invalid argument"));
    data[i] = static_cast<kvt_byte>(x);
  }
  if (len > 0 && target_write_memory(addr, data.data(), static_cast<int>(len)) != 0)
    error(_("Could not write memory"));
}

void mi_cmd_disassemble(const char *, char **argv, int argc) {
  enum opt { FILE_OPT, LINE_OPT, NUM_OPT, START_OPT, END_OPT };
  static const mi_opt opts[] = {{"f", FILE_OPT, 1}, {"l", LINE_OPT, 1}, {"n", NUM_OPT, 1},
                                {"s", START_OPT, 1}, {"e", END_OPT, 1}, {nullptr, 0, 0}};
  char *file_string = nullptr;
  int line_num = 0, how_many = -1;
  CORE_ADDR low = 0, high = 0;
  bool file_seen = false, line_seen = false, num_seen = false, start_seen = false, end_seen = false;
  int optind = 0;
  char *optarg;
  for (;;) {
    int opt = mi_getopt("mi_cmd_disassemble", argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    switch (opt) {
    case FILE_OPT:
      file_string = xstrdup(optarg);
      make_cleanup(xfree, file_string);
      file_seen = true;
      break;
    case LINE_OPT:
      line_num = mi_atoi(optarg);
      line_seen = true;
      break;
    case NUM_OPT:
      how_many = mi_atoi(optarg);
      num_seen = true;
      break;
    case START_OPT:
      low = parse_and_eval_address(optarg);
      start_seen = true;
      break;
    case END_OPT:
      high = parse_and_eval_address(optarg);
      end_seen = true;
      break;
    }
  }
  argv += optind;
  argc -= optind;
  if (!((line_seen && file_seen && num_seen && !start_seen && !end_seen) ||
        (line_seen && file_seen && !num_seen && !start_seen && !end_seen) ||
        (!line_seen && !file_seen && !num_seen && start_seen && end_seen)))
    error(_("mi_cmd_disassemble: Usage: ( [-f filename -l linenum [-n howmany]] | [-s startaddr "
            "-e endaddr]) [--] mixed_mode."));
  if (argc != 1)
    error(_("mi_cmd_disassemble: Usage: [-f filename -l linenum [-n howmany]] [-s startaddr -e "
            "endaddr] [--] mixed_mode."));
  int mixed = mi_atoi(argv[0]);
  if (mixed != 0 && mixed != 1)
    error(_("mi_cmd_disassemble: Mixed_mode argument must be 0 or 1."));
  if (line_seen && file_seen) {
    symtab *s = lookup_symtab(file_string);
    if (s == nullptr)
      error(_("mi_cmd_disassemble: Invalid filename."));
    CORE_ADDR start;
    if (!find_line_pc(s, line_num, &start))
      error(_("mi_cmd_disassemble: Invalid line number"));
    if (find_pc_partial_function(start, nullptr, &low, &high) == 0)
      error(_("mi_cmd_disassemble: No function contains specified address"));
  }
  kvt_disassembly(get_current_arch(), uiout, file_string, mixed ? DISASSEMBLY_SOURCE : 0, how_many,
                  low, high);
}
