// The disassembly driver: fills the instruction printer's context with the
// debugger's memory reads, symbolic addresses and streams, and prints one
// instruction or a range of them, plainly or mixed with source lines.
#include "kvt/arm/disasm.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/exceptions.h"
#include "kvt/frame/frame.h"
#include "kvt/lang/valprint.h"
#include "kvt/source/source.h"
#include "kvt/symtab/symtab.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

namespace {

// The highest address the instruction printer can be given.
constexpr CORE_ADDR dis_vma_max = static_cast<dis_vma>(-1);

int dis_asm_read_memory(dis_vma memaddr, unsigned char *myaddr, unsigned int len,
                        disassemble_info *) {
  return target_read_memory(static_cast<CORE_ADDR>(memaddr), myaddr, static_cast<int>(len));
}

// A range listing reads the code through a window of target memory, filled
// a block at a time, rather than through the target stack for every few
// bytes; a block the target cannot read whole falls back to direct reads,
// which report the error where it lies.
struct cached_disassemble_info {
  disassemble_info di;
  CORE_ADDR base = 0;
  unsigned int len = 0;
  unsigned char bytes[512];
};

int dis_asm_read_memory_cached(dis_vma memaddr, unsigned char *myaddr, unsigned int len,
                               disassemble_info *info) {
  cached_disassemble_info *c = reinterpret_cast<cached_disassemble_info *>(info);
  CORE_ADDR addr = static_cast<CORE_ADDR>(memaddr);
  if (addr < c->base || addr - c->base + len > c->len) {
    c->len = 0;
    if (len > sizeof c->bytes ||
        target_read_memory(addr, c->bytes, static_cast<int>(sizeof c->bytes)) != 0)
      return dis_asm_read_memory(memaddr, myaddr, len, info);
    c->base = addr;
    c->len = sizeof c->bytes;
  }
  // The printer reads whole words and halfwords: copies of a fixed size
  // need no library call.
  const unsigned char *from = c->bytes + (addr - c->base);
  if (len == 4)
    memcpy(myaddr, from, 4);
  else if (len == 2)
    memcpy(myaddr, from, 2);
  else
    memcpy(myaddr, from, len);
  return 0;
}

void dis_asm_memory_error(int status, dis_vma memaddr, disassemble_info *) {
  memory_error(status, static_cast<CORE_ADDR>(memaddr));
}

void dis_asm_print_address(dis_vma addr, disassemble_info *info) {
  kvtarch *arch = static_cast<kvtarch *>(info->application_data);
  print_address(arch, static_cast<CORE_ADDR>(addr), static_cast<ui_file *>(info->stream));
}

// The printer calls this a few times per instruction, with short pieces:
// they are formatted on the stack rather than in a heap copy each.
__attribute__((format(printf, 2, 3))) int fprintf_disasm(void *stream, const char *format, ...) {
  ui_file *file = static_cast<ui_file *>(stream);
  va_list args;
  va_start(args, format);
  // Most pieces are one string (the printer hands its text over whole) or
  // a plain text.  Only the debugger's standard output is paged; anything
  // else takes the text as it is.
  const bool one_string = format[0] == '%' && format[1] == 's' && format[2] == '\0';
  if (one_string || strchr(format, '%') == nullptr) {
    const char *text = one_string ? va_arg(args, const char *) : format;
    if (text == nullptr)
      ;
    else if (file != kvt_stdout)
      fputs_unfiltered(text, file);
    else
      fputs_filtered(text, file);
    va_end(args);
    return 0;
  }
  char buf[256];
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buf)
    fputs_filtered(buf, file);
  else
    vfprintf_filtered(file, format, again);
  va_end(again);
  // Nothing uses the count.
  return 0;
}

// The printer's text in one piece, as fprintf_disasm writes a string.
void write_disasm_text(void *stream, const char *text, size_t length) {
  ui_file *file = static_cast<ui_file *>(stream);
  if (file != kvt_stdout)
    ui_file_write(file, text, static_cast<long>(length));
  else
    fputs_filtered(text, file);
}

