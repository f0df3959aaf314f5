// Trace files: tsave writes the target's status, its trace state variable
// and tracepoint definitions (in the text forms stubs use) and then its
// raw trace buffer; the "tfile" target reads such a file back and serves
// the registers, memory and variables of the frame selected in it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <readline/tilde.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kvt/arch/kvtarch.h"
#include "kvt/arch/regcache.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-cmds.h"
#include "kvt/cli/cli-decode.h"
#include "kvt/completer.h"
#include "kvt/exceptions.h"
#include "kvt/infrun/infrun.h"
#include "kvt/remote/remote.h"
#include "kvt/target/exec.h"
#include "kvt/target/inferior.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/target/thread.h"
#include "kvt/top.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/utils.h"
#include "kvt/value/value.h"
#include "oxl/oxl.h"

namespace {

// Eight bytes are written and compared, without the terminating null. The hex escape ends after 7f
// because T is not a hex digit. The text lines start at offset 8, which trace_save and
// tfile_read_file both rely on.
const char trace_file_header[] = "\x7fTRACE0\n";
// Longer than any line tsave writes; a reader must not take unbounded ones.
const size_t max_trace_line = 65535;
// What tsave asks the target for at a time.
const LONGEST raw_chunk = 2000;

// ---- Writing ----

std::string hex_text(const char *text) {
  // Two digits per byte: "Ab" becomes 4162. In hex a name or message can hold a newline, colon or
  // semicolon without being taken for the punctuation of its line.
  size_t len = strlen(text);
  std::string out(len * 2, '0');
  bin2hex(reinterpret_cast<const unsigned char *>(text), out.data(), static_cast<int>(len));
  return out;
}

// Owns the stream as long as fp is set. An error that leaves trace_save closes and deletes the
// file through the destructor; a finished save takes fp away first.
struct trace_file_writer {
  FILE *fp = nullptr;
  std::string name; // expanded, for the system's error texts

  // A save that failed half way leaves no file that looks like a trace.
  ~trace_file_writer() {
    if (fp != nullptr) {
      fclose(fp);
      unlink(name.c_str());
    }
  }
  void write(const void *data, size_t len) {
    if (len != 0 && fwrite(data, 1, len, fp) != len)
      perror_with_name(name.c_str());
  }
  void write(const std::string &s) { write(s.data(), s.size()); }
};

// Numbers are in hex, so ten frames give ";tframes:a". Leaving out disconn or circular means 0 to
// tfile_read_file, which presets both fields before it parses the line.
std::string status_line(const trace_status *ts) {
  char buf[64];
  std::string line = "status ";
  line += ts->running ? "1" : "0";
  line += ";";
  int reason = ts->stop_reason;
  // The range test keeps the index inside the name table; a reason beyond it is written as
  // tunknown.
  line += reason >= 0 && reason <= tracepoint_error ? stop_reason_names[reason] : "tunknown";
  // An error without a description still gets its colon, which leaves an empty field before the
  // tracepoint number.
  if (ts->stop_reason == tracepoint_error) {
    line += ":";
    line += hex_text(ts->error_desc != nullptr ? ts->error_desc : "");
  }
  snprintf(buf, sizeof buf, ":%x", static_cast<unsigned>(ts->stopping_tracepoint));
  line += buf;
  struct {
    const char *name;
    int value;
  } const counts[] = {{"tframes", ts->traceframe_count},
                      {"tcreated", ts->traceframes_created},
                      {"tfree", ts->buffer_free},
                      {"tsize", ts->buffer_size}};
  // A negative count stands for "not known" and is left out. Zero is a real count and is written.
  for (const auto &c : counts)
    if (c.value >= 0) {
      snprintf(buf, sizeof buf, ";%s:%x", c.name, static_cast<unsigned>(c.value));
      line += buf;
    }
  if (ts->disconnected_tracing) {
    snprintf(buf, sizeof buf, ";disconn:%x", static_cast<unsigned>(ts->disconnected_tracing));
    line += buf;
  }
  if (ts->circular_buffer) {
    snprintf(buf, sizeof buf, ";circular:%x", static_cast<unsigned>(ts->circular_buffer));
    line += buf;
  }
  return line + "\n";
}

// One "tp Z" line; a text the reader could not take back is left out.
void write_source_line(trace_file_writer &w, int num, ULONGEST addr, const char *kind,
                       const char *text) {
  // Hex doubles the text; the rest is room for the kind and the numeric fields. The cap of 65531
  // includes the terminating null, so a line has at most 4 + 65530 = 65534 characters, which
  // read_text_line still accepts.
  size_t size = 2 * strlen(text) + strlen(kind) + 80;
  if (size > max_trace_line - 4)
    size = max_trace_line - 4;
  std::vector<char> buf(size);
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    encode_source_string(num, addr, kind, text, buf.data(), static_cast<int>(size));
  });
  // An error costs this one source line and a warning, not the whole save. A quit is passed on, so
  // that the user can still stop the command.
  if (e.reason < 0) {
    if (e.reason == reason_quit)
      throw_exception(e);
    warning("%s", e.message != nullptr ? e.message : "");
    return;
  }
  w.write(std::string("tp Z") + buf.data() + "\n");
}

