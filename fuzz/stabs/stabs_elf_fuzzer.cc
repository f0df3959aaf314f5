// Whole stab tables in an ELF file: the input is a 2-byte length, that many
// bytes of ".stab" and the rest as ".stabstr", placed in a small ARM
// executable with code at 0x8000 and data after it.  Reading it, listing
// its partial symbols and expanding them must end in symbols or an error,
// never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "../kvt/batch_shell.h"
#include "kvt/exceptions.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/symtab/psymtab.h"
#include "kvt/symtab/symfile.h"
#include "kvt/target/progspace.h"
#include "kvt/top.h"

namespace {

char scratch[64];

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An ELF32 ARM executable of the sections .text, .data, .bss, .stab,
// .stabstr and .shstrtab.
std::vector<uint8_t> make_elf(const uint8_t *stab, size_t nstab, const uint8_t *str, size_t nstr) {
  static const char shstr[] = "\0.text\0.data\0.bss\0.stab\0.stabstr\0.shstrtab";
  std::vector<uint8_t> out(52, 0);
  auto place = [&](const void *p, size_t n) {
    while (out.size() % 4 != 0)
      out.push_back(0);
    size_t at = out.size();
    out.insert(out.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
    return at;
  };
  // push {r11, lr}; mov r0, #0; bl .+8; pop {r11, pc}; mov r0, #7; bx lr; nops.
  static const uint32_t code[8] = {0xe92d4800, 0xe3a00000, 0xeb000000, 0xe8bd8800,
                                   0xe3a00007, 0xe12fff1e, 0xe1a00000, 0xe1a00000};
  static const uint8_t data[8] = {42, 0, 0, 0, 5, 0, 0, 0};
  size_t text_at = place(code, sizeof code);
  size_t data_at = place(data, 5);
  size_t stab_at = place(stab, nstab);
  size_t str_at = place(str, nstr);
  size_t shstr_at = place(shstr, sizeof shstr);
  while (out.size() % 4 != 0)
    out.push_back(0);
  size_t shoff = out.size();
  struct sec {
    uint32_t name, type, flags, addr, off, size, link, entsize;
  } secs[] = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {1, 1, 6, 0x8000, static_cast<uint32_t>(text_at), sizeof code, 0, 0},
      {7, 1, 3, 0x18020, static_cast<uint32_t>(data_at), 5, 0, 0},
      {13, 8, 3, 0x18028, static_cast<uint32_t>(data_at + 8), 4, 0, 0},
      {18, 1, 0, 0, static_cast<uint32_t>(stab_at), static_cast<uint32_t>(nstab), 5, 12},
      {24, 3, 0, 0, static_cast<uint32_t>(str_at), static_cast<uint32_t>(nstr), 0, 0},
      {33, 3, 0, 0, static_cast<uint32_t>(shstr_at), sizeof shstr, 0, 0},
  };
  out.resize(shoff + 40 * (sizeof secs / sizeof secs[0]), 0);
  for (size_t i = 0; i < sizeof secs / sizeof secs[0]; i++) {
    size_t at = shoff + 40 * i;
    put32(out, at, secs[i].name);
    put32(out, at + 4, secs[i].type);
    put32(out, at + 8, secs[i].flags);
    put32(out, at + 12, secs[i].addr);
    put32(out, at + 16, secs[i].off);
    put32(out, at + 20, secs[i].size);
    put32(out, at + 24, secs[i].link);
    put32(out, at + 32, i == 0 ? 0 : 4);
    put32(out, at + 36, secs[i].entsize);
  }
  memcpy(out.data(), "\x7f" "ELF\x01\x01\x01", 7);
  put16(out, 16, 2);
  put16(out, 18, 40);
  put32(out, 20, 1);
  put32(out, 24, 0x8000);
  put32(out, 32, static_cast<uint32_t>(shoff));
  put32(out, 36, 0x05000000);
  put16(out, 40, 52);
  put16(out, 46, 40);
  put16(out, 48, static_cast<uint32_t>(sizeof secs / sizeof secs[0]));
  put16(out, 50, 6);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready;
  if (!ready) {
    start_batch_shell();
    scratch_name(scratch, "stabs-fuzz");
    ready = true;
  }
  if (size < 2)
    return 0;
  size_t nstab = (data[0] | data[1] << 8);
  if (nstab > size - 2)
    nstab = size - 2;
  std::vector<uint8_t> elf = make_elf(data + 2, nstab, data + 2 + nstab, size - 2 - nstab);
  if (!write_scratch(scratch, elf.data(), elf.size()))
    return 0;

  kvt_catch(nullptr, mask_all, [] { symbol_file_add_main(scratch, 0); });
  objfile *o = current_program_space->symfile_object_file;
  if (o != nullptr) {
    std::string cmd = "maintenance print psymbols";
    kvt_catch(nullptr, mask_all, [&] { execute_command(cmd.data(), 0); });
    partial_symtab *p;
    ALL_OBJFILE_PSYMTABS(o, p) {
      // Every table's symbols lie inside the objfile's lists.
      if (p->globals_offset < 0 || p->n_global_syms < 0 || p->statics_offset < 0 ||
          p->n_static_syms < 0)
        __builtin_trap();
    }
    std::string check = "maintenance check-symtabs";
    kvt_catch(nullptr, mask_all, [&] { execute_command(check.data(), 0); });
  }
  kvt_catch(nullptr, mask_all, [] { free_all_objfiles(); });
  ui_file_rewind(kvt_stdout);
  ui_file_rewind(kvt_stderr);
  unlink(scratch);
  return 0;
}