__attribute__((format(printf, 2, 3))) int kvt_buffered_insn_length_fprintf(void *, const char *,
                                                                           ...) {
  return 0;
}

// The context's architecture fields for ARCH.
void set_arch_fields(disassemble_info *di, kvtarch *arch) {
  const oxl_arch_info *info = kvtarch_oxl_arch_info(arch);
  di->arch = info->arch;
  di->mach = info->mach;
  di->endian = kvtarch_byte_order(arch);
  di->endian_code = kvtarch_byte_order_for_code(arch);
  di->application_data = arch;
}

// A stream that swallows everything, to measure instruction lengths; made
// on first use, deleted when the debugger exits.
ui_file *null_stream() {
  static ui_file *stream;
  if (stream == nullptr) {
    stream = ui_file_new();
    make_final_cleanup([](void *arg) { ui_file_delete(static_cast<ui_file *>(arg)); }, stream);
  }
  return stream;
}

// One entry of the mixed listing: a source line and the code range it owns.
struct dis_line_entry {
  int line;
  CORE_ADDR start_pc;
  CORE_ADDR end_pc;
};

// The printing order of mixed listings whose line table goes backwards.
bool compare_lines(const dis_line_entry &a, const dis_line_entry &b) {
  if (a.line != b.line)
    return a.line < b.line;
  return a.start_pc < b.start_pc;
}

// The bytes of the instruction at [PC, NEXT) through the printer's reads,
// " xx" each and a tab after them, as texts of UIOUT when it writes them.
void raw_insn_bytes(disassemble_info *di, ui_out *uiout, bool texts, CORE_ADDR pc, CORE_ADDR next) {
  for (CORE_ADDR a = pc; a != next; a++) {
    unsigned char data;
    int status = di->read_memory_func(static_cast<dis_vma>(a), &data, 1, di);
    if (status != 0)
      di->memory_error_func(status, static_cast<dis_vma>(a), di);
    if (texts) {
      char buf[8];
      std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned>(data));
      ui_out_text(uiout, buf);
    }
  }
  if (texts)
    ui_out_text(uiout, "\t");
}

