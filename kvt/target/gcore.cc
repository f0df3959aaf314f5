// Core files of the debugged process: "generate-core-file" ("gcore") and
// the writer that process-record saving shares.  The target stack gives the
// notes and the memory regions; each region becomes a "load" section.
#define KVT_MODULE "kvt/gcore"

#include "kvt/target/gcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/exceptions.h"
#include "kvt/format.h"
#include "kvt/frame/frame.h"
#include "kvt/infcall/infcall.h"
#include "kvt/load/solib.h"
#include "kvt/symtab/minsyms.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/utils.h"
#include "kvt/value/kvttypes.h"
#include "kvt/value/value.h"
#include "oxl/oxl.h"

namespace {

// Closes a file this module opened, with the name it owns.
bool close_owned(oxl *abfd) {
  // The name is fetched first because the handle cannot be used after the close. It is freed only
  // afterwards, since the handle refers to it until then.
  char *name = const_cast<char *>(abfd->filename);
  bool ok = oxl_close(abfd);
  xfree(name);
  return ok;
}

// Contents are copied in pieces of at most this size.
constexpr ULONGEST max_copy_bytes = 1024 * 1024;

// The architecture's own choice comes first, then the format of the executable. With neither, the
// null result is passed on to oxl_openw.
const char *default_gcore_target(void) {
  kvtarch *arch = get_current_arch();
  if (kvtarch_gcore_oxl_target_p(arch))
    return kvtarch_gcore_oxl_target(arch);
  if (exec_oxl == nullptr)
    return nullptr;
  return exec_oxl->target->name;
}

const oxl_arch_info *default_gcore_arch(void) {
  const oxl_arch_info *info = kvtarch_oxl_arch_info(get_current_arch());
  if (info != nullptr)
    return info;
  // Unlike the target name, the architecture has no null fallback. The error is raised inside
  // create_gcore_oxl's catch, which closes and removes the new file.
  if (exec_oxl == nullptr)
    error(_("Can't find oxl architecture for corefile (need execfile)."));
  return oxl_get_arch_info(exec_oxl);
}

// Whether the file's copy of [VADDR, VADDR+SIZE) can stand in for the
// process's: a read-only region lying in, or holding, a section of a file
// that was not itself read from target memory.
bool region_backed_by_file(CORE_ADDR vaddr, unsigned long size) {
  objfile *objfile;
  obj_section *osec;
  ALL_OBJFILES(objfile) {
    oxl *abfd = objfile->obfd;
    if (abfd == nullptr || (abfd->flags & IN_MEMORY) != 0)
      continue;
    ALL_OBJFILE_OSECTIONS(objfile, osec) {
      oxl_section *asec = osec->the_oxl_section;
      if (asec == nullptr)
        continue;
      // The section's bounds are widened to its alignment: with a power of 12, 0x1234 to 0x1f00
      // becomes 0x1000 to 0x2000. For an unsigned power of two, -align is the mask that clears the
      // low bits.
      CORE_ADDR align = static_cast<CORE_ADDR>(1) << asec->alignment_power;
      CORE_ADDR start = obj_section_addr(osec) & -align;
      CORE_ADDR end = (obj_section_endaddr(osec) + align - 1) & -align;
      // A partial overlap does not count: one of the two ranges must contain the other.
      if ((vaddr >= start && vaddr + size <= end) || (start >= vaddr && end <= vaddr + size))
        return true;
    }
  }
  return false;
}

// Called once for each memory region, with the output file as DATA. It only creates and sizes a
// section; the contents are copied later by gcore_copy_callback. Returning 0 goes on to the next
// region, and a nonzero value ends the walk, which write_gcore_file reports as an error.
int gcore_create_callback(CORE_ADDR vaddr, unsigned long size, int read, int write, int exec,
                          void *data) {
  oxl *obfd = static_cast<oxl *>(data);
  kvtarch *arch = get_current_arch();

  // A region with no access rights is left out of the core file without stopping the walk.
  if (read == 0 && write == 0 && exec == 0) {
    if (info_verbose)
      fprintf_filtered(kvt_stdout, "Ignore segment, %s bytes at %s\n", plongest(size),
                       paddress(kvtarch_addr_bit(arch), vaddr));
    return 0;
  }

  uint32_t flags = SEC_ALLOC | SEC_HAS_CONTENTS | SEC_LOAD;
  // A read-only region found in a file keeps its section, so the address range is still described,
  // but loses SEC_LOAD, the flag gcore_copy_callback tests before copying. Regions that
  // solib_keep_data_in_core claims skip this and are copied.
  if (write == 0 && !solib_keep_data_in_core(vaddr, size)) {
    if (region_backed_by_file(vaddr, size))
      flags &= ~(SEC_LOAD | SEC_HAS_CONTENTS);
    flags |= SEC_READONLY;
  }
  flags |= exec != 0 ? SEC_CODE : SEC_DATA;

  // Every region uses the same section name, so the call has to permit duplicates. The "load"
  // prefix is also what write_gcore_file uses to choose the header type.
  oxl_section *osec = oxl_make_section_anyway_with_flags(obfd, "load", flags);
  if (osec == nullptr) {
    warning(_("Couldn't make gcore segment: %s"), oxl_errmsg(oxl_get_error()));
    return 1;
  }
  if (info_verbose)
    fprintf_filtered(kvt_stdout, "Save segment, %s bytes at %s\n", plongest(size),
                     paddress(kvtarch_addr_bit(arch), vaddr));
  oxl_set_section_size(obfd, osec, size);
  osec->vma = static_cast<oxl_vma>(vaddr);
  osec->lma = 0;
  return 0;
}

void gcore_copy_callback(oxl *obfd, oxl_section *osec) {
  // This passes over the note section as well, which is created without SEC_LOAD and filled by
  // write_gcore_file itself.
  if ((osec->flags & SEC_LOAD) == 0)
    return;
  // The buffer is no larger than the section needs. A section of 2.5 MiB is copied in pieces of 1
  // MiB, 1 MiB and 0.5 MiB, and an empty one skips the loop.
  ULONGEST size = std::min<ULONGEST>(osec->size, max_copy_bytes);
  std::vector<kvt_byte> memhunk(size);
  ULONGEST total = osec->size;
  file_ptr offset = 0;
  kvtarch *arch = get_current_arch();
  while (total > 0) {
    if (size > total)
      size = total;
    // A failed read or write gives a warning and abandons the rest of this section only. The other
    // sections are still copied and the core file is kept.
    if (target_read_memory(osec->vma + offset, memhunk.data(), static_cast<int>(size)) != 0) {
      warning(_("Memory read failed for corefile section, %s bytes at %s."), plongest(size),
              paddress(kvtarch_addr_bit(arch), osec->vma));
      break;
    }
    if (!oxl_set_section_contents(obfd, osec, memhunk.data(), offset, size)) {
      warning(_("Failed to write corefile contents (%s)."), oxl_errmsg(oxl_get_error()));
      break;
    }
    total -= size;
    offset += size;
  }
}

// The top of the heap the program's allocator reached, by calling its
// sbrk (0); false when there is no such function or no usable answer.
bool derive_heap_segment(oxl *abfd, CORE_ADDR *bottom, CORE_ADDR *top) {
  if (!target_has_execution || abfd == nullptr)
    return false;

  // The heap is taken to begin where the executable's data ends, at the highest end address among
  // its data sections. The .bss section is also accepted by name, so it counts without SEC_DATA.
  CORE_ADDR top_of_data = 0;
  for (oxl_section *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    if ((sec->flags & SEC_DATA) != 0 || strcmp(".bss", sec->name) == 0) {
      CORE_ADDR end = sec->vma + sec->size;
      if (end > top_of_data)
        top_of_data = end;
    }
  }

  const char *name = "sbrk";
  // Checking the symbols first lets a program without sbrk under either name be answered with
  // false, with no function call attempted.
  if (lookup_minimal_symbol(name, nullptr, nullptr) == nullptr) {
    name = "_sbrk";
    if (lookup_minimal_symbol(name, nullptr, nullptr) == nullptr)
      return false;
  }
  value *sbrk = nullptr;
  // An error while looking up the function leaves sbrk null, which the next test turns into a
  // plain false.
  kvt_catch(uiout, mask_error, [&] { sbrk = find_function_in_inferior(name, nullptr); });
  if (sbrk == nullptr)
    return false;

  kvtarch *arch = get_current_arch();
  value *zero = value_from_longest(builtin_type(arch)->builtin_int, 0);
  // This runs code in the debugged process. An increment of 0 asks sbrk for the current break
  // without moving it.
  value *result = call_function_by_hand(sbrk, 1, &zero);
  if (result == nullptr)
    return false;
  // sbrk reports failure as -1, which the 32-bit mask turns into 0xffffffff whether or not the
  // value was sign-extended, so one comparison catches it.
  CORE_ADDR top_of_heap = value_as_address(result) & 0xffffffffULL;
  if (top_of_heap == 0 || top_of_heap == 0xffffffffULL)
    return false;
  // A break at or below the end of the data means there is no heap to save. It also keeps the
  // caller's top minus bottom from wrapping.
  if (top_of_heap <= top_of_data)
    return false;
  *bottom = top_of_data;
  *top = top_of_heap;
  return true;
}

void gcore_command(char *args, int) {
  if (!target_has_execution)
    noprocess();

  std::string corefilename;
  if (args != nullptr && *args != '\0') {
    corefilename = args;
  } else {
    // The default name: "core." and the process id.
    char buf[40];
    snprintf(buf, sizeof buf, "core.%d", ptid_get_pid(inferior_ptid));
    corefilename = buf;
  }

  if (info_verbose)
    fprintf_filtered(kvt_stdout, "Opening corefile '%s' for output.\n", corefilename.c_str());

  // From here the handle and its name belong to this function, and both ways out release them
  // through close_owned.
  oxl *obfd = create_gcore_oxl(corefilename.c_str());
  // Any error from here on removes the partly written file.
  kvt_exception e = kvt_catch(uiout, mask_all, [&] { write_gcore_file(obfd); });
  if (e.reason < 0) {
    // The file is closed before it is removed. The removal uses corefilename, because close_owned
    // frees the handle's copy of the name.
    close_owned(obfd);
    unlink(corefilename.c_str());
    throw_exception(e);
  }
  fprintf_filtered(kvt_stdout, "Saved corefile %s\n", corefilename.c_str());
  // A failed close is treated as a failed write, so the file is removed here too.
  if (!close_owned(obfd)) {
    unlink(corefilename.c_str());
    error(_("Failed to write %s: %s."), corefilename.c_str(), oxl_errmsg(oxl_get_error()));
  }
}

} // namespace

