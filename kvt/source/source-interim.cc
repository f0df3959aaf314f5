// INTERIM: see source-interim.h.
#include "kvt/source/source-interim.h"

#include <cctype>
#include <cstring>
#include <string>

#include "kvt/arch/kvtarch.h"
#include "kvt/cp/cp-interim.h"
#include "kvt/source/linespec.h"
#include "kvt/source/source.h"
#include "kvt/symtab/symtab.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/target/target.h"
#include "kvt/ui-file.h"
#include "kvt/ui-out.h"
#include "opcodes/dis-asm.h"

namespace source_interim {

CORE_ADDR parse_address(char **expp, int to_comma) {
  char *p = *expp;
  while (*p == ' ' || *p == '\t')
    p++;
  char *start = p;
  while (*p != '\0' && !(to_comma && *p == ',') &&
         !((p == start || p[-1] == ' ' || p[-1] == '\t') && strncmp(p, "if", 2) == 0 &&
           (p[2] == '\0' || p[2] == ' ' || p[2] == '\t')))
    p++;
  char *end = p;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
    end--;
  std::string text(start, end);
  *expp = p;
  std::string base = text, offset;
  size_t plus = text.find('+');
  if (plus != std::string::npos) {
    base = text.substr(0, plus);
    offset = text.substr(plus + 1);
  }
  while (!base.empty() && base.back() == ' ')
    base.pop_back();
  auto number = [&](const std::string &s) -> CORE_ADDR {
    const char *q = s.c_str();
    while (*q == ' ')
      q++;
    char *tail;
    unsigned long long v = strtoull(q, &tail, 0);
    while (*tail == ' ')
      tail++;
    if (tail == q || *tail != '\0')
      error(_("No symbol \"%s\" in current context."), s.c_str());
    return static_cast<CORE_ADDR>(v);
  };
  CORE_ADDR addr;
  if (!base.empty() && (isalpha(static_cast<unsigned char>(base[0])) || base[0] == '_')) {
    minimal_symbol *m = kvtsym::lookup_minimal_symbol(base.c_str(), nullptr, nullptr);
    if (m == nullptr)
      error(_("No symbol \"%s\" in current context."), base.c_str());
    addr = SYMBOL_VALUE_ADDRESS(m);
  } else
    addr = number(base);
  if (!offset.empty())
    addr += number(offset);
  return addr;
}

char *find_imps(struct symtab *, struct block *, char *method, struct symbol **,
                unsigned int *nsym, unsigned int *ndebug) {
  *nsym = 0;
  *ndebug = 0;
  return method;
}

} // namespace source_interim

namespace {

int interim_read_memory(dis_vma memaddr, unsigned char *myaddr, unsigned int length,
                        disassemble_info *) {
  return target_read_memory(static_cast<CORE_ADDR>(memaddr), myaddr, static_cast<int>(length));
}

void interim_memory_error(int status, dis_vma memaddr, disassemble_info *) {
  memory_error(status, static_cast<CORE_ADDR>(memaddr));
}

int interim_fprintf(void *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf_filtered(static_cast<ui_file *>(stream), format, args);
  va_end(args);
  return 0;
}

void interim_print_address(dis_vma addr, disassemble_info *info) {
  ui_file *stream = static_cast<ui_file *>(info->stream);
  fputs_filtered(hex_string(static_cast<LONGEST>(addr)), stream);
  minimal_symbol *m = kvtsym::lookup_minimal_symbol_by_pc(static_cast<CORE_ADDR>(addr));
  if (m != nullptr) {
    if (SYMBOL_VALUE_ADDRESS(m) == addr)
      fprintf_filtered(stream, " <%s>", SYMBOL_LINKAGE_NAME(m));
    else
      fprintf_filtered(stream, " <%s+%u>", SYMBOL_LINKAGE_NAME(m),
                       static_cast<unsigned>(addr - SYMBOL_VALUE_ADDRESS(m)));
  }
}

} // namespace

#define KVT_INTERIM __attribute__((weak))

KVT_INTERIM CORE_ADDR parse_and_eval_address_1(const char **expptr) {
  char *p = const_cast<char *>(*expptr);
  CORE_ADDR addr = source_interim::parse_address(&p, 1);
  *expptr = p;
  return addr;
}

KVT_INTERIM value *parse_to_comma_and_eval(const char **expp) {
  CORE_ADDR addr = parse_and_eval_address_1(expp);
  return value_from_pointer(builtin_type(get_current_arch())->builtin_data_ptr, addr);
}

