// Semihosting: Demon, Angel and RedBoot software interrupts served through
// the host callbacks, and the low-memory set-up of the monitor.
#include "sim/arm/emcor.h"

#include "sim/common/callback.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

// Serves the software interrupts of the simulated program. Emcor_OSHandleSWI offers each number to
// the Demon, Angel and RedBoot decoders that the mask enables, then handles the monitor's own
// numbers, and last enters the program's handler in supervisor mode. The decoders take arguments
// from registers or a parameter block in guest memory and share helpers that call the host through
// Emcor_Callback, leaving a result in r0 and an error number in the OS block. Emcor_OSInit has to
// come first: it makes that block and writes the vectors and the floating-point image into guest
// memory.
ARMword Emcor_SWIMask = ~0u;
host_callback *Emcor_Callback = &default_callback;

void Emcor_HostPrintf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  Emcor_Callback->vprintf_filtered(Emcor_Callback, format, ap);
  va_end(ap);
}

namespace {

constexpr ARMword kDemonCommandLine = 0xF00;
// Reported to the guest when the state carries no memory size of its own.
constexpr ARMword kDefaultMemSize = 0x80000;
// Just below the vector table that Emcor_OSInit writes at 0x840, so a stack growing down stays
// clear of it.
constexpr ARMword kStackPointer = 0x800;
constexpr ARMword kSavedUndefVector = 0x2184;
// Counts the terminating zero, so the longest name has 1023 characters.
constexpr unsigned kNameLimit = 1024;
// Guest lengths are served through a host buffer of at most this size.
constexpr ARMword kIOChunk = 0x10000;

constexpr ARMword kAngelSWI = 0x123456;
// A Thumb SWI has room for only 8 bits of number, hence a second number for the same calls.
constexpr ARMword kAngelThumbSWI = 0xAB;
constexpr ARMword kRedBootSWI = 0x180001;
constexpr ARMword kBreakpointSWI = 0x180000;

constexpr ARMword kApplicationExit = 0x20026;

// The file through which an Angel monitor announces its extensions: a magic
// word and one byte of feature bits, the extended exit (bit 0) and ":tt"
// opened for appending as the standard error (bit 1).  The console serves
// that open as it serves any write (standard output), but the second bit
// must be announced all the same: C libraries that find the features file
// open ":tt" for their standard output only where that bit is set, and
// without it every line such a program prints would be lost.
constexpr char kFeaturesName[] = ":semihosting-features";
constexpr unsigned char kFeatures[] = {'S', 'H', 'F', 'B', 0x03};
constexpr ARMword kFeaturesSize = sizeof kFeatures;
// Its handles lie above every target fd of the host callbacks.
constexpr ARMword kFeaturesHandle = 0x40;
// Marks a free slot in features_pos. It can never be a read position, as seeks to negative values
// are refused.
constexpr ARMword kHandleClosed = 0xFFFFFFFF;

// Indexed by the semihosting open mode, 0 to 11, which follows fopen's order r, r+, w, w+, a, a+.
// The two entries of a pair are the text and binary forms, which are opened alike: 4 and 5 both
// create and truncate.
const int open_flags[12] = {
    TARGET_O_RDONLY, TARGET_O_RDONLY,
    TARGET_O_RDWR, TARGET_O_RDWR,
    TARGET_O_WRONLY | TARGET_O_CREAT | TARGET_O_TRUNC, TARGET_O_WRONLY | TARGET_O_CREAT | TARGET_O_TRUNC,
    TARGET_O_RDWR | TARGET_O_CREAT | TARGET_O_TRUNC, TARGET_O_RDWR | TARGET_O_CREAT | TARGET_O_TRUNC,
    TARGET_O_WRONLY | TARGET_O_APPEND | TARGET_O_CREAT, TARGET_O_WRONLY | TARGET_O_APPEND | TARGET_O_CREAT,
    TARGET_O_RDWR | TARGET_O_APPEND | TARGET_O_CREAT, TARGET_O_RDWR | TARGET_O_APPEND | TARGET_O_CREAT,
};

host_callback *CB() { return Emcor_Callback; }

// Runs after successful calls too, so r0 and not the error number tells the guest whether a call
// failed.
void Err(Emcor_State *s) { s->os_block->error_number = static_cast<ARMword>(CB()->get_errno(CB())); }

ARMword MemSize(Emcor_State *s) { return s->mem_size ? s->mem_size : kDefaultMemSize; }

// On false the guest's r0 and error number are already set, and the caller just returns.
bool ReadName(Emcor_State *s, ARMword address, char *buf) {
  for (unsigned i = 0; i < kNameLimit; i++) {
    buf[i] = static_cast<char>(Emcor_SafeReadByte(s, address + i));
    if (buf[i] == 0)
      return true;
  }
  s->os_block->error_number = static_cast<ARMword>(cb_host_to_target_errno(CB(), ENAMETOOLONG));
  s->reg[0] = static_cast<ARMword>(-1);
  return false;
}

// For failures found here and not by a host call: the host's errno value is translated to the
// target's numbering first.
void Fail(Emcor_State *s, int host_errno) {
  s->os_block->error_number = static_cast<ARMword>(cb_host_to_target_errno(CB(), host_errno));
  s->reg[0] = static_cast<ARMword>(-1);
}

// The features file opens for reading only, as a file of the host would
// that no one may write.
void OpenFeatures(Emcor_State *s, ARMword mode) {
  // Modes 0 and 1 are the two that read without writing.
  if (mode > 1)
    return Fail(s, EACCES);
  // The first free slot gives the handle: slot 2 becomes 0x42. With no slot left the open fails
  // with EMFILE.
  for (ARMword i = 0; i < OS_FEATURES_HANDLES; i++)
    if (s->os_block->features_pos[i] == kHandleClosed) {
      s->os_block->features_pos[i] = 0;
      s->reg[0] = kFeaturesHandle + i;
      return;
    }
  Fail(s, EMFILE);
}

// The read position of an open handle of the features file, or none.
ARMword *FeaturesPos(Emcor_State *s, ARMword handle) {
  // The first test keeps the subtraction in the second from wrapping for small handles.
  if (handle < kFeaturesHandle || handle - kFeaturesHandle >= OS_FEATURES_HANDLES)
    return nullptr;
  ARMword *pos = &s->os_block->features_pos[handle - kFeaturesHandle];
  return *pos == kHandleClosed ? nullptr : pos;
}

// Only Angel passes features as true; for Demon and RedBoot the features name is an ordinary host
// file name.
void Open(Emcor_State *s, ARMword name, ARMword mode, bool features = false) {
  char buf[kNameLimit];
  if (!ReadName(s, name, buf))
    return;
  // A larger mode would index past the end of open_flags.
  if (mode > 11)
    return Fail(s, EINVAL);
  // The console needs no host open: reading modes get descriptor 0, the others descriptor 1.
  if (std::strcmp(buf, ":tt") == 0) {
    s->reg[0] = mode <= 1 ? 0 : 1;
    return;
  }
  if (features && std::strcmp(buf, kFeaturesName) == 0)
    return OpenFeatures(s, mode);
  s->reg[0] = static_cast<ARMword>(CB()->open(CB(), buf, open_flags[mode]));
  Err(s);
}

void Remove(Emcor_State *s, ARMword name) {
  char buf[kNameLimit];
  if (!ReadName(s, name, buf))
    return;
  s->reg[0] = static_cast<ARMword>(CB()->unlink(CB(), buf));
  Err(s);
}

void Rename(Emcor_State *s, ARMword from, ARMword to) {
  char a[kNameLimit], b[kNameLimit];
  if (!ReadName(s, from, a) || !ReadName(s, to, b))
    return;
  s->reg[0] = static_cast<ARMword>(CB()->rename(CB(), a, b));
  Err(s);
}

// Leaves in r0 the number of bytes not written: 0 when all went out, 40 if the host took 60 of
// 100. A host error gives -1 even when earlier chunks were written.
void Write(Emcor_State *s, ARMword fd, ARMword address, ARMword length) {
  // A length of 0x25000 goes out as 0x10000, 0x10000 and 0x5000 bytes, so a guest cannot make the
  // host allocate whatever it names.
  ARMword chunk = length < kIOChunk ? length : kIOChunk;
  auto *buf = static_cast<char *>(std::malloc(chunk ? chunk : 1));
  if (buf == nullptr) {
    CB()->printf_filtered(CB(), "sim: Unable to write 0x%lx bytes - out of memory\n", static_cast<unsigned long>(length));
    return;
  }
  ARMword done = 0;
  int result = 0;
  while (done < length) {
    ARMword n = length - done < chunk ? length - done : chunk;
    for (ARMword i = 0; i < n; i++)
      buf[i] = static_cast<char>(Emcor_SafeReadByte(s, address + done + i));
    result = CB()->write(CB(), static_cast<int>(fd), buf, static_cast<int>(n));
    if (result == -1)
      break;
    done += static_cast<ARMword>(result);
    // A short write ends the transfer, and the rest shows up in r0.
    if (static_cast<ARMword>(result) < n)
      break;
  }
  // The loop does not run for an empty write, yet the host is still asked once, so that a bad
  // descriptor is reported.
  if (length == 0)
    result = CB()->write(CB(), static_cast<int>(fd), buf, 0);
  std::free(buf);
  s->reg[0] = result == -1 ? static_cast<ARMword>(-1) : length - done;
  Err(s);
}

void Read(Emcor_State *s, ARMword fd, ARMword address, ARMword length) {
  ARMword chunk = length < kIOChunk ? length : kIOChunk;
  auto *buf = static_cast<char *>(std::malloc(chunk ? chunk : 1));
  if (buf == nullptr) {
    CB()->printf_filtered(CB(), "sim: Unable to read 0x%lx bytes - out of memory\n", static_cast<unsigned long>(length));
    return;
  }
  ARMword done = 0;
  int result = 0;
  // The body runs at least once, so even an empty read lets the host reject the descriptor.
  do {
    ARMword n = length - done < chunk ? length - done : chunk;
    result = CB()->read(CB(), static_cast<int>(fd), buf, static_cast<int>(n));
    if (result == -1)
      break;
    for (int i = 0; i < result; i++)
      Emcor_SafeWriteByte(s, address + done + static_cast<ARMword>(i), static_cast<unsigned char>(buf[i]));
    done += static_cast<ARMword>(result);
    // Fewer bytes than asked for means end of file or, on a terminal, the end of a line; asking
    // again could block. 30 bytes for a request of 100 leave 70 in r0, and end of file at once
    // leaves 100.
    if (static_cast<ARMword>(result) < n)
      break;
  } while (done < length);
  std::free(buf);
  s->reg[0] = result == -1 ? static_cast<ARMword>(-1) : length - done;
  Err(s);
}

void Length(Emcor_State *s, ARMword fd) {
  // The descriptor is unsigned here, so a negative one arrives as a huge value and is refused as
  // well.
  if (fd > 20) {
    s->os_block->error_number = 9;
    s->reg[0] = static_cast<ARMword>(-1);
    return;
  }
  int f = static_cast<int>(fd);
  // The size is the offset of the end, so the current position is noted first and put back
  // afterwards.
  long here = CB()->lseek(CB(), f, 0, SEEK_CUR);
  s->reg[0] = static_cast<ARMword>(CB()->lseek(CB(), f, 0, SEEK_END));
  CB()->lseek(CB(), f, here, SEEK_SET);
  Err(s);
}

void Seek(Emcor_State *s, ARMword fd, ARMword pos) {
  long r = CB()->lseek(CB(), static_cast<int>(fd), static_cast<int32_t>(pos), SEEK_SET);
  // Unlike the other file calls this one answers 0 or 1, not -1 on failure.
  s->reg[0] = r < 0 ? 1 : 0;
  Err(s);
}

void Write0(Emcor_State *s, ARMword address) {
  // The string has no length limit: output goes on to the first zero byte, one character per host
  // call.
  for (;; address++) {
    char c = static_cast<char>(Emcor_SafeReadByte(s, address));
    if (c == 0)
      break;
    CB()->write_stdout(CB(), &c, 1);
  }
  Err(s);
}

void CommandLine(Emcor_State *s, ARMword address) {
  const char *text = s->command_text != nullptr ? s->command_text : "";
  // The terminating zero is copied before the loop ends, and a missing command text is stored as
  // an empty string.
  for (size_t i = 0;; i++) {
    Emcor_SafeWriteByte(s, address + static_cast<ARMword>(i), static_cast<unsigned char>(text[i]));
    if (text[i] == 0)
      break;
  }
}

void Clock(Emcor_State *s) {
  // Host processor time, not simulated time. With the million ticks a second that POSIX sets, the
  // result is in hundredths: 2500000 ticks give 250.
  s->reg[0] = static_cast<ARMword>(std::clock() / 10000);
  Err(s);
}

void Time(Emcor_State *s) {
  s->reg[0] = static_cast<ARMword>(CB()->time(CB(), nullptr));
  Err(s);
}

void WriteChar(Emcor_State *s, char c) {
  CB()->write_stdout(CB(), &c, 1);
  Err(s);
}

// Only asks for the stop: the rest of the current call still runs, and its r0 stays for whoever
// reads the exit status.
void Stop(Emcor_State *s) { s->emulate = EMU_STOP; }

// The SWI number itself names the call and the arguments start in r0. False means that the number
// is not Demon's, and Emcor_OSHandleSWI goes on to the next decoder.
bool Demon(Emcor_State *s, ARMword number) {
  ARMword *r = s->reg;
  switch (number) {
  case 0x00: WriteChar(s, static_cast<char>(r[0])); return true;
  case 0x02: Write0(s, r[0]); return true;
  // Hands the guest the address of its command line in r0 and the memory size in r1, and writes
  // the text there.
  case 0x10:
    r[0] = kDemonCommandLine;
    r[1] = MemSize(s);
    CommandLine(s, kDemonCommandLine);
    return true;
  case 0x11: Stop(s); return true;
  case 0x60: r[0] = s->os_block->error_number; return true;
  case 0x61: Clock(s); return true;
  case 0x63: Time(s); return true;
  case 0x64: Remove(s, r[0]); return true;
  case 0x65: Rename(s, r[0], r[1]); return true;
  case 0x66: Open(s, r[0], r[1]); return true;
  case 0x68:
    r[0] = static_cast<ARMword>(CB()->close(CB(), static_cast<int>(r[0])));
    Err(s);
    return true;
  case 0x69: Write(s, r[0], r[1], r[2]); return true;
  case 0x6A: Read(s, r[0], r[1], r[2]); return true;
  case 0x6B: Seek(s, r[0], r[1]); return true;
  case 0x6C: Length(s, r[0]); return true;
  case 0x6E:
    r[0] = static_cast<ARMword>(CB()->isatty(CB(), static_cast<int>(r[0])));
    Err(s);
    return true;
  default: return false;
  }
}

// The Angel calls on a handle of the features file, whose parameter block
// starts with the handle; false for any other fd.
bool AngelFeatures(Emcor_State *s, ARMword reason, ARMword block) {
  // A handle that is closed or out of range gives no position, and the call then goes to the host
  // like any other descriptor.
  ARMword *pos = FeaturesPos(s, Emcor_ReadWord(s, block));
  if (pos == nullptr)
    return false;
  ARMword *r = s->reg;
  auto p = [&](unsigned i) { return Emcor_ReadWord(s, block + 4 * i); };
  switch (reason) {
  case 0x02: *pos = kHandleClosed; r[0] = 0; break;
  // The file is open for reading only, so every write to it fails.
  case 0x05: Fail(s, EBADF); break;
  case 0x06: {
    const ARMword at = p(1), length = p(2);
    // A seek may have left the position past the end; the test keeps the subtraction from
    // wrapping. From position 3, a request for 10 bytes copies 2, moves to 5 and leaves 8 in r0.
    ARMword n = *pos < kFeaturesSize ? kFeaturesSize - *pos : 0;
    if (n > length)
      n = length;
    for (ARMword i = 0; i < n; i++)
      Emcor_SafeWriteByte(s, at + i, kFeatures[*pos + i]);
    *pos += n;
    r[0] = length - n;
    break;
  }
  case 0x09:
    r[0] = 0;
    s->os_block->error_number = static_cast<ARMword>(cb_host_to_target_errno(CB(), ENOTTY));
    break;
  case 0x0A:
    // Refusing negative positions also keeps a seek from storing the value that marks the slot
    // closed.
    if (static_cast<int32_t>(p(1)) < 0) {
      s->os_block->error_number = static_cast<ARMword>(cb_host_to_target_errno(CB(), EINVAL));
      r[0] = 1;
    } else {
      *pos = p(1);
      r[0] = 0;
    }
    break;
  case 0x0C: r[0] = kFeaturesSize; break;
  default: return false;
  }
  return true;
}

// r0 holds the reason and r1 its argument, for many reasons the address of a block of words. These
// are read on demand through p, because for others r1 is a string, a character's address or an
// exit reason.
unsigned Angel(Emcor_State *s) {
  ARMword *r = s->reg;
  const ARMword block = r[1];
  auto p = [&](unsigned i) { return Emcor_ReadWord(s, block + 4 * i); };
  switch (r[0]) {
  case 0x02: case 0x05: case 0x06: case 0x09: case 0x0A: case 0x0C:
    // Tried before the host, which knows nothing of these handles. Only reasons whose block begins
    // with a handle come here.
    if (AngelFeatures(s, r[0], block))
      return 1;
    break;
  default: break;
  }
  switch (r[0]) {
  case 0x01: Open(s, p(0), p(1), true); break;
  case 0x02:
    r[0] = static_cast<ARMword>(CB()->close(CB(), static_cast<int>(p(0))));
    Err(s);
    break;
  case 0x03: WriteChar(s, static_cast<char>(Emcor_SafeReadByte(s, r[1]))); break;
  case 0x04: Write0(s, r[1]); break;
  case 0x05: Write(s, p(0), p(1), p(2)); break;
  case 0x06: Read(s, p(0), p(1), p(2)); break;
  case 0x09:
    r[0] = static_cast<ARMword>(CB()->isatty(CB(), static_cast<int>(p(0))));
    Err(s);
    break;
  case 0x0A: Seek(s, p(0), p(1)); break;
  case 0x0C: Length(s, p(0)); break;
  case 0x0E: Remove(s, p(0)); break;
  // Word 1 of the block is the first name's length, which is not needed as names end in a zero;
  // the second name's address is word 2.
  case 0x0F: Rename(s, p(0), p(2)); break;
  case 0x10: Clock(s); break;
  case 0x11: Time(s); break;
  case 0x13: r[0] = s->os_block->error_number; break;
  case 0x15: CommandLine(s, p(0)); break;
  // Word 0 of the block points to the four words to fill: with the default size they become 0,
  // 0x80000, 0x80000 and 0x80000.
  case 0x16: {
    ARMword at = p(0);
    Emcor_WriteWord(s, at, 0);
    for (unsigned i = 1; i < 4; i++)
      Emcor_WriteWord(s, at + 4 * i, MemSize(s));
    break;
  }
  case 0x18:
    // Here r1 is the exit reason itself and not a block address. The application exit leaves 0 in
    // r0, other reasons all ones.
    r[0] = r[1] == kApplicationExit ? 0 : 0xFFFFFFFF;
    Stop(s);
    break;
  case 0x20: // the extended exit: an application exit carries its status
    // The block holds reason and status: {0x20026, 3} leaves 3 in r0.
    r[0] = p(0) == kApplicationExit ? p(1) : 0xFFFFFFFF;
    Stop(s);
    break;
  case 0x20023:
    r[0] = 0xFFFFFFFF;
    Stop(s);
    break;
  case 0x20026:
    r[0] = 0;
    Stop(s);
    break;
  case 0xFFFFFFFF: break;
  // An unknown reason stops the run and is reported as unhandled.
  default:
    Stop(s);
    return 0;
  }
  return 1;
}

// The call number is in r0 and the arguments follow directly in r1 to r3, with no parameter block.
unsigned RedBoot(Emcor_State *s) {
  ARMword *r = s->reg;
  switch (r[0]) {
  case 1:
    r[0] = r[1];
    Stop(s);
    return 1;
  case 2: Open(s, r[1], r[2]); return 1;
  case 3:
    r[0] = static_cast<ARMword>(CB()->close(CB(), static_cast<int>(r[1])));
    Err(s);
    return 1;
  case 4: Read(s, r[1], r[2], r[3]); return 1;
  case 5: Write(s, r[1], r[2], r[3]); return 1;
  case 6:
    // Returns the new offset, not the 0 or 1 of Seek, and passes the guest's origin in r3 to the
    // host as it stands.
    r[0] = static_cast<ARMword>(CB()->lseek(CB(), static_cast<int>(r[1]), static_cast<int32_t>(r[2]), static_cast<int>(r[3])));
    Err(s);
    return 1;
  case 17: Time(s); return 1;
  case 1001:
    // A zero pointer means that the guest does not want that value.
    if (r[1] != 0)
      Emcor_WriteWord(s, r[1], MemSize(s));
    if (r[2] != 0)
      Emcor_WriteWord(s, r[2], MemSize(s));
    r[0] = 0;
    return 1;
  default:
    // These numbers are answered with -1 and ENOSYS and count as handled; those beyond them leave
    // r0 alone and return 0.
    if ((r[0] >= 7 && r[0] <= 16) || r[0] == 18) {
      CB()->printf_filtered(CB(), "sim: unhandled RedBoot syscall `%d' encountered - returning ENOSYS\n",
                            static_cast<int>(r[0]));
      r[0] = static_cast<ARMword>(-1);
      s->os_block->error_number = static_cast<ARMword>(cb_host_to_target_errno(CB(), ENOSYS));
      return 1;
    }
    CB()->printf_filtered(CB(), "sim: unknown RedBoot syscall '%d' encountered - ignoring\n", static_cast<int>(r[0]));
    return 0;
  }
}

// The floating-point emulator image: its entry reports the unhandled
// instruction through the undefined-instruction soft vector and stops.
void WriteFPEImage(Emcor_State *s) {
  // Word 0 is the instruction SWI 0x91, which Emcor_OSHandleSWI answers by reporting and stopping.
  // The last two words are the entry address and the end marker that Emcor_OSInit looks for; the
  // rest are zero.
  constexpr ARMword words = FPE_SIZE / 4;
  for (ARMword i = 0; i < words; i++) {
    ARMword w = 0;
    if (i == 0)
      w = 0xEF000091;
    else if (i == words - 2)
      w = FPE_BASE;
    else if (i == words - 1)
      w = 0xFFFFFFFF;
    Emcor_WriteWord(s, FPE_BASE + 4 * i, w);
  }
}

} // namespace