// Prints the instructions of [LOW, HIGH) as tuples of UIOUT, counting
// them in *TOTAL against HOW_MANY (negative: no limit); the number printed.
int dump_insns(kvtarch *arch, disassemble_info *di, ui_out *uiout, CORE_ADDR low,
               CORE_ADDR high, int how_many, int flags, ui_out_stream *stb, int *total) {
  int num_displayed = 0;
  int addr_bit = kvtarch_addr_bit(arch);
  // A builder that takes whole tuples gets each line at once, the line's
  // fields gathered first; it writes no texts.
  std::string_view unused;
  const bool whole = ui_out_takes_tuples(uiout) && ui_file_mem_view(stb->stream, &unused);
  // One cleanup for the whole range closes a line's tuple should the line
  // fail half-way (a memory error): a record made and run for every line
  // cost as much as some of its fields.  A line written whole gets the
  // fields it had reached by then.
  struct open_tuple {
    ui_out *u;
    bool open;
    const ui_out_field_text *fields;
    int reached;
  } line{uiout, false, nullptr, 0};
  cleanup *close_line = make_cleanup(
      [](void *arg) {
        auto *t = static_cast<open_tuple *>(arg);
        if (t->open) {
          t->open = false;
          if (t->fields != nullptr) {
            // A builder that could not grow for the answer may not take
            // the line either: the command's own error stands.
            try {
              ui_out_tuple(t->u, t->fields, t->reached);
            } catch (const kvt_exception &) {
            } catch (const std::bad_alloc &) {
            }
          } else
            ui_out_end(t->u, ui_out_type_tuple);
        }
      },
      &line);
  bool frame_known = false, has_frame = false;
  CORE_ADDR frame_pc = 0;
  // A whole line's fields and the texts of its address and offset, filled
  // afresh for each line.
  ui_out_field_text fields[4];
  char addr_buf[24], offset_buf[16];
  // A range that starts past the top of the address space has no code.
  if (low < high && low > dis_vma_max)
    memory_error(EIO, low);
  // A host allocation that fails is made the command's error here, while
  // the line's record above still stands for its cleanup: a listing of a
  // range the host cannot hold ends, and the session goes on.
  run_with_allocation_errors([&] {
    allocation_errors_scope allocation_errors;
    for (CORE_ADDR pc = low; pc < high;) {
      QUIT;
      if (how_many >= 0) {
        if (*total >= how_many)
          break;
        ++*total;
      }
      ++num_displayed;
      cleanup *line_mark = save_cleanups();
      restore_cleanups(line_mark);
      int nfields = 0;
      if (whole) {
        fields[nfields++] = {"address", ui_out_core_addr_text(addr_buf, addr_bit, pc), true};
        line.fields = fields;
        line.reached = nfields;
      } else
        ui_out_begin(uiout, ui_out_type_tuple, nullptr);
      line.open = true;
      // The line of the selected frame's pc is marked; that pc is found at
      // the first line rather than at every one.
      if (!frame_known) {
        has_frame = has_stack_frames() != 0;
        if (has_frame)
          frame_pc = get_frame_pc(get_selected_frame(nullptr));
        frame_known = true;
      }
      if (!whole) {
        ui_out_text(uiout, has_frame && frame_pc == pc ? "=> " : "   ");
        ui_out_field_core_addr(uiout, "address", addr_bit, pc);
      }

      const char *name = nullptr;
      int offset = 0, unmapped = 0;
      if (!address_symbol_name(arch, pc, 0, &name, &offset, &unmapped)) {
        if (whole) {
          if ((flags & DISASSEMBLY_OMIT_FNAME) == 0)
            fields[nfields++] = {"func-name", name, false};
          char *end = std::to_chars(offset_buf, offset_buf + sizeof offset_buf, offset).ptr;
          std::string_view digits(offset_buf, static_cast<size_t>(end - offset_buf));
          fields[nfields++] = {"offset", digits, true};
          line.reached = nfields;
        } else {
          ui_out_text(uiout, " <");
          if ((flags & DISASSEMBLY_OMIT_FNAME) == 0)
            ui_out_field_string(uiout, "func-name", name);
          ui_out_text(uiout, "+");
          ui_out_field_int(uiout, "offset", offset);
          ui_out_text(uiout, ">:\t");
        }
      } else if (!whole)
        ui_out_text(uiout, ":\t");

      // A line written whole left the stream empty.
      if (!whole)
        ui_file_rewind(stb->stream);
      int len = kvtarch_print_insn(arch, pc, di);
      // A printer never consumes nothing; a negative length follows a memory
      // error, which has ended the command already.
      if (len <= 0)
        len = 1;
      CORE_ADDR next = pc + static_cast<CORE_ADDR>(len);

      if (flags & DISASSEMBLY_RAW_INSN)
        raw_insn_bytes(di, uiout, !whole, pc, next);
      if (whole) {
        // The stream's text as a field takes it, up to a NUL; the stream
        // is emptied after.
        std::string_view text;
        ui_file_mem_view(stb->stream, &text);
        if (const void *nul = text.empty() ? nullptr : memchr(text.data(), '\0', text.size()))
          text = text.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - text.data()));
        fields[nfields++] = {"inst", text, false};
        line.open = false;
        ui_out_tuple(uiout, fields, nfields);
        ui_file_rewind(stb->stream);
        line.fields = nullptr;
        do_cleanups(line_mark);
      } else {
        // The field empties the stream.
        ui_out_field_stream(uiout, "inst", stb);
        // What the line's calls left to clean up goes first, as it always has.
        do_cleanups(line_mark);
        line.open = false;
        ui_out_end(uiout, ui_out_type_tuple);
        ui_out_text(uiout, "\n");
      }
      // The last instruction of the address space ends the range: the
      // printer's addresses are 32 bits, the next one would be address 0.
      if (next < pc || next > dis_vma_max)
        break;
      pc = next;
    }
  });
  do_cleanups(close_line);
  return num_displayed;
}