KVT_INTERIM void print_address(kvtarch *, CORE_ADDR addr, ui_file *stream) {
  fputs_filtered(hex_string(static_cast<LONGEST>(addr)), stream);
  minimal_symbol *m = kvtsym::lookup_minimal_symbol_by_pc(addr);
  if (m == nullptr)
    return;
  if (SYMBOL_VALUE_ADDRESS(m) == addr)
    fprintf_filtered(stream, " <%s>", SYMBOL_LINKAGE_NAME(m));
  else
    fprintf_filtered(stream, " <%s+%u>", SYMBOL_LINKAGE_NAME(m),
                     static_cast<unsigned>(addr - SYMBOL_VALUE_ADDRESS(m)));
}

KVT_INTERIM void set_next_address(kvtarch *, CORE_ADDR addr) {
  set_internalvar_integer(lookup_internalvar("_"), static_cast<LONGEST>(addr));
}

KVT_INTERIM void type_print(type *t, const char *varstring, ui_file *stream, int) {
  cp_interim_type_print(t, stream);
  if (varstring != nullptr && *varstring != '\0')
    fprintf_filtered(stream, " %s", varstring);
}

KVT_INTERIM void typedef_print(type *t, symbol *newobj, ui_file *stream) {
  fprintf_filtered(stream, "typedef ");
  type_print(t, "", stream, 0);
  fprintf_filtered(stream, " %s;\n", SYMBOL_PRINT_NAME(newobj));
}

KVT_INTERIM const char *language_str(enum language lang) {
  switch (lang) {
  case language_c:
    return "c";
  case language_cplus:
    return "c++";
  case language_asm:
    return "asm";
  case language_minimal:
    return "minimal";
  default:
    return "unknown";
  }
}

KVT_INTERIM symtabs_and_lines decode_line_spec_1(char *string, int funfirstline) {
  if (string == nullptr)
    error(_("Empty line specification."));
  symtab_and_line cursal = get_current_source_symtab_and_line();
  symtabs_and_lines sals =
      decode_line_1(&string, funfirstline, cursal.symtab, cursal.line, nullptr, nullptr);
  if (*string != '\0') {
    xfree(sals.sals);
    error(_("Junk at end of line specification: %s"), string);
  }
  return sals;
}

KVT_INTERIM void start_rbreak_breakpoints(void) {}
KVT_INTERIM void end_rbreak_breakpoints(void) {}
KVT_INTERIM void break_command(char *, int) { error(_("Breakpoints are not available.")); }

KVT_INTERIM void kvt_disassembly(kvtarch *arch, ui_out *uiout, char *, int flags,
                                           int how_many, CORE_ADDR low, CORE_ADDR high) {
  ui_out_stream *stb = ui_out_stream_new(uiout);
  cleanup *old = make_cleanup_ui_out_stream_delete(stb);
  disassemble_info di;
  init_disassemble_info(&di, stb->stream, interim_fprintf);
  di.read_memory_func = interim_read_memory;
  di.memory_error_func = interim_memory_error;
  di.print_address_func = interim_print_address;
  di.application_data = arch;
  di.endian = di.endian_code = kvtarch_byte_order(arch);
  ui_out_begin(uiout, ui_out_type_list, "asm_insns");
  int count = 0;
  for (CORE_ADDR pc = low; pc < high && (how_many < 0 || count < how_many); count++) {
    QUIT;
    ui_out_begin(uiout, ui_out_type_tuple, nullptr);
    ui_out_text(uiout, "   ");
    ui_out_field_core_addr(uiout, "address", kvtarch_addr_bit(arch), pc);
    minimal_symbol *m = kvtsym::lookup_minimal_symbol_by_pc(pc);
    if (m != nullptr) {
      ui_out_text(uiout, " <");
      if ((flags & 4) == 0)
        ui_out_field_string(uiout, "func-name", SYMBOL_LINKAGE_NAME(m));
      ui_out_text(uiout, "+");
      ui_out_field_int(uiout, "offset", static_cast<int>(pc - SYMBOL_VALUE_ADDRESS(m)));
      ui_out_text(uiout, ">:\t");
    } else
      ui_out_text(uiout, ":\t");
    int len = kvtarch_print_insn(arch, pc, &di);
    if (len <= 0)
      len = 1;
    if (flags & 2) {
      for (int i = 0; i < len; i++) {
        unsigned char b;
        int status = interim_read_memory(pc + i, &b, 1, &di);
        if (status != 0)
          interim_memory_error(status, pc + i, &di);
        char buf[8];
        snprintf(buf, sizeof buf, " %02x", b);
        ui_out_text(uiout, buf);
      }
      ui_out_text(uiout, "\t");
    }
    ui_out_field_stream(uiout, "inst", stb);
    ui_file_rewind(stb->stream);
    ui_out_end(uiout, ui_out_type_tuple);
    ui_out_text(uiout, "\n");
    pc += static_cast<CORE_ADDR>(len);
  }
  ui_out_end(uiout, ui_out_type_list);
  do_cleanups(old);
}
