// OS ABIs: the operating-system conventions a program follows, found by
// sniffers registered per object-file architecture and flavour, and the
// per-OS-ABI adjustments families register for their records.
#ifndef KVT_ARCH_OSABI_H
#define KVT_ARCH_OSABI_H

struct oxl;
struct oxl_section;
struct kvtarch;
struct kvtarch_info;

enum kvt_osabi {
  KVT_OSABI_UNINITIALIZED = -1, // only in search keys: not determined yet
#define KVT_OSABI(symbol, name) symbol,
#include "kvt/arch/osabi.def"
#undef KVT_OSABI
  KVT_OSABI_INVALID // one past the last
};

const char *kvtarch_osabi_name(enum kvt_osabi osabi);
// The OS ABI a target description names; "<invalid>" and unknown texts
// give KVT_OSABI_UNKNOWN.
enum kvt_osabi osabi_from_tdesc_string(const char *text);

typedef enum kvt_osabi(kvt_osabi_sniffer_ftype)(oxl *abfd);
typedef void(kvt_osabi_init_ftype)(kvtarch_info info, kvtarch *arch);

// ARCH 0 applies to every architecture; an architecture-specific match
// wins over a generic one.
void kvtarch_register_osabi_sniffer(int arch, int flavour, kvt_osabi_sniffer_ftype *sniffer);
void kvtarch_register_osabi(int arch, unsigned long machine, enum kvt_osabi osabi,
                            kvt_osabi_init_ftype *init_osabi);
enum kvt_osabi kvtarch_lookup_osabi(oxl *abfd);
void kvtarch_init_osabi(kvtarch_info info, kvtarch *arch);

enum kvt_osabi generic_elf_osabi_sniffer(oxl *abfd);
// A section walker for oxl_map_over_sections: OBJ is an enum kvt_osabi the
// notes of SECT may overwrite.
void generic_elf_osabi_sniff_abi_tag_sections(oxl *abfd, oxl_section *sect, void *obj);

#endif
