// The instruction printer of the ARM, Thumb and Thumb-2 disassembler and the
// small generic library around it: the printer context, its default
// callbacks, the printer entries and the "-M" style options.
//
// The library does not read object files itself: symbols reach it as plain
// records (dis_symbol) that the caller fills from whatever symbol reader it
// uses, and memory through the read-memory callback.
#ifndef OPCODES_DIS_ASM_H
#define OPCODES_DIS_ASM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

// A target address (32-bit ARM targets).
typedef uint32_t dis_vma;

// Object-file flavours, numbered as the object-file library numbers them.
enum dis_flavour { dis_flavour_unknown = 0, dis_flavour_aout = 1, dis_flavour_coff = 2, dis_flavour_elf = 5 };

// Byte orders.
enum dis_endian { DIS_ENDIAN_BIG = 0, DIS_ENDIAN_LITTLE = 1, DIS_ENDIAN_UNKNOWN = 2 };

// The ARM architecture number and machine numbers (mach field).
enum { dis_arch_unknown = 0, dis_arch_arm = 35 };
enum {
  dis_mach_arm_unknown = 0, dis_mach_arm_2 = 1, dis_mach_arm_2a = 2, dis_mach_arm_3 = 3,
  dis_mach_arm_3M = 4, dis_mach_arm_4 = 5, dis_mach_arm_4T = 6, dis_mach_arm_5 = 7,
  dis_mach_arm_5T = 8, dis_mach_arm_5TE = 9, dis_mach_arm_XScale = 10, dis_mach_arm_ep9312 = 11,
  dis_mach_arm_iWMMXt = 12, dis_mach_arm_iWMMXt2 = 13
};

// ELF symbol types the printer looks at.
enum { DIS_STT_FUNC = 2, DIS_STT_ARM_TFUNC = 13, DIS_STT_ARM_16BIT = 15 };
// COFF storage classes of Thumb symbols.
enum {
  DIS_C_THUMBEXT = 130, DIS_C_THUMBSTAT = 131, DIS_C_THUMBLABEL = 134,
  DIS_C_THUMBEXTFUNC = 150, DIS_C_THUMBSTATFUNC = 151
};

// A symbol as the printer sees it.
struct dis_symbol {
  const char *name;
  dis_vma value;         // the symbol's address
  const void *section;   // identity of its section (compared, never dereferenced)
  int flavour;           // dis_flavour of the file it came from
  unsigned coff_sclass;  // COFF storage class (COFF flavour only)
  unsigned elf_type;     // ELF symbol type, the low four bits of st_info (ELF only)
};

// Flags.
enum : unsigned long {
  USER_SPECIFIED_MACHINE_TYPE = 0x20000000UL,
  DISASSEMBLE_DATA = 0x40000000UL,
  INSN_HAS_RELOC = 0x80000000UL
};

struct disassemble_info;
typedef int (*fprintf_ftype)(void *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The instruction-printer context; made by init_disassemble_info, filled by
// the caller.
struct disassemble_info {
  fprintf_ftype fprintf_func;
  void *stream;
  void *application_data;

  int flavour;                 // dis_flavour
  int arch;                    // 35 for ARM
  unsigned long mach;
  int endian;                  // data byte order (dis_endian)
  int endian_code;             // instruction byte order
  void *insn_sets;             // not consulted by the ARM printer

  const void *section;         // the section being disassembled, or null
  unsigned long elf_header_flags;  // ELF header flags of its file (0 if none)

  const dis_symbol *const *symbols;  // symbols at the address being printed
  int num_symbols;

  const dis_symbol *symtab;    // sorted by value, for the mapping-symbol search
  int symtab_pos;              // position of the current function's symbol
  int symtab_size;

  unsigned long flags;
  void *private_data;

  int (*read_memory_func)(dis_vma memaddr, unsigned char *myaddr, unsigned int length,
                          disassemble_info *dinfo);
  void (*memory_error_func)(int status, dis_vma memaddr, disassemble_info *dinfo);
  void (*print_address_func)(dis_vma addr, disassemble_info *dinfo);
  int (*symbol_at_address_func)(dis_vma addr, disassemble_info *dinfo);
  bool (*symbol_is_valid)(const dis_symbol *sym, disassemble_info *dinfo);

  const unsigned char *buffer;
  dis_vma buffer_vma;
  size_t buffer_length;

  int bytes_per_line;
  int bytes_per_chunk;
  int display_endian;
  unsigned int octets_per_byte;
  unsigned int skip_zeroes;
  unsigned int skip_zeroes_at_end;
  bool disassembler_needs_relocs;

  char insn_info_valid;
  char branch_delay_insns;
  char data_size;
  int insn_type;
  dis_vma target;
  dis_vma target2;

  const char *disassembler_options;

  // When set, the printer hands its text to this rather than to
  // fprintf_func: LENGTH bytes at TEXT, a NUL after them and none among
  // them.
  void (*write_text_func)(void *stream, const char *text, size_t length);
};

typedef int (*disassembler_ftype)(dis_vma, disassemble_info *);

void init_disassemble_info(disassemble_info *info, void *stream, fprintf_ftype fprintf_func);

// Default callbacks.
int buffer_read_memory(dis_vma memaddr, unsigned char *myaddr, unsigned int length,
                       disassemble_info *info);
void perror_memory(int status, dis_vma memaddr, disassemble_info *info);
void generic_print_address(dis_vma addr, disassemble_info *info);
int generic_symbol_at_address(dis_vma addr, disassemble_info *info);
bool generic_symbol_is_valid(const dis_symbol *sym, disassemble_info *info);

// Print one instruction or data item at ADDR; the number of bytes consumed,
// or -1 after a memory error (reported through memory_error_func).
int print_insn_little_arm(dis_vma addr, disassemble_info *info);
int print_insn_big_arm(dis_vma addr, disassemble_info *info);

// The debugger's print_insn method: decides ARM or Thumb for ADDR through the
// installed decision hook (application_data is passed to it) and prints.
typedef bool (*arm_pc_is_thumb_ftype)(void *application_data, dis_vma addr);
void arm_set_pc_is_thumb_hook(arm_pc_is_thumb_ftype hook);
int kvt_print_insn_arm(dis_vma addr, disassemble_info *info);

// The printer for a file of architecture ARCH with the given byte order;
// null for anything but ARM.
disassembler_ftype disassembler(int arch, bool big_endian);
void disassemble_init_for_target(disassemble_info *info);
void disassembler_usage(FILE *stream);
bool arm_symbol_is_valid(const dis_symbol *sym, disassemble_info *info);

// Register-name sets ("disassembler" setting of the debugger).
int get_arm_regname_num_options(void);
int get_arm_regnames(int option, const char **setname, const char **setdescription,
                     const char *const **register_names);
int set_arm_regname_option(int option);

void parse_arm_disassembler_option(const char *option);
void print_arm_disassembler_options(FILE *stream);

}  // extern "C"

#endif  // OPCODES_DIS_ASM_H