// Tracepoint 3 at 0x401000, enabled, with no steps or passes, gives "tp T3:401000:E:0:0". The
// optional parts follow in a fixed order: F or S for the kind, then X for the condition.
std::string tracepoint_line(const uploaded_tp *utp) {
  char buf[128];
  snprintf(buf, sizeof buf, "tp T%x:%s:%c:%x:%x", static_cast<unsigned>(utp->number),
           phex_nz(utp->address, sizeof(utp->address)), utp->enabled ? 'E' : 'D',
           static_cast<unsigned>(utp->steps), static_cast<unsigned>(utp->passes));
  std::string line = buf;
  if (utp->kind == bp_fast_tracepoint) {
    snprintf(buf, sizeof buf, ":F%x", static_cast<unsigned>(utp->insn_size));
    line += buf;
  } else if (utp->kind == bp_static_tracepoint) {
    line += ":S";
  }
  // The condition is already hex, two digits per byte, so half its length is the byte count:
  // "2227" gives ":X2,2227".
  if (utp->condition_hex != nullptr) {
    snprintf(buf, sizeof buf, ":X%x,", static_cast<unsigned>(strlen(utp->condition_hex) / 2));
    line += buf;
    line += utp->condition_hex;
  }
  return line + "\n";
}

} // namespace

