// The object-file view the program loader and the simulator interface need:
// sections with their flags, sizes and addresses, the start address, the
// machine number, the byte order and the format family.
#ifndef SIM_COMMON_OBJFILE_H
#define SIM_COMMON_OBJFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

struct sim_objfile;

// Section flags.
enum : unsigned { SIM_SEC_ALLOC = 0x1, SIM_SEC_LOAD = 0x2 };
// Byte orders, as the object-file library codes them.
enum { SIM_OBJ_BIG = 0, SIM_OBJ_LITTLE = 1, SIM_OBJ_UNKNOWN = 2 };

struct sim_section_info {
  std::string name;
  unsigned flags;
  uint32_t size;
  uint32_t vma;
  uint32_t lma;
};

// Opens a file for reading; on failure returns null and sets *error to the
// library's message.
sim_objfile *sim_obj_openr(const char *path, std::string *error);
// Recognises an object file; on failure sets *error.
bool sim_obj_check_format(sim_objfile *f, std::string *error);
void sim_obj_close(sim_objfile *f);
void sim_obj_cache_close(sim_objfile *f);
const char *sim_obj_filename(const sim_objfile *f);
size_t sim_obj_section_count(const sim_objfile *f);
const sim_section_info &sim_obj_section(const sim_objfile *f, size_t index);
bool sim_obj_section_contents(sim_objfile *f, size_t index, void *buffer, uint32_t offset, uint32_t count);
uint32_t sim_obj_start_address(const sim_objfile *f);
unsigned long sim_obj_mach(const sim_objfile *f);
int sim_obj_byte_order(const sim_objfile *f);
// True for the COFF format family (COFF and XCOFF flavours).
bool sim_obj_is_coff(const sim_objfile *f);

#endif