void do_assembly_only(kvtarch *arch, disassemble_info *di, CORE_ADDR low, CORE_ADDR high,
                      int how_many, int flags, ui_out_stream *stb, ui_out *uiout);

void do_mixed_source_and_assembly(kvtarch *arch, disassemble_info *di, symtab *symtab,
                                  CORE_ADDR low, CORE_ADDR high, int how_many, int flags,
                                  ui_out_stream *stb, ui_out *uiout) {
  const linetable *table = LINETABLE(symtab);
  const int nlines = table->nitems;
  const linetable_entry *le = table->item;
  // As many entries as the table has items; on the heap, as tables can be
  // large.
  std::vector<dis_line_entry> mle;
  mle.reserve(static_cast<size_t>(nlines));
  bool out_of_order = false;

  int i = 0;
  // The first line at or after LOW.
  for (; i < nlines - 1 && le[i].pc < low; i++)
    ;
  for (; i < nlines - 1 && le[i].pc < high; i++) {
    if (le[i].line == le[i + 1].line && le[i].pc == le[i + 1].pc)
      continue; // a duplicate
    if (le[i].line == 0)
      continue; // the end of a sequence
    mle.push_back({le[i].line, le[i].pc, le[i + 1].pc});
    if (le[i].line > le[i + 1].line)
      out_of_order = true;
  }
  // The last item has no successor: its line ends where the line table
  // says the code of that line ends.  Below LOW it is not in the range at
  // all, and line 0 only marks where the table's code ends.
  if (i == nlines - 1 && le[i].pc < high && le[i].pc >= low && le[i].line != 0) {
    symtab_and_line sal = find_pc_line(le[i].pc, 0);
    mle.push_back({le[i].line, le[i].pc, sal.end});
  }

  if (out_of_order)
    std::sort(mle.begin(), mle.end(), compare_lines);
  // No line of this table lies in the range (code of a header the unit
  // included has lines of its own table): the instructions alone.
  if (mle.empty()) {
    do_assembly_only(arch, di, low, high, how_many, flags, stb, uiout);
    return;
  }

  cleanup *list_chain = make_cleanup_ui_out_list_begin_end(uiout, "asm_insns");
  int next_line = 0;
  int total = 0;
  cleanup *outer_tuple = nullptr;
  cleanup *inner_list = nullptr;
  for (size_t k = 0; k < mle.size(); k++) {
    if (mle[k].line >= next_line) {
      if (next_line != 0 && next_line < mle[k].line) {
        // Source lines without code of their own.
        for (; next_line < mle[k].line; next_line++) {
          cleanup *tuple_line = make_cleanup_ui_out_tuple_begin_end(uiout, "src_and_asm_line");
          print_source_lines(symtab, next_line, next_line + 1, 0);
          cleanup *list_line = make_cleanup_ui_out_list_begin_end(uiout, "line_asm_insn");
          do_cleanups(list_line);
          do_cleanups(tuple_line);
        }
      }
      outer_tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "src_and_asm_line");
      print_source_lines(symtab, mle[k].line, mle[k].line + 1, 0);
      next_line = mle[k].line + 1;
      inner_list = make_cleanup_ui_out_list_begin_end(uiout, "line_asm_insn");
    }

    dump_insns(arch, di, uiout, mle[k].start_pc, mle[k].end_pc, how_many, flags, stb, &total);

    // Close the line's tuple once no later entry adds to it.
    if (k == mle.size() - 1 || mle[k + 1].line > mle[k].line) {
      if (inner_list != nullptr)
        do_cleanups(outer_tuple); // runs the inner list's end first
      inner_list = outer_tuple = nullptr;
      ui_out_text(uiout, "\n");
    }
    if (how_many >= 0 && total >= how_many)
      break;
  }
  do_cleanups(list_chain);
}