void trace_save(const char *filename, int target_does_save) {
  // The name is handed over as typed, without tilde expansion, because the path belongs to the
  // target's own file system.
  if (target_does_save) {
    if (current_target.to_save_trace_data(filename) < 0)
      error(_("Target failed to save trace data to '%s'."), filename);
    return;
  }
  // The status is fetched before fopen truncates the file, so an error here leaves an existing
  // file of that name as it was.
  trace_status *ts = current_trace_status();
  current_target.to_get_trace_status(ts);

  trace_file_writer w;
  char *expanded = tilde_expand(filename);
  w.name = expanded;
  free(expanded);
  w.fp = fopen(w.name.c_str(), "wb");
  if (w.fp == nullptr)
    error(_("Unable to open file '%s' for saving trace data (%s)"), filename,
          safe_strerror(errno));

  w.write(trace_file_header, 8);
  char buf[64];
  // A block size of 512 gives "R 200". tfile_read_file refuses a file in which this size is
  // missing or 0.
  snprintf(buf, sizeof buf, "R %x\n", static_cast<unsigned>(trace_regblock_size));
  w.write(buf);
  w.write(status_line(ts));

  uploaded_tsv *uploaded_tsvs = nullptr;
  current_target.to_upload_trace_state_variables(&uploaded_tsvs);
  // Variable 5 with initial value 16, not built in and named "ab", gives "tsv 5:10:0:6162".
  // Without a name the line ends at the last colon.
  for (uploaded_tsv *utsv = uploaded_tsvs; utsv != nullptr; utsv = utsv->next) {
    snprintf(buf, sizeof buf, "tsv %x:%s:%x:", static_cast<unsigned>(utsv->number),
             phex_nz(static_cast<ULONGEST>(utsv->initial), 8),
             static_cast<unsigned>(utsv->is_builtin));
    w.write(std::string(buf) + (utsv->name != nullptr ? hex_text(utsv->name) : "") + "\n");
  }
  free_uploaded_tsvs(&uploaded_tsvs);

  uploaded_tp *uploaded_tps = nullptr;
  current_target.to_upload_tracepoints(&uploaded_tps);
  for (uploaded_tp *utp = uploaded_tps; utp != nullptr; utp = utp->next) {
    w.write(tracepoint_line(utp));
    char pre[64];
    // Number and address are repeated in front of each action, so that the line names its
    // tracepoint without relying on the T line before it.
    snprintf(pre, sizeof pre, "%x:%s:", static_cast<unsigned>(utp->number),
             phex_nz(utp->address, sizeof(utp->address)));
    for (const std::string &a : utp->hit_actions)
      w.write(std::string("tp A") + pre + a + "\n");
    for (const std::string &a : utp->stepping_actions)
      w.write(std::string("tp S") + pre + a + "\n");
    if (utp->location_text != nullptr)
      write_source_line(w, utp->number, utp->address, "at", utp->location_text);
    if (utp->condition_text != nullptr)
      write_source_line(w, utp->number, utp->address, "cond", utp->condition_text);
    for (const std::string &c : utp->command_texts)
      write_source_line(w, utp->number, utp->address, "cmd", c.c_str());
  }
  free_uploaded_tps(&uploaded_tps);

  // The empty line ends the text section: the reader stops there and takes the next byte as the
  // start of the first frame. No line written above may therefore be empty or hold a raw newline.
  w.write("\n");
  std::vector<kvt_byte> chunk(raw_chunk);
  ULONGEST offset = 0;
  // A reply may be shorter than the request. The offset moves on by what came, so after 700 bytes
  // the next request starts at 700. Zero is the normal end; a negative result abandons the save.
  for (;;) {
    QUIT;
    LONGEST got = current_target.to_get_raw_trace_data(chunk.data(), offset, raw_chunk);
    if (got < 0)
      error(_("Failure to get requested trace buffer data"));
    if (got == 0)
      break;
    if (got > raw_chunk)
      got = raw_chunk;
    w.write(chunk.data(), static_cast<size_t>(got));
    offset += static_cast<ULONGEST>(got);
  }
  // frame_at stops at a tracepoint number of 0. The marker is written even after an empty buffer,
  // and its length is given explicitly because a string would end at the first null.
  w.write("\0\0\0\0", 4);
  // Buffered data may reach the disk as late as this flush, so a full disk can show up here. The
  // stream still belongs to w, which deletes the file on failure.
  if (fflush(w.fp) != 0)
    perror_with_name(w.name.c_str());
  FILE *fp = w.fp;
  // Ownership leaves w before the close, since fclose ends the stream even when it fails and the
  // destructor must not close it a second time.
  w.fp = nullptr;
  if (fclose(fp) != 0) {
    unlink(w.name.c_str());
    perror_with_name(w.name.c_str());
  }
}

void trace_save_command(char *args, int from_tty) {
  if (args == nullptr || *args == '\0')
    error_no_arg(_("file in which to save trace data"));
  char **argv = kvt_buildargv(args);
  cleanup *back_to = make_cleanup_freeargv(argv);
  int target_does_save = 0;
  const char *filename = nullptr;
  // The -r option may stand before or after the name, and of several names the last one counts.
  // filename points into argv, so argv is released after the final message.
  for (char **a = argv; a != nullptr && *a != nullptr; a++) {
    if (strcmp(*a, "-r") == 0)
      target_does_save = 1;
    else if (**a == '-')
      error(_("unknown option `%s'"), *a);
    else
      filename = *a;
  }
  if (filename == nullptr)
    error_no_arg(_("file in which to save trace data"));
  trace_save(filename, target_does_save);
  if (from_tty)
    printf_filtered(_("Trace data saved to file '%s'.\n"), filename);
  do_cleanups(back_to);
}

// ---- Reading ----

namespace {

target_ops tfile_ops;

// -1 while no file is open, which makes tfile_close do nothing.
int trace_fd = -1;
std::string trace_filename;
int64_t trace_frames_offset;
// Start of the selected frame's blocks, past its number and size. With cur_data_size it bounds
// what walk_blocks visits; both are 0 when no frame is selected.
int64_t cur_offset;
int32_t cur_data_size;
int cur_frame_number = -1;
// The file's process exists: a file that says it holds no frames makes
// none, and then has no frames to look at whatever follows its text.
bool tfile_process;
constexpr int tfile_pid = 1;

// Reads of the open file through one window, so that walking the frames
// costs a system call per window rather than per field.
struct file_window {
  // bytes holds the file's contents from this offset on. An empty window covers no offset, so the
  // next read fills it.
  int64_t start = 0;
  std::vector<kvt_byte> bytes;