// Returns an open handle that the caller must close. The handle's name is a separate allocation,
// so it must be freed as well, as close_owned does.
oxl *create_gcore_oxl(const char *filename) {
  // The library keeps the name for the handle's life.
  char *name = xstrdup(filename);
  oxl *obfd = oxl_openw(name, default_gcore_target());
  if (obfd == nullptr) {
    // No handle exists to own the name on this path, so it is freed directly.
    xfree(name);
    error(_("Failed to open '%s' for output."), filename);
  }
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    oxl_set_format(obfd, oxl_core);
    oxl_set_arch_info(obfd, default_gcore_arch());
    // This keeps the architecture but sets its machine number to 0. It reads the architecture back
    // from the handle, so it must follow oxl_set_arch_info.
    oxl_set_arch_mach(obfd, oxl_get_arch(obfd), 0);
  });
  if (e.reason < 0) {
    close_owned(obfd);
    unlink(filename);
    throw_exception(e);
  }
  return obfd;
}

// Works in stages: create the note section, create a section for each region, record the headers,
// then write the contents. Sections must all exist before the header loop, because one added later
// would get no header.
void write_gcore_file(oxl *obfd) {
  int note_size = 0;
  char *note_data = current_target.to_make_corefile_notes(obfd, &note_size);
  // The note bytes are needed until the last step of the function, so the holder keeps them and
  // frees them on leaving.
  std::unique_ptr<char, void (*)(void *)> note_holder(note_data, xfree);

  oxl_section *note_sec = nullptr;
  if (note_data != nullptr && note_size != 0) {
    note_sec = oxl_make_section_anyway_with_flags(obfd, "note0",
                                                  SEC_HAS_CONTENTS | SEC_READONLY | SEC_ALLOC);
    if (note_sec == nullptr)
      error(_("Failed to create 'note' section for corefile: %s"), oxl_errmsg(oxl_get_error()));
    note_sec->vma = 0;
    note_sec->lma = 0;
    note_sec->alignment_power = 0;
    oxl_set_section_size(obfd, note_sec, note_size);
  }

  if (current_target.to_find_memory_regions(gcore_create_callback, obfd) != 0)
    error(_("gcore: failed to get corefile memory sections from target."));

  // One program header a section.
  for (oxl_section *osec = obfd->sections; osec != nullptr; osec = osec->next) {
    // The name's prefix selects the header type: "load" gives 1, "note" gives 4 and other names
    // give 0.
    unsigned long p_type = strncmp(osec->name, "load", 4) == 0   ? 1
                           : strncmp(osec->name, "note", 4) == 0 ? 4
                                                                 : 0;
    // Read permission is always set. A read-only code section ends up with 5, a writable data
    // section with 6 and the note section with 4.
    uint32_t p_flags = 4;
    if ((osec->flags & SEC_READONLY) == 0)
      p_flags |= 2;
    if ((osec->flags & SEC_CODE) != 0)
      p_flags |= 1;
    oxl_section *sections[1] = {osec};
    oxl_record_phdr(obfd, p_type, true, p_flags, false, 0, false, false, 1, sections);
  }

  for (oxl_section *osec = obfd->sections; osec != nullptr; osec = osec->next) {
    gcore_copy_callback(obfd, osec);
  }

  if (note_sec != nullptr &&
      !oxl_set_section_contents(obfd, note_sec, note_data, 0, note_size))
    warning(_("writing note section (%s)"), oxl_errmsg(oxl_get_error()));
}