// Frees the features handles that an earlier program left open. Emcor_OSInit relies on it too,
// since a new block comes from malloc and a position of 0 would read as an open handle.
void Emcor_OSStartProgram(Emcor_State *s) {
  if (s->os_block == nullptr)
    return;
  for (ARMword &pos : s->os_block->features_pos)
    pos = kHandleClosed;
}

unsigned Emcor_OSInit(Emcor_State *s) {
  if (s->os_block == nullptr) {
    s->os_block = static_cast<Emcor_OSBlock *>(std::malloc(sizeof(Emcor_OSBlock)));
    if (s->os_block == nullptr) {
      std::fprintf(stderr, "OS Memory: %s\n", std::strerror(errno));
      std::exit(15);
    }
  }
  s->os_block->error_pointer = 0;
  s->os_block->error_number = 0;
  Emcor_OSStartProgram(s);
  // Sets the current mode's stack first, then those of four other modes; user mode shares system
  // mode's bank.
  s->reg[13] = kStackPointer;
  for (ARMword mode : {SVC32MODE, ABORT32MODE, UNDEF32MODE, SYSTEM32MODE})
    Emcor_SetReg(s, mode, 13, kStackPointer);
  // Each vector is LDR pc, [pc, #0x838]. As pc reads 8 ahead, the vector at v loads from v +
  // 0x840: the SWI vector at 8 takes the word at 0x848, which sends it to 0xBA0.
  for (ARMword v = 0; v < 0x20; v += 4)
    Emcor_WriteWord(s, v, 0xE59FF838);
  SWI_vector_installed = 0;
  for (ARMword k = 0; k < 8; k++)
    Emcor_WriteWord(s, 0x840 + 4 * k, 0xB80 + 16 * k);
  // These eight words point to the MOV pc, lr stored at 0xC10 below, a handler that returns at
  // once.
  for (ARMword a = 0xAD4; a < 0xB10; a += 8)
    Emcor_WriteWord(s, a, 0xC10);
  // Each 16-byte stub issues SWI 0x90 + k, sets lr to its own fourth word, loads r11 and pc from
  // where r11 points, and on return issues SWI 0x80 + k.
  for (ARMword k = 0; k < 9; k++) {
    Emcor_WriteWord(s, 0xB80 + 16 * k, 0xEF000090 + k);
    Emcor_WriteWord(s, 0xB84 + 16 * k, 0xE1A0E00F);
    Emcor_WriteWord(s, 0xB88 + 16 * k, 0xE89B8800);
    Emcor_WriteWord(s, 0xB8C + 16 * k, 0xEF000080 + k);
  }
  Emcor_WriteWord(s, 0xC10, 0xE1A0F00E);
  Emcor_ConsolePrint(s, ", Demon 1.01");

  WriteFPEImage(s);
  ARMword at = FPE_BASE + FPE_SIZE;
  // Walks down from the end of the image to the marker word; the word below it is the entry
  // address.
  for (;;) {
    ARMword w = Emcor_ReadWord(s, at);
    if (w == 0xFFFFFFFF)
      break;
    if (s->big_endian && (w & 0x80000000) == 0)
      Emcor_WriteWord(s, at, __builtin_bswap32(w));
    at -= 4;
  }
  ARMword entry = Emcor_ReadWord(s, at - 4);
  // The old vector word must be saved before the next line replaces it.
  Emcor_WriteWord(s, kSavedUndefVector, Emcor_ReadWord(s, 4));
  // Builds a branch at address 4. Its offset counts words from 12, two instructions on, hence the
  // 3: an entry of 0x2400 gives 0x8FD, and 12 + 4 * 0x8FD is 0x2400.
  Emcor_WriteWord(s, 4, 0xEA000000 + entry / 4 - 3);
  Emcor_ConsolePrint(s, ", FPE");
  return 1;
}