  void reset() {
    start = 0;
    bytes.clear();
  }
  // Up to LEN bytes at OFFSET; fewer only at the end of the file.
  size_t read(int64_t offset, void *out, size_t len) {
    kvt_byte *dst = static_cast<kvt_byte *>(out);
    size_t done = 0;
    // A read may cross windows: 12 bytes at 65530, with bytes 0 to 65535 loaded, copy 6, refill at
    // 65536 and copy the other 6.
    while (done < len) {
      int64_t at = offset + static_cast<int64_t>(done);
      if (at < start || at >= start + static_cast<int64_t>(bytes.size())) {
        if (!fill(at))
          break;
      }
      size_t from = static_cast<size_t>(at - start);
      size_t n = std::min(len - done, bytes.size() - from);
      memcpy(dst + done, bytes.data() + from, n);
      done += n;
    }
    return done;
  }

private:
  bool fill(int64_t at) {
    const size_t window = 64 * 1024;
    bytes.resize(window);
    ssize_t got;
    do
      got = pread(trace_fd, bytes.data(), window, at);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      // The buffer has already been grown to the full window. Emptying it before the error keeps a
      // later read from taking those bytes for file contents.
      bytes.clear();
      perror_with_name(trace_filename.c_str());
    }
    bytes.resize(static_cast<size_t>(got));
    start = at;
    return got > 0;
  }
};

file_window window;

[[noreturn]] void premature_end(void) {
  error(_("Premature end of file while reading trace file"));
}

void tfile_read(int64_t offset, void *buf, size_t len) {
  if (window.read(offset, buf, len) != len)
    premature_end();
}

// Numbers in the frames are in the target's byte order, which need not be the host's.
int byte_order(void) { return kvtarch_byte_order(target_kvtarch); }

// LEN must not exceed the 8 bytes of the buffer; the callers ask for 2, 4 or 8.
ULONGEST read_number(int64_t offset, int len) {
  kvt_byte b[8];
  tfile_read(offset, b, static_cast<size_t>(len));
  return extract_unsigned_integer(b, len, byte_order());
}

// Where the frames are, learnt as the searches walk them: every search
// starts at the first frame, and the file does not change while open.
struct frame_entry {
  int64_t offset; // of the frame's tracepoint number
  int tpnum;
  uint32_t data_size;
};
std::vector<frame_entry> frame_index;
bool index_complete;

// Frame NUM (counted from 0) or null when the frames end before it.
const frame_entry *frame_at(size_t num) {
  while (frame_index.size() <= num && !index_complete) {
    int64_t off = trace_frames_offset;
    if (!frame_index.empty()) {
      const frame_entry &last = frame_index.back();
      // A frame is a 2-byte number, a 4-byte size and that many bytes of blocks. One at offset
      // 1000 with 40 bytes of blocks puts the next at 1046.
      off = last.offset + 6 + last.data_size;
    }
    // The end marker is a tracepoint number of 0: test it before any size.
    int tpnum = static_cast<int16_t>(read_number(off, 2));
    if (tpnum == 0) {
      index_complete = true;
      break;
    }
    uint32_t size = static_cast<uint32_t>(read_number(off + 2, 4));
    frame_index.push_back({off, tpnum, size});
  }
  // The pointer leads into the vector and is good until a later call adds an entry.
  return num < frame_index.size() ? &frame_index[num] : nullptr;
}

// The address of the tracepoint that made a frame, 0 when no debugger
// tracepoint has its number.
CORE_ADDR traceframe_address(int tpnum, std::map<int, CORE_ADDR> &known) {
  // Failed lookups are remembered too, as address 0. The map belongs to one search, so the next
  // one sees tracepoints that have changed in the meantime.
  auto it = known.find(tpnum);
  if (it != known.end())
    return it->second;
  CORE_ADDR addr = 0;
  breakpoint *t = get_tracepoint_by_number_on_target(tpnum);
  if (t != nullptr && t->loc != nullptr)
    addr = t->loc->address;
  known[tpnum] = addr;
  return addr;
}