// Passes FUNC the object files' sections, then the stack, then the heap. The first nonzero result
// from FUNC stops the walk and is returned.
int objfile_find_memory_regions(find_memory_region_ftype func, void *obfd) {
  objfile *objfile;
  obj_section *objsec;
  ALL_OBJFILES(objfile) {
    ALL_OBJFILE_OSECTIONS(objfile, objsec) {
      oxl_section *isec = objsec->the_oxl_section;
      // Either flag is enough, so a section is skipped only when it is neither allocated nor
      // loaded.
      if (isec == nullptr || (isec->flags & (SEC_ALLOC | SEC_LOAD)) == 0)
        continue;
      int ret = func(obj_section_addr(objsec), isec->size, 1,
                     (isec->flags & SEC_READONLY) == 0, (isec->flags & SEC_CODE) != 0, obfd);
      if (ret != 0)
        return ret;
    }
  }

  if (target_has_stack && target_has_registers && has_stack_frames()) {
    kvtarch *arch = get_current_arch();
    frame_record *fi = get_current_frame();
    CORE_ADDR top = get_frame_base(fi);
    CORE_ADDR sp = get_frame_sp(fi);
    // The stack pointer can lie further in than the frame's base, so the innermost of the two
    // becomes the near end of the region.
    if (kvtarch_inner_than(arch, sp, top))
      top = sp;
    frame_record *outer = fi;
    // Walks to the outermost frame, whose base marks the far end of the saved stack.
    for (frame_record *prev = get_prev_frame(outer); prev != nullptr; prev = get_prev_frame(prev))
      outer = prev;
    CORE_ADDR bottom = get_frame_base(outer);
    // FUNC needs the lower address first. On a stack growing down, with sp at 0xbffff000 and the
    // outermost base at 0xbffff800, the swap gives a start of 0xbffff000 and a size of 0x800.
    if (top < bottom)
      std::swap(top, bottom);
    int ret = func(bottom, top - bottom, 1, 1, 0, obfd);
    if (ret != 0)
      return ret;
  }

  CORE_ADDR heap_bottom, heap_top;
  if (derive_heap_segment(exec_oxl, &heap_bottom, &heap_top)) {
    int ret = func(heap_bottom, heap_top - heap_bottom, 1, 1, 0, obfd);
    if (ret != 0)
      return ret;
  }
  return 0;
}

void _initialize_gcore(void) {
  add_com("generate-core-file", class_files, gcore_command,
          _("Save a core file with the current state of the debugged process.\n"
            "Argument is optional filename.  Default filename is 'core.<process_id>'."));
  add_com_alias("gcore", "generate-core-file", class_files, 1);
  // Registers the walk above with the executable layer, which has no direct reference to it in its
  // header.
  exec_set_find_memory_regions(objfile_find_memory_regions);
}