void Emcor_OSExit(Emcor_State *s) {
  std::free(s->os_block);
  s->os_block = nullptr;
}

ARMword Emcor_OSLastErrorP(Emcor_State *s) { return s->os_block->error_pointer; }

unsigned Emcor_OSException(Emcor_State *, ARMword, ARMword) { return 0; }

unsigned Emcor_OSHandleSWI(Emcor_State *s, ARMword number) {
  if ((Emcor_SWIMask & SWI_MASK_DEMON) && Demon(s, number))
    return 1;
  if ((Emcor_SWIMask & SWI_MASK_ANGEL) && (number == kAngelSWI || number == kAngelThumbSWI))
    return Angel(s);
  if ((Emcor_SWIMask & SWI_MASK_REDBOOT) && number == kRedBootSWI)
    return RedBoot(s);
  switch (number) {
  case 0x90:
  case 0x92:
    return 1;
  case 0x91: {
    // The return address of the undefined-instruction entry is 2 past a
    // Thumb instruction and 4 past an ARM one.
    const bool thumb = (Emcor_GetSPSR(s, UNDEF32MODE) >> 5) & 1;
    ARMword at = Emcor_GetReg(s, UNDEF32MODE, 14) - (thumb ? 2 : 4);
    ARMword insn = Emcor_ReadWord(s, at);
    // Picks the halfword out of the word: at an address with bit 1 set the shift is 16 in
    // little-endian order and 0 in big-endian.
    if (thumb)
      insn = (insn >> (8 * ((at & 2) ^ (s->big_endian ? 2 : 0)))) & 0xFFFF;
    CB()->printf_filtered(CB(), "sim: exception: Unhandled Instruction '0x%08x' at 0x%08x.  Stopping.\n", insn,
                          at);
    s->end_condition = END_UNHANDLED;
    Stop(s);
    return 0;
  }
  case kBreakpointSWI:
    s->end_condition = END_BREAKPOINT;
    Stop(s);
    return 1;
  default:
    break;
  }
  // Nobody is left to take the call: the program has installed no SWI vector of its own.
  if (SWI_vector_installed == 0) {
    CB()->printf_filtered(CB(), "sim: unknown SWI encountered - %x - ignoring\n", number);
    return 0;
  }
  ARMword cpsr = Emcor_GetCPSR(s);
  // Must be read before the CPSR write below, which clears the Thumb state.
  ARMword back = s->t_flag ? 2 : 4;
  Emcor_SetSPSR(s, SVC32MODE, cpsr);
  // Enters supervisor mode in ARM state with IRQs off and leaves the FIQ bit as it was. It has to
  // come before the write to register 14, so that the return address lands in the supervisor bank
  // and the caller's own link register survives.
  Emcor_SetCPSR(s, (cpsr & ~0xBFu) | 0x93);
  s->reg[14] = s->reg[15] - back;
  s->pc = 8;
  s->reg[15] = 8;
  s->next_instr = 12;
  return 1;
}