// Returns the number of the frame found, counted from 0, or -1. A success sets the three cur_
// variables, from which the register, memory and variable readers then work.
int tfile_trace_find(int type, int num, ULONGEST addr1, ULONGEST addr2, int *tpp) {
  std::map<int, CORE_ADDR> addresses;
  if (tpp != nullptr)
    *tpp = -1;
  // Asking for no frame selects none; a search that finds nothing leaves
  // the frame that was selected, as the debugger still shows it when it
  // reports the failure.
  if ((type == tfind_number && num < 0) || !tfile_process) {
    cur_offset = 0;
    cur_data_size = 0;
    cur_frame_number = -1;
    return -1;
  }
  for (size_t n = 0;; n++) {
    QUIT;
    // A search by number asks for its frame directly and is decided in the first round. The others
    // walk from frame 0 until the frames run out.
    const frame_entry *f = frame_at(type == tfind_number ? static_cast<size_t>(num) : n);
    if (f == nullptr)
      return -1;
    bool found = false;
    switch (type) {
    case tfind_number:
      n = static_cast<size_t>(num);
      found = true;
      break;
    case tfind_pc:
      found = traceframe_address(f->tpnum, addresses) == addr1;
      break;
    case tfind_tp:
      found = f->tpnum == num;
      break;
    case tfind_range: {
      CORE_ADDR a = traceframe_address(f->tpnum, addresses);
      // Both ends belong to the range, here and in tfind_outside: for 0x1000 to 0x2000, address
      // 0x2000 is inside and 0x2001 outside.
      found = addr1 <= a && a <= addr2;
      break;
    }
    case tfind_outside: {
      CORE_ADDR a = traceframe_address(f->tpnum, addresses);
      found = a < addr1 || a > addr2;
      break;
    }
    default:
      internal_error(__FILE__, __LINE__, _("unknown tfind type"));
    }
    if (found) {
      if (tpp != nullptr)
        *tpp = f->tpnum;
      cur_offset = f->offset + 6;
      cur_data_size = static_cast<int32_t>(f->data_size);
      cur_frame_number = static_cast<int>(n);
      return static_cast<int>(n);
    }
  }
}

// One block of the selected frame.
struct frame_block {
  char type;
  int64_t data; // offset of what follows the type byte
  // Set for an M block, as tsv and value are for a V block; otherwise these stay 0.
  ULONGEST addr;
  uint32_t length; // of the block's contents
  int tsv;
  LONGEST value;
};

// Calls VISIT for each block of the selected frame until it returns true;
// UNKNOWN_TEXT names the frame as the caller's message does.
template <typename F> void walk_blocks(const char *unknown_text, F visit) {
  int64_t pos = cur_offset;
  // The size is stored signed. The cast restores one of 2 GiB or more, which would otherwise put
  // the end before the start.
  int64_t end = cur_offset + static_cast<uint32_t>(cur_data_size);
  while (pos < end) {
    QUIT;
    kvt_byte type;
    tfile_read(pos, &type, 1);
    frame_block b{};
    b.type = static_cast<char>(type);
    b.data = pos + 1;
    // Bytes between the type byte and the contents. An M block with 4 bytes of memory takes 1 + 10
    // + 4 = 15 bytes, a V block 1 + 12 = 13, an R block 1 plus the register block size.
    int64_t header = 0;
    switch (type) {
    case 'R':
      b.length = static_cast<uint32_t>(trace_regblock_size);
      break;
    case 'M':
      b.addr = read_number(pos + 1, 8);
      b.length = static_cast<uint32_t>(read_number(pos + 9, 2));
      header = 10;
      b.data = pos + 11;
      break;
    case 'V':
      b.tsv = static_cast<int32_t>(read_number(pos + 1, 4));
      b.value = static_cast<LONGEST>(read_number(pos + 5, 8));
      header = 12;
      break;
    default:
      // The length of an unknown block cannot be told, so the walk has no way to step over it.
      error(unknown_text, type, type);
    }
    // The end is checked before VISIT sees the block, so that what the visitor reads of it lies
    // inside the frame.
    int64_t next = pos + 1 + header + b.length;
    if (next > end)
      error(_("Block runs past the end of trace frame %d"), cur_frame_number);
    if (visit(b))
      return;
    pos = next;
  }
}