void do_assembly_only(kvtarch *arch, disassemble_info *di, CORE_ADDR low, CORE_ADDR high,
                      int how_many, int flags, ui_out_stream *stb, ui_out *uiout) {
  cleanup *list_chain = make_cleanup_ui_out_list_begin_end(uiout, "asm_insns");
  int total = 0;
  dump_insns(arch, di, uiout, low, high, how_many, flags, stb, &total);
  do_cleanups(list_chain);
}

} // namespace

disassemble_info kvt_disassemble_info(kvtarch *arch, ui_file *stream) {
  disassemble_info di;
  init_disassemble_info(&di, stream, fprintf_disasm);
  di.write_text_func = write_disasm_text;
  di.flavour = dis_flavour_unknown;
  di.memory_error_func = dis_asm_memory_error;
  di.print_address_func = dis_asm_print_address;
  di.read_memory_func = dis_asm_read_memory;
  set_arch_fields(&di, arch);
  disassemble_init_for_target(&di);
  return di;
}

int kvt_print_insn(kvtarch *arch, CORE_ADDR memaddr, ui_file *stream, int *branch_delay_insns) {
  // Past the top of the address space there is no code; cut to the
  // printer's 32 bits the address would name the code at 0.
  if (memaddr > dis_vma_max)
    memory_error(EIO, memaddr);
  disassemble_info di = kvt_disassemble_info(arch, stream);
  int length = kvtarch_print_insn(arch, static_cast<dis_vma>(memaddr), &di);
  if (branch_delay_insns != nullptr)
    *branch_delay_insns = di.insn_info_valid ? di.branch_delay_insns : 0;
  return length;
}

int kvt_insn_length(kvtarch *arch, CORE_ADDR addr) {
  return kvt_print_insn(arch, addr, null_stream(), nullptr);
}

int kvt_buffered_insn_length(kvtarch *arch, const unsigned char *insn, int max_len,
                             CORE_ADDR addr) {
  disassemble_info di;
  init_disassemble_info(&di, nullptr, kvt_buffered_insn_length_fprintf);
  di.buffer = insn;
  di.buffer_length = max_len > 0 ? static_cast<size_t>(max_len) : 0;
  di.buffer_vma = static_cast<dis_vma>(addr);
  set_arch_fields(&di, arch);
  disassemble_init_for_target(&di);
  return kvtarch_print_insn(arch, static_cast<dis_vma>(addr), &di);
}

void kvt_disassembly(kvtarch *arch, ui_out *uiout, char *, int flags, int how_many,
                     CORE_ADDR low, CORE_ADDR high) {
  // The symbols of the range's addresses, and whether they hold ARM or
  // Thumb code, are looked up about once a function, not for every line.
  address_symbol_cache_scope symbols;
  arm_mode_cache_scope modes;
  ui_out_stream *stb = ui_out_stream_new(uiout);
  cleanup *cleanups = make_cleanup_ui_out_stream_delete(stb);
  cached_disassemble_info cached;
  cached.di = kvt_disassemble_info(arch, stb->stream);
  cached.di.read_memory_func = dis_asm_read_memory_cached;
  disassemble_info &di = cached.di;

  // The range is taken to lie in one symbol table, that of its start.
  symtab *symtab = find_pc_symtab(low);
  const linetable *table = symtab != nullptr ? LINETABLE(symtab) : nullptr;
  if (!(flags & DISASSEMBLY_SOURCE) || table == nullptr || table->nitems <= 0)
    do_assembly_only(arch, &di, low, high, how_many, flags, stb, uiout);
  else
    do_mixed_source_and_assembly(arch, &di, symtab, low, high, how_many, flags, stb, uiout);

  do_cleanups(cleanups);
  kvt_flush(kvt_stdout);
}