// REGNO -1 asks for all registers. They come from the frame's R block; without one, only the pc
// may be inferred, from the tracepoint. Registers already valid in REGS are left alone.
void tfile_fetch_registers(target_ops *, regcache *regs, int regno) {
  if (trace_regblock_size == 0)
    return;
  kvtarch *arch = get_regcache_arch(regs);
  int nregs = kvtarch_num_regs(arch);
  bool found = false;
  walk_blocks(_("Unknown block type '%c' (0x%x) in trace frame"), [&](const frame_block &b) {
    if (b.type != 'R')
      return false;
    found = true;
    // Only as far as the raw registers reach: the file sizes no buffer.
    size_t want = 0;
    for (int r = 0; r < nregs; r++)
      want += static_cast<size_t>(register_size(arch, r));
    size_t have = std::min<size_t>(want, b.length);
    std::vector<kvt_byte> block(have);
    tfile_read(b.data, block.data(), have);
    // Registers lie packed in number order. With sizes 8, 8 and 4 and an 18-byte block the first
    // two are supplied; the third would end at 20 and is marked unavailable.
    size_t off = 0;
    int r = 0;
    for (; r < nregs; r++) {
      size_t size = static_cast<size_t>(register_size(arch, r));
      if (off + size > have)
        break;
      if (!regcache_valid_p(regs, r) && (regno == -1 || regno == r)) {
        regcache_raw_supply(regs, r, block.data() + off);
        if (regno == r)
          return true;
      }
      off += size;
    }
    // What the block does not hold has no value to give.
    for (; r < nregs; r++)
      if (!regcache_valid_p(regs, r) && (regno == -1 || regno == r))
        regcache_raw_supply_unavailable(regs, r);
    return true;
  });
  if (found)
    return;

  // Everything is marked first; a pc inferred below then replaces its mark.
  for (int r = 0; r < nregs; r++)
    if (!regcache_valid_p(regs, r))
      regcache_raw_supply_unavailable(regs, r);
  int pc_regno = kvtarch_pc_regnum(arch);
  if (pc_regno < 0 || (regno != -1 && regno != pc_regno))
    return;
  // At a hit the pc is the tracepoint's address. That cannot be relied on with several locations,
  // as the frame does not say which was hit, or with stepping, as the frame may come from a later
  // instruction.
  breakpoint *tp = get_tracepoint(get_tracepoint_number());
  if (tp == nullptr || tp->loc == nullptr)
    return;
  if (tp->loc->next != nullptr) {
    warning(_("Tracepoint %d has multiple locations, cannot infer $pc"), tp->number);
    return;
  }
  if (tp->step_count > 0) {
    warning(_("Tracepoint %d does while-stepping, cannot infer $pc"), tp->number);
    return;
  }
  int size = register_size(arch, pc_regno);
  std::vector<kvt_byte> buf(static_cast<size_t>(size));
  store_unsigned_integer(buf.data(), size, kvtarch_byte_order(arch), tp->loc->address);
  regcache_raw_supply(regs, pc_regno, buf.data());
}

LONGEST tfile_xfer_partial(target_ops *, enum target_object object, const char *,
                           kvt_byte *readbuf, const kvt_byte *writebuf, ULONGEST offset,
                           LONGEST len) {
  if (object != TARGET_OBJECT_MEMORY)
    return -1;
  if (writebuf != nullptr || readbuf == nullptr)
    error(_("tfile_xfer_partial: trace file is read-only"));
  if (len <= 0)
    return 0;
  LONGEST result = -1;
  if (cur_data_size != 0 || cur_offset != 0)
    walk_blocks(_("Unknown block type '%c' (0x%x) in traceframe"), [&](const frame_block &b) {
      // The first block that holds OFFSET answers, as far as that block goes. Eight bytes at
      // 0x100c from a 16-byte block at 0x1000 yield 4, and the rest is left to another request.
      if (b.type != 'M' || offset < b.addr || offset >= b.addr + b.length)
        return false;
      ULONGEST in_block = offset - b.addr;
      LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(b.length - in_block));
      tfile_read(b.data + static_cast<int64_t>(in_block), readbuf, static_cast<size_t>(n));
      result = n;
      return true;
    });
  if (result >= 0)
    return result;
  // Memory the program cannot change comes from the executable.
  if (exec_oxl != nullptr)
    for (oxl_section *s = exec_oxl->sections; s != nullptr; s = s->next) {
      // Both flags are required. A writable section may have changed by the time of the hit, so an
      // uncollected address in it gives -1 rather than its initial contents.
      if ((s->flags & SEC_LOAD) == 0 || (s->flags & SEC_READONLY) == 0)
        continue;
      ULONGEST vma = s->lma;
      if (offset < vma || offset >= vma + s->size)
        continue;
      LONGEST n = std::min<LONGEST>(len, static_cast<LONGEST>(vma + s->size - offset));
      if (!oxl_get_section_contents(exec_oxl, s, readbuf, static_cast<file_ptr>(offset - vma),
                                    static_cast<oxl_size_type>(n)))
        return -1;
      return n;
    }
  return -1;
}

// Returns 1 and sets *VAL when the frame holds the variable; on 0 the caller's *VAL is untouched.
int tfile_get_trace_state_variable_value(int tsvnum, LONGEST *val) {
  int found = 0;
  if (cur_data_size != 0 || cur_offset != 0)
    walk_blocks(_("Unknown block type '%c' (0x%x) in traceframe"), [&](const frame_block &b) {
      if (b.type != 'V' || b.tsv != tsvnum)
        return false;
      *val = b.value;
      found = 1;
      return true;
    });
  return found;
}

// The status read from the file's text section stays in current_trace_status().
int tfile_get_trace_status(trace_status *) { return -1; }

void tfile_files_info(target_ops *) { printf_filtered("Looking at a trace file.\n"); }

// The answer does not depend on a selected frame: without one, memory reads can still be served
// from the executable's read-only sections.
int tfile_yes(target_ops *) { return 1; }

// The file's window, its frame index and the selected frame start afresh.
void forget_frames() {
  // Without this the next file's header would be read from the bytes of the previous one.
  window.reset();
  frame_index.clear();
  index_complete = false;
  cur_offset = 0;
  cur_data_size = 0;
  cur_frame_number = -1;
  tfile_process = false;
}

void tfile_close(int) {
  if (trace_fd < 0)
    return;
  // The file's process goes whichever inferior is current.
  bool had_process = tfile_process;
  inferior_ptid = null_ptid;
  if (had_process && find_inferior_pid(tfile_pid) != nullptr)
    exit_inferior_silent(tfile_pid);
  close(trace_fd);
  trace_fd = -1;
  trace_filename.clear();
  forget_frames();
}

// One line of the text section, without its newline.
std::string read_text_line(int64_t *pos) {
  std::string line;
  for (;;) {
    kvt_byte c;
    if (window.read(*pos, &c, 1) != 1)
      premature_end();
    (*pos)++;
    if (c == '\n')
      return line;
    // The newline is tested first, so a line of exactly 65535 characters is accepted and one more
    // is an error.
    if (line.size() >= max_trace_line)
      error(_("Excessively long lines in trace file"));
    line.push_back(static_cast<char>(c));
  }
}

// The header and the text section of the file just opened, and the process
// that looks at its frames.
void tfile_read_file(int from_tty) {
  char header[8];
  if (window.read(0, header, 8) != 8)
    premature_end();
  if (memcmp(header, trace_file_header, 8) != 0)
    error(_("File is not a valid trace file."));

  // The text may leave these fields out, and values from an earlier session must not show through.
  // A frame count still at -1 after parsing is treated as no frames.
  trace_regblock_size = 0;
  trace_status *ts = current_trace_status();
  ts->from_file = 1;
  ts->running_known = 0;
  ts->stop_reason = trace_stop_reason_unknown;
  ts->traceframe_count = -1;
  ts->buffer_free = 0;
  ts->disconnected_tracing = 0;
  ts->circular_buffer = 0;

  uploaded_tp *uploaded_tps = nullptr;
  uploaded_tsv *uploaded_tsvs = nullptr;
  // These cleanups free both lists whether a parser raises an error or the merges below have
  // finished.
  cleanup *old_chain = make_cleanup(
      [](void *p) { free_uploaded_tps(static_cast<uploaded_tp **>(p)); }, &uploaded_tps);
  make_cleanup([](void *p) { free_uploaded_tsvs(static_cast<uploaded_tsv **>(p)); },
               &uploaded_tsvs);
  int64_t pos = 8;
  for (;;) {
    std::string line = read_text_line(&pos);
    if (line.empty())
      break;
    if (line.compare(0, 2, "R ") == 0) {
      const char *p = line.c_str() + 2;
      ULONGEST size = 0;
      // Digits are taken until the size passes INT_MAX. The last shift thus yields less than 2 to
      // the 35th, which cannot overflow, and the result is capped below.
      while (isxdigit(static_cast<unsigned char>(*p)) && size <= INT_MAX)
        size = size << 4 | static_cast<ULONGEST>(fromhex(*p++));
      trace_regblock_size = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    } else if (line.compare(0, 7, "status ") == 0) {
      parse_trace_status(line.data() + 7, ts);
    } else if (line.compare(0, 3, "tp ") == 0) {
      parse_tracepoint_definition(line.data() + 3, &uploaded_tps);
    } else if (line.compare(0, 4, "tsv ") == 0) {
      parse_tsv_definition(line.data() + 4, &uploaded_tsvs);
    } else {
      warning(_("Ignoring trace file definition \"%s\""), line.c_str());
    }
  }
  merge_uploaded_trace_state_variables(&uploaded_tsvs);
  merge_uploaded_tracepoints(&uploaded_tps);
  do_cleanups(old_chain);

  trace_frames_offset = pos;
  if (trace_regblock_size == 0)
    error(_("No register block size recorded in trace file"));
  if (ts->traceframe_count <= 0) {
    warning(_("No traceframes present in this file."));
    return;
  }
  inferior_appeared(current_inferior(), tfile_pid);
  inferior_ptid = pid_to_ptid(tfile_pid);
  add_thread_silent(inferior_ptid);
  // Set before post_create_inferior, so that if it fails tfile_close still knows there is a
  // process to remove.
  tfile_process = true;
  post_create_inferior(&tfile_ops, from_tty);
}

void tfile_open(char *arg, int from_tty) {
  target_preopen(from_tty);
  if (arg == nullptr || *arg == '\0')
    error(_("No trace file specified."));
  char *expanded = tilde_expand(arg);
  std::string filename = expanded;
  free(expanded);
  // An absolute name keeps later error texts right after the current directory changes.
  if (filename[0] != '/')
    filename = std::string(current_directory) + "/" + filename;

  // The new file is opened before the old target is dropped, so a mistyped name leaves the trace
  // file in use as it is.
  int fd;
  do
    fd = open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    perror_with_name(filename.c_str());

  // Must come before trace_fd is overwritten, so that a tfile_close run from here still finds the
  // earlier file's descriptor.
  unpush_target(&tfile_ops);
  push_target(&tfile_ops);
  trace_filename = filename;
  trace_fd = fd;
  forget_frames();

  // A file refused half-way is not left open as the target: its frames
  // would be searched with no process to hold their registers.
  kvt_exception ex = kvt_catch(uiout, mask_all, [&] { tfile_read_file(from_tty); });
  if (ex.reason < 0) {
    unpush_target(&tfile_ops);
    throw_exception(ex);
  }
}

} // namespace

void add_tracefile_commands(void) {
  // The hooks share the file-level state above, so one trace file can be open at a time.
  tfile_ops.to_shortname = "tfile";
  tfile_ops.to_longname = "Local trace dump file";
  tfile_ops.to_doc = "Use a trace file as a target.  Specify the filename of the trace file.";
  tfile_ops.to_open = tfile_open;
  tfile_ops.to_close = tfile_close;
  tfile_ops.to_fetch_registers = tfile_fetch_registers;
  tfile_ops.to_xfer_partial = tfile_xfer_partial;
  tfile_ops.to_files_info = tfile_files_info;
  tfile_ops.to_get_trace_status = tfile_get_trace_status;
  tfile_ops.to_trace_find = tfile_trace_find;
  tfile_ops.to_get_trace_state_variable_value = tfile_get_trace_state_variable_value;
  tfile_ops.to_stratum = process_stratum;
  tfile_ops.to_has_all_memory = tfile_yes;
  tfile_ops.to_has_memory = tfile_yes;
  tfile_ops.to_has_stack = tfile_yes;
  tfile_ops.to_has_registers = tfile_yes;
  tfile_ops.to_magic = OPS_MAGIC;
  add_target(&tfile_ops);

  cmd_list_element *c = add_com("tsave", class_trace, trace_save_command,
                                _("Save the trace data to a file.\n"
                                  "Use the '-r' option to direct the target to save directly to "
                                  "the file,\nusing its own filesystem."));
  set_cmd_completer(c, filename_completer);
}
