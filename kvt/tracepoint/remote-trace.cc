// The remote target's side of tracing: the packets that define tracepoints
// and trace state variables on a stub, start, stop and inspect a run,
// select trace frames, read the trace buffer and the stub's own
// definitions back, and list static markers; with the text forms of those
// definitions and of the status line, which trace files share.
#include <cctype>
#include <climits>
#include <cstring>

#include "kvt/arch/kvtarch.h"
#include "kvt/arm/arm-tdep.h"
#include "kvt/breakpoint/breakpoint.h"
#include "kvt/cli/cli-script.h"
#include "kvt/exceptions.h"
#include "kvt/remote/remote.h"
#include "kvt/symtab/objfiles.h"
#include "kvt/target/progspace.h"
#include "kvt/target/target.h"
#include "kvt/top.h"
#include "kvt/tracepoint/ax-kvt.h"
#include "kvt/tracepoint/remote-trace.h"
#include "kvt/tracepoint/tracepoint.h"
#include "kvt/utils.h"
#include "oxl/oxl.h"

namespace {

// The result is sized first, two digits a byte, and bin2hex writes straight into it, so "ab"
// becomes "6162".
std::string hex_of(const std::string &text) {
  std::string out(text.size() * 2, '0');
  bin2hex(reinterpret_cast<const unsigned char *>(text.data()), out.data(),
          static_cast<int>(text.size()));
  return out;
}

// Hex digits (either case) to bytes; stops at the first pair that is not
// hexadecimal.
std::string unhex(const char *hex, size_t max_pairs = SIZE_MAX) {
  std::string out;
  // The second digit is looked at only when the first is one, so a string ending in mid-pair is
  // not read past its terminator: "61623" gives "ab" and the odd digit is dropped. MAX_PAIRS lets
  // a caller stop at a delimiter it has already found.
  while (out.size() < max_pairs && isxdigit(static_cast<unsigned char>(hex[0])) &&
         isxdigit(static_cast<unsigned char>(hex[1]))) {
    out.push_back(static_cast<char>(fromhex(hex[0]) * 16 + fromhex(hex[1])));
    hex += 2;
  }
  return out;
}

// A hexadecimal number at *P, either case, advancing *P; false when there
// are no digits.  Values wider than 64 bits keep their low bits.
bool read_hex(const char **p, ULONGEST *out) {
  // Scans with a copy and stores only on success, so a failed call leaves both *P and *OUT alone;
  // callers count on that to keep a preset 0. "1f:" gives 31 and leaves *P at the colon.
  const char *s = *p;
  ULONGEST v = 0;
  while (isxdigit(static_cast<unsigned char>(*s)))
    v = v << 4 | static_cast<ULONGEST>(fromhex(*s++));
  if (s == *p)
    return false;
  *out = v;
  *p = s;
  return true;
}

// A hexadecimal number with an optional sign, as frame and tracepoint
// numbers come.
bool read_signed_hex(const char **p, LONGEST *out) {
  // The sign is taken on a copy too, so a lone "-" fails with *P still on it. "-1" gives -1.
  const char *s = *p;
  bool neg = *s == '-';
  if (neg)
    s++;
  ULONGEST v;
  if (!read_hex(&s, &v))
    return false;
  *out = neg ? -static_cast<LONGEST>(v) : static_cast<LONGEST>(v);
  *p = s;
  return true;
}

// Numbers from the wire are 64-bit while the fields they go to are int: 0x80000000 becomes
// 0x7fffffff instead of turning negative.
int clamp_int(ULONGEST v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

remote_state *rs(void) { return get_remote_state(); }

// 4 in ARM code; 2 or 4 in Thumb code, by the first halfword.
int instruction_length_at(kvtarch *arch, CORE_ADDR addr) {
  if (!arm_pc_is_thumb(arch, addr))
    return 4;
  kvt_byte b[2];
  // When the halfword cannot be read the answer is 2, the shorter Thumb length, and no error is
  // raised.
  if (target_read_memory(addr, b, 2) != 0)
    return 2;
  // The halfword is put together in the byte order of code, which is asked for separately from
  // data order. Bytes 00 f0 make 0xf000 in little-endian code and 0x00f0 in big-endian code.
  unsigned short inst1 = kvtarch_byte_order_for_code(arch) == OXL_ENDIAN_BIG
                             ? static_cast<unsigned short>(b[0] << 8 | b[1])
                             : static_cast<unsigned short>(b[1] << 8 | b[0]);
  return thumb_insn_size(inst1);
}

// Sends BODY and reads the reply (console output and errors handled).
const char *exchange(const std::string &body) {
  // The pointer returned is the shared packet buffer, which the next exchange overwrites and may
  // move, as its address and size are handed over for the read. A caller that needs the text
  // beyond that must copy it first.
  putpkt(body.c_str());
  remote_get_noisy_reply(&rs()->buffer, &rs()->buffer_size);
  return rs()->buffer;
}

// Hands back the reply just as getpkt leaves it, in the same shared buffer. An "E" reply therefore
// reaches the caller as text, which is why the marker queries test for it themselves.
const char *exchange_plain(const std::string &body) {
  putpkt(body.c_str());
  getpkt(&rs()->buffer, &rs()->buffer_size, 0);
  return rs()->buffer;
}

// For packets whose one good answer is "OK". The empty reply, a stub's way of saying it does not
// know the packet, is tested first so that it is reported as lack of support and not as a bogus
// reply.
void simple_command(const std::string &body) {
  const char *reply = exchange(body);
  if (*reply == '\0')
    error(_("Target does not support this command."));
  if (strcmp(reply, "OK") != 0)
    error(_("Bogus reply from target: %s"), reply);
}

// ---- Operations ----

void remote_trace_init(void) {
  const char *reply = exchange("QTinit");
  if (strcmp(reply, "OK") != 0)
    error(_("Target does not support this command."));
}

void remote_download_command_source(int num, ULONGEST addr, command_line *cmds);

void send_source(int num, ULONGEST addr, const char *kind, const char *text) {
  char buf[2048];
  // A text too long is left out: source never fails a download.
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    std::string body = "QTDPsrc:";
    // Hex doubles the text, so BUF holds a little under 1000 characters of source.
    // encode_source_string raises an error beyond that, and the check below applies the packet
    // size as a second limit; both end up as the warning after the catch.
    encode_source_string(num, addr, kind, text, buf, static_cast<int>(sizeof buf));
    body += buf;
    if (static_cast<long>(body.size()) >= get_remote_packet_size())
      error(_("Source string too long for buffer"));
    const char *reply = exchange(body);
    if (strcmp(reply, "OK") != 0)
      warning(_("Target does not support source download."));
  });
  if (e.reason < 0) {
    // Errors are turned into warnings, but a quit is thrown on, so an interrupt still ends the
    // whole download.
    if (e.reason == reason_quit)
      throw_exception(e);
    // The message goes through "%s" because it may itself contain percent signs.
    warning("%s", e.message != nullptr ? e.message : "");
  }
}

void remote_download_command_source(int num, ULONGEST addr, command_line *cmds) {
  // Nested commands are flattened into a plain sequence of "cmd" strings. A stepping block with
  // one command in it sends three: its own line, the command, and an "end" added here to close the
  // block. Order matters, since parse_tracepoint_definition appends such strings as they arrive.
  for (command_line *cmd = cmds; cmd != nullptr; cmd = cmd->next) {
    QUIT;
    send_source(num, addr, "cmd", cmd->line != nullptr ? cmd->line : "");
    if (cmd->control_type == while_control || cmd->control_type == while_stepping_control) {
      if (cmd->body_count > 0)
        remote_download_command_source(num, addr, cmd->body_list[0]);
      send_source(num, addr, "cmd", "end");
    }
  }
}

// Keeps the low 32 bits and pads to eight digits: 0x8000 becomes "00008000".
std::string addr8(ULONGEST addr) {
  char buf[32];
  snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(addr & 0xffffffffu));
  return buf;
}

// Each location is defined on its own, under the same number but its own address: one definition
// packet, then the action packets, then the optional source strings. An error part way leaves the
// locations already sent defined on the stub.
void remote_download_tracepoint(breakpoint *t) {
  remote_state *r = rs();
  for (bp_location *loc = t->loc; loc != nullptr; loc = loc->next) {
    std::vector<std::string> hit, stepping;
    // The actions are encoded before the first packet goes out, so an error in encoding them sends
    // nothing for this location.
    encode_actions(t, loc, &hit, &stepping);
    ULONGEST tpaddr = loc->address;
    char head[128];
    // Numbers go in hexadecimal. Enabled tracepoint 1 at 0x8000, with no stepping and a pass count
    // of 16, gives "QTDP:1:00008000:E:0:10".
    snprintf(head, sizeof head, "QTDP:%x:%s:%c:%lx:%x", t->number, addr8(tpaddr).c_str(),
             t->enable_state == bp_enabled ? 'E' : 'D', static_cast<unsigned long>(t->step_count),
             static_cast<unsigned>(t->pass_count));
    std::string buf = head;
    if (t->type == bp_fast_tracepoint) {
      if (r->fast_tracepoints_supported) {
        int isize = 0;
        char *msg = nullptr;
        // A fast tracepoint at an address that does not allow one is treated as an internal error.
        // The message belongs to this function and is freed on both paths.
        if (!kvtarch_fast_tracepoint_valid_at(target_kvtarch, tpaddr, &isize, &msg)) {
          xfree(msg);
          internal_error(__FILE__, __LINE__, _("Fast tracepoint not valid during download"));
        }
        xfree(msg);
        // The instruction's length, never one the check left unset.
        if (isize <= 0)
          isize = instruction_length_at(target_kvtarch, tpaddr);
        char f[32];
        snprintf(f, sizeof f, ":F%x", isize);
        buf += f;
      } else {
        // A fast tracepoint can fall back to a regular one: without the ":F" part the packet
        // defines an ordinary tracepoint at the same address.
        warning(_("Target does not support fast tracepoints, downloading %d as regular tracepoint"),
                t->number);
      }
    } else if (t->type == bp_static_tracepoint) {
      // Static tracepoints have no such fallback, so missing support or a missing marker ends the
      // download with an error.
      if (!r->static_tracepoints_supported)
        error(_("Target does not support static tracepoints"));
      static_tracepoint_marker marker;
      // The lookup just proves that a marker exists at the address; what it fills in is not used.
      if (!current_target.to_static_tracepoint_marker_at(tpaddr, &marker))
        error(_("Static tracepoint not valid during download"));
      buf += ":S";
    }
    if (loc->cond != nullptr) {
      if (r->conditional_tracepoints_supported) {
        // The condition travels as agent bytecode: its length in bytes, then two digits for each
        // byte. Three bytes 22 01 27 give ":X3,220127". On a stub without support the condition is
        // dropped with a warning, and the tracepoint then collects on each hit.
        agent_expr_up aexpr(gen_eval_for_expr(tpaddr, loc->cond));
        char x[32];
        snprintf(x, sizeof x, ":X%x,", aexpr->code_len);
        buf += x;
        for (int i = 0; i < aexpr->code_len; i++) {
          char h[3];
          snprintf(h, sizeof h, "%02x", aexpr->code[i]);
          buf += h;
        }
      } else {
        warning(_("Target does not support conditional tracepoints, ignoring tp %d cond"),
                t->number);
      }
    }
    // A trailing "-" tells the stub that more packets for this tracepoint follow. default_collect
    // counts here as well, since it gives a tracepoint something to collect even when it has no
    // commands of its own.
    if ((t->commands != nullptr && t->commands->commands != nullptr) || *default_collect != '\0')
      buf += "-";
    // All of it must fit one packet: nothing is sent otherwise.
    if (static_cast<long>(buf.size()) >= get_remote_packet_size())
      error(_("Tracepoint %d condition too long for tracepoint definition packet"), t->number);
    const char *reply = exchange(buf);
    if (strcmp(reply, "OK") != 0)
      error(_("Target does not support tracepoints."));

    // Every action packet except the very last of both lists ends in "-". With two hit actions and
    // one stepping action, both hit packets carry it and the stepping packet does not.
    for (size_t i = 0; i < hit.size(); i++) {
      QUIT;
      char h[64];
      snprintf(h, sizeof h, "QTDP:-%x:%s:", t->number, addr8(tpaddr).c_str());
      std::string pkt = h + hit[i];
      if (i + 1 < hit.size() || !stepping.empty())
        pkt += "-";
      reply = exchange(pkt);
      if (strcmp(reply, "OK") != 0)
        error(_("Error on target while setting tracepoints."));
    }
    for (size_t i = 0; i < stepping.size(); i++) {
      QUIT;
      char h[64];
      snprintf(h, sizeof h, "QTDP:-%x:%s:", t->number, addr8(tpaddr).c_str());
      std::string pkt = h;
      // "S" goes on the first stepping packet alone and marks where the stepping actions begin;
      // the packets after it continue that list.
      if (i == 0)
        pkt += "S";
      pkt += stepping[i];
      if (i + 1 < stepping.size())
        pkt += "-";
      reply = exchange(pkt);
      if (strcmp(reply, "OK") != 0)
        error(_("Error on target while setting tracepoints."));
    }

    // Source strings come last, when the stub already has the complete tracepoint they refer to.
    // As send_source turns errors into warnings, a failure here leaves the tracepoint itself in
    // place.
    if (remote_protocol_packets[PACKET_TracepointSource].support == PACKET_ENABLE) {
      if (t->addr_string != nullptr)
        send_source(t->number, tpaddr, "at", t->addr_string);
      if (t->cond_string != nullptr)
        send_source(t->number, tpaddr, "cond", t->cond_string);
      remote_download_command_source(t->number, tpaddr,
                                     t->commands != nullptr ? t->commands->commands : nullptr);
    }
  }
}

void remote_download_trace_state_variable(trace_state_variable *tsv) {
  char head[128];
  // A negative initial value is sent in two's complement, so -1 goes as sixteen f digits. The name
  // is in hexadecimal and comes last, so no character in it can be mistaken for a separator.
  snprintf(head, sizeof head, "QTDV:%x:%s:%x:", tsv->number,
           phex(static_cast<ULONGEST>(tsv->initial), 8), tsv->is_builtin);
  std::string buf = head + hex_of(tsv->name);
  if (static_cast<long>(buf.size()) >= get_remote_packet_size())
    error(_("Trace state variable name too long for tsv definition packet"));
  const char *reply = exchange(buf);
  if (*reply == '\0')
    error(_("Target does not support this command."));
  if (strcmp(reply, "OK") != 0)
    error(_("Error on target while downloading trace state variable."));
}

void remote_trace_set_readonly_regions(void) {
  if (exec_oxl == nullptr)
    return;
  std::string buf = "QTro";
  bool any = false;
  long max = get_remote_packet_size();
  for (oxl_section *s = exec_oxl->sections; s != nullptr; s = s->next) {
    // Only sections that are both loaded and read-only qualify: their contents do not change
    // during a run, so the stub may serve them from live memory when a frame did not collect them.
    if ((s->flags & SEC_LOAD) == 0 || (s->flags & SEC_READONLY) == 0)
      continue;
    // The range uses the load address, and its end is exclusive: a section of 0x100 bytes at
    // 0x8000 gives ":00008000,00008100".
    std::string piece = ":" + addr8(s->lma) + "," + addr8(s->lma + s->size);
    // What fits one packet is sent; the rest is named.
    if (static_cast<long>(buf.size() + piece.size()) >= max) {
      warning(_("Too many sections for read-only sections definition packet, stopping at %s"),
              s->name);
      break;
    }
    buf += piece;
    any = true;
  }
  // The reply is read, to keep packets and answers in step, but not checked, so a stub that does
  // not know this packet raises no error here.
  if (any)
    exchange_plain(buf);
}

void remote_trace_start(void) { simple_command("QTStart"); }
void remote_trace_stop(void) { simple_command("QTStop"); }

// Returns 1 while a run is active, 0 when none is, and -1 when the stub cannot trace. In the -1
// cases TS is left untouched, because its fields are reset only after a non-empty reply.
int remote_get_trace_status(trace_status *ts) {
  trace_regblock_size = get_remote_arch_state()->g_packet_size;
  putpkt("qTStatus");
  // A stub that does not trace may also say so with an error; a line lost
  // on the way is not such an answer.
  const char *reply;
  kvt_exception e = kvt_catch(uiout, mask_error, [&] {
    remote_get_noisy_reply(&rs()->buffer, &rs()->buffer_size);
  });
  if (e.reason < 0) {
    // A lost connection must not pass for "no tracing", so that error is thrown on; other errors
    // become -1.
    if (remote_line_lost_p())
      throw_exception(e);
    return -1;
  }
  reply = rs()->buffer;
  if (*reply == '\0')
    return -1;
  ts->from_file = 0;
  ts->running_known = 0;
  ts->stop_reason = trace_stop_reason_unknown;
  ts->traceframe_count = -1;
  ts->buffer_free = 0;
  if (*reply != 'T')
    error(_("Bogus trace status reply from target: %s"), reply);
  // parse_trace_status wants writable text without the leading "T", so "T0;tstop:0" is passed on
  // as "0;tstop:0".
  std::string copy = reply + 1;
  parse_trace_status(copy.data(), ts);
  return ts->running;
}

int remote_trace_find(int type, int num, ULONGEST addr1, ULONGEST addr2, int *tpp) {
  char buf[128];
  switch (type) {
  case tfind_number:
    // The cast makes frame number -1 go out as "ffffffff".
    snprintf(buf, sizeof buf, "QTFrame:%x", static_cast<unsigned>(num));
    break;
  case tfind_pc:
    snprintf(buf, sizeof buf, "QTFrame:pc:%s", phex_nz(addr1, 8));
    break;
  case tfind_tp:
    snprintf(buf, sizeof buf, "QTFrame:tdp:%x", static_cast<unsigned>(num));
    break;
  case tfind_range:
    // Both ends are sent without padding: 0x8000 and 0x8100 give "QTFrame:range:8000:8100". The
    // count given to strncat leaves one byte for the terminator.
    snprintf(buf, sizeof buf, "QTFrame:range:%s:", phex_nz(addr1, 8));
    strncat(buf, phex_nz(addr2, 8), sizeof buf - strlen(buf) - 1);
    break;
  case tfind_outside:
    snprintf(buf, sizeof buf, "QTFrame:outside:%s:", phex_nz(addr1, 8));
    strncat(buf, phex_nz(addr2, 8), sizeof buf - strlen(buf) - 1);
    break;
  default:
    error(_("Unknown trace find type %d"), type);
  }
  const char *reply = exchange(buf);
  if (*reply == '\0')
    error(_("Target does not support this command."));
  std::string copy = reply;
  return parse_trace_find_reply(copy.c_str(), tpp);
}

// Returns 1 and sets *VAL for a reply of "V" and digits. Anything else returns 0 with *VAL
// unchanged, so callers must test the result first. Sixteen f digits read back as -1, matching the
// way initial values are sent.
int remote_get_trace_state_variable_value(int tsvnum, LONGEST *val) {
  char buf[64];
  snprintf(buf, sizeof buf, "qTV:%x", static_cast<unsigned>(tsvnum));
  const char *reply = exchange(buf);
  if (reply[0] == 'V') {
    const char *p = reply + 1;
    ULONGEST uval;
    if (read_hex(&p, &uval)) {
      *val = static_cast<LONGEST>(uval);
      return 1;
    }
  }
  return 0;
}

int remote_save_trace_data(const char *filename) {
  // The name goes in hexadecimal, as a path may hold characters that mean something to the packet
  // protocol. The result is 0 whenever the call returns; failures come as errors.
  std::string buf = "QTSave:" + hex_of(filename);
  if (static_cast<long>(buf.size()) >= get_remote_packet_size())
    error(_("Remote file name too long for trace save packet"));
  simple_command(buf);
  return 0;
}

int remote_upload_tracepoints(uploaded_tp **utpp) {
  const char *reply = exchange_plain("qTfP");
  // "qTfP" asks for the first piece and "qTsP" for each next one, until "l" or an empty reply. The
  // parser gets its own writable copy, apart from the shared buffer. An error reply such as "E01"
  // ends up in the parser, which rejects it as malformed.
  while (*reply != '\0' && *reply != 'l') {
    std::string copy = reply;
    parse_tracepoint_definition(copy.data(), utpp);
    reply = exchange_plain("qTsP");
  }
  return 0;
}

int remote_upload_trace_state_variables(uploaded_tsv **utsvp) {
  const char *reply = exchange_plain("qTfV");
  while (*reply != '\0' && *reply != 'l') {
    std::string copy = reply;
    parse_tsv_definition(copy.data(), utsvp);
    reply = exchange_plain("qTsV");
  }
  return 0;
}

// Asks for LEN bytes from OFFSET, both in hexadecimal: offset 256 and length 16 give
// "qTBuffer:100,10". Returns the number of bytes stored, which may be less than LEN, 0 at the end
// of the buffer, or -1 when the stub does not know the packet.
LONGEST remote_get_raw_trace_data(kvt_byte *buf, ULONGEST offset, LONGEST len) {
  char pkt[64] = "qTBuffer:";
  char *p = pkt + strlen(pkt);
  p += hexnumstr(p, offset);
  *p++ = ',';
  hexnumstr(p, static_cast<ULONGEST>(len));
  const char *reply = exchange(pkt);
  if (*reply == '\0')
    return -1;
  if (*reply == 'l')
    return 0;
  // Only whole hexadecimal pairs, and no more than asked for.
  LONGEST n = 0;
  while (n < len && isxdigit(static_cast<unsigned char>(reply[0])) &&
         isxdigit(static_cast<unsigned char>(reply[1]))) {
    buf[n++] = static_cast<kvt_byte>(fromhex(reply[0]) * 16 + fromhex(reply[1]));
    reply += 2;
  }
  return n;
}

void remote_set_disconnected_tracing(int val) {
  if (rs()->disconnected_tracing_supported) {
    char buf[32];
    snprintf(buf, sizeof buf, "QTDisconnected:%x", val);
    simple_command(buf);
  } else if (val) {
    // Turning the setting off on a stub without the feature is silent, because there is nothing to
    // turn off.
    warning(_("Target does not support disconnected tracing."));
  }
}

// No support flag is consulted here, so a stub that does not know the packet causes an error from
// simple_command even when VAL is 0.
void remote_set_circular_trace_buffer(int val) {
  char buf[32];
  snprintf(buf, sizeof buf, "QTBuffer:circular:%x", val);
  simple_command(buf);
}

// ---- Static markers ----

static_tracepoint_marker_vector *remote_static_tracepoint_markers_by_strid(const char *strid) {
  // Held by a smart pointer so that an error from a reply or from the parser frees the markers
  // gathered so far. On success the caller takes ownership, and it gets null, not an empty vector,
  // when nothing matched.
  std::unique_ptr<static_tracepoint_marker_vector> markers(new static_tracepoint_marker_vector);
  const char *reply = exchange_plain("qTfSTM");
  if (*reply == 'E')
    error(_("Remote failure reply: %s"), reply);
  while (*reply == 'm') {
    std::string copy = reply + 1;
    const char *p = copy.c_str();
    // One reply may hold several definitions separated by commas. The parser leaves P on the comma
    // or on the terminator, so "8000:61:,8010:62:" takes two passes and then stops. A null STRID
    // accepts each marker.
    do {
      static_tracepoint_marker marker;
      parse_static_tracepoint_marker_definition(p, &p, &marker);
      if (strid == nullptr || marker.string_id == strid)
        markers->push_back(marker);
    } while (*p++ == ',');
    reply = exchange_plain("qTsSTM");
    if (*reply == 'E')
      error(_("Remote failure reply: %s"), reply);
  }
  if (markers->empty())
    return nullptr;
  return markers.release();
}

// Returns 1 with MARKER filled, or 0 when the stub reports none there; an "E" reply is raised as
// an error.
int remote_static_tracepoint_marker_at(CORE_ADDR addr, static_tracepoint_marker *marker) {
  char buf[64] = "qTSTMat:";
  hexnumstr(buf + strlen(buf), addr);
  const char *reply = exchange_plain(buf);
  if (*reply == 'E')
    error(_("Remote failure reply: %s"), reply);
  if (*reply == 'm') {
    std::string copy = reply + 1;
    parse_static_tracepoint_marker_definition(copy.c_str(), nullptr, marker);
    return 1;
  }
  return 0;
}

} // namespace

// ---- Text forms ----

int trace_regblock_size;

void parse_trace_status(char *line, trace_status *ts) {
  char *p = line;
  ts->running_known = 1;
  ts->running = *p++ == '1';
  ts->stop_reason = trace_stop_reason_unknown;
  // The old text is freed here, so TS must come in with error_desc either null or heap-allocated,
  // not uninitialised.
  xfree(ts->error_desc);
  ts->error_desc = nullptr;
  // -1 stands for "not reported", which keeps a missing count apart from a real 0.
  ts->traceframe_count = -1;
  ts->traceframes_created = -1;
  ts->buffer_free = -1;
  ts->buffer_size = -1;
  ts->disconnected_tracing = 0;
  ts->circular_buffer = 0;
  // Each pass starts on a ";" and handles one NAME:VALUE field. "1;tframes:5;tfree:100" means
  // running, 5 frames and 256 bytes free, since values are hexadecimal.
  while (*p != '\0') {
    p++; // the ";" before a field, or whatever stands there
    const char *p1 = strchr(p, ':');
    if (p1 == nullptr)
      error(_("Malformed trace status, at %s\nStatus line: '%s'\n"), p, line);
    std::string name(p, static_cast<size_t>(p1 - p));
    const char *v = p1 + 1;
    ULONGEST val = 0;
    // Compared over the length of the name given.
    auto field = [&](const char *n) { return strncmp(name.c_str(), n, name.size()) == 0; };
    // Reads the number and moves P past it. Without digits, VAL keeps the 0 set at the top of the
    // pass and P stays just after the colon.
    auto value = [&]() {
      read_hex(&v, &val);
      p = const_cast<char *>(v);
    };
    if (field(stop_reason_names[trace_buffer_full])) {
      value();
      ts->stop_reason = trace_buffer_full;
    } else if (field(stop_reason_names[trace_never_run])) {
      value();
      ts->stop_reason = trace_never_run;
    } else if (field(stop_reason_names[tracepoint_passcount])) {
      value();
      ts->stop_reason = tracepoint_passcount;
      ts->stopping_tracepoint = clamp_int(val);
    } else if (field(stop_reason_names[tstop_command])) {
      value();
      ts->stop_reason = tstop_command;
    } else if (field(stop_reason_names[trace_disconnected])) {
      value();
      ts->stop_reason = trace_disconnected;
    } else if (field(stop_reason_names[tracepoint_error])) {
      // This field carries text in hexadecimal before the tracepoint number: a value of "6f7073:2"
      // means "ops" at tracepoint 2. Without the second colon the rest of the line is taken as
      // text and the number stays 0.
      const char *colon = strchr(v, ':');
      std::string text;
      if (colon != nullptr) {
        text = unhex(v, static_cast<size_t>(colon - v) / 2);
        v = colon + 1;
        value();
      } else {
        text = unhex(v);
        v += strlen(v);
        p = const_cast<char *>(v);
      }
      ts->stop_reason = tracepoint_error;
      ts->stopping_tracepoint = clamp_int(val);
      // A repeated field replaces the earlier text.
      xfree(ts->error_desc);
      ts->error_desc = xstrdup(text.c_str());
    } else if (field("tframes")) {
      value();
      ts->traceframe_count = clamp_int(val);
    } else if (field("tcreated")) {
      value();
      ts->traceframes_created = clamp_int(val);
    } else if (field("tfree")) {
      value();
      ts->buffer_free = clamp_int(val);
    } else if (field("tsize")) {
      value();
      ts->buffer_size = clamp_int(val);
    } else if (field("disconn")) {
      value();
      ts->disconnected_tracing = val != 0;
    } else if (field("circular")) {
      value();
      ts->circular_buffer = val != 0;
    } else {
      // An unknown field: skip to the next.
      char *next = strchr(p, ';');
      if (next == nullptr)
        break;
      p = next;
      continue;
    }
    // Each value ends the text or comes before the next ";".
    if (*p != '\0' && *p != ';') {
      char *next = strchr(p, ';');
      if (next == nullptr)
        break;
      p = next;
    }
  }
}

// "F5T2" returns 5 and stores 2 through TPP. The parts are read in a loop, so either may be
// absent, and its number then stays -1.
int parse_trace_find_reply(const char *reply, int *tpp) {
  int target_frameno = -1, target_tracept = -1;
  const char *p = reply;
  while (*p != '\0') {
    if (*p == 'F') {
      p++;
      LONGEST v;
      if (!read_signed_hex(&p, &v))
        error(_("Unable to parse trace frame number"));
      target_frameno = static_cast<int>(v);
      // No frame was found: the function returns at once, without looking at the rest of the reply
      // or writing *TPP.
      if (target_frameno == -1)
        return -1;
    } else if (*p == 'T') {
      p++;
      LONGEST v;
      if (!read_signed_hex(&p, &v))
        error(_("Unable to parse tracepoint number"));
      target_tracept = static_cast<int>(v);
    } else if (strcmp(p, "OK") == 0) {
      break;
    } else {
      error(_("Bogus reply from target: %s"), p);
    }
  }
  if (tpp != nullptr)
    *tpp = target_tracept;
  return target_frameno;
}

// Takes one piece of a definition: a letter, the number, the address, and a rest that depends on
// the letter. The pieces of one tracepoint arrive separately and are gathered in the entry for its
// number and address, as in "T1:8000:E:0:0" followed by "A1:8000:" with an action.
void parse_tracepoint_definition(char *line, uploaded_tp **utpp) {
  const char *p = line;
  if (*p == '\0')
    error(_("Malformed tracepoint definition: %s"), line);
  char piece = *p++;
  ULONGEST num = 0, addr = 0;
  if (!read_hex(&p, &num) || *p != ':')
    error(_("Malformed tracepoint definition: %s"), line);
  p++;
  if (!read_hex(&p, &addr))
    error(_("Malformed tracepoint definition: %s"), line);
  if (*p == ':')
    p++;
  int number = clamp_int(num);
  switch (piece) {
  case 'T': {
    // Never past the end: the letter and its ":" must be there.
    if (*p == '\0' || p[1] != ':')
      error(_("Malformed tracepoint definition: %s"), line);
    int enabled = *p == 'E';
    p += 2;
    ULONGEST step = 0, pass = 0, insn_size = 0;
    if (!read_hex(&p, &step) || *p++ != ':' || !read_hex(&p, &pass))
      error(_("Malformed tracepoint definition: %s"), line);
    int kind = bp_tracepoint;
    std::string cond;
    bool have_cond = false;
    // The optional parts may come in any order. Without "F" or "S" the kind stays that of a
    // regular tracepoint, and "F" without digits leaves the instruction size at 0.
    while (*p == ':') {
      p++;
      if (*p == 'F') {
        kind = bp_fast_tracepoint;
        p++;
        read_hex(&p, &insn_size);
      } else if (*p == 'S') {
        kind = bp_static_tracepoint;
        p++;
      } else if (*p == 'X') {
        p++;
        ULONGEST xlen = 0;
        if (!read_hex(&p, &xlen) || *p++ != ',')
          error(_("Malformed tracepoint definition: %s"), line);
        // The count is checked against the digits that are there.
        size_t have = strspn(p, "0123456789abcdefABCDEF");
        // XLEN counts bytes and HAVE counts digits: "X3,220127" has 6 digits, so 3 passes. Halving
        // HAVE, instead of doubling XLEN, keeps a huge count from overflowing before it is
        // rejected.
        if (xlen > have / 2)
          error(_("Malformed tracepoint definition: %s"), line);
        cond.assign(p, 2 * xlen);
        have_cond = true;
        p += 2 * xlen;
      } else {
        warning(_("Unrecognized char '%c' in tracepoint definition, skipping rest"), *p);
        // This leaves the loop over the parts, not the switch, so the tracepoint is still recorded
        // with what was read so far.
        break;
      }
    }
    // The entry is asked for only after the whole piece has parsed, so a malformed one does not
    // leave a half-filled tracepoint in the list.
    uploaded_tp *utp = get_uploaded_tp(number, addr, utpp);
    utp->kind = kind;
    utp->enabled = enabled;
    utp->steps = clamp_int(step);
    utp->passes = clamp_int(pass);
    utp->insn_size = clamp_int(insn_size);
    xfree(utp->condition_hex);
    utp->condition_hex = have_cond ? xstrdup(cond.c_str()) : nullptr;
    break;
  }
  case 'A':
    // The rest is stored as it stands, undecoded and in order of arrival.
    get_uploaded_tp(number, addr, utpp)->hit_actions.push_back(p);
    break;
  case 'S':
    get_uploaded_tp(number, addr, utpp)->stepping_actions.push_back(p);
    break;
  case 'Z': {
    const char *colon = strchr(p, ':');
    if (colon == nullptr)
      error(_("Malformed tracepoint definition: %s"), line);
    std::string kind(p, colon);
    p = colon + 1;
    ULONGEST start = 0, xlen = 0;
    // Start and length must be present, but the text is taken from the digits themselves.
    // "Z1:8000:at:0:4:6d61696e" gives the location "main".
    if (!read_hex(&p, &start) || *p++ != ':' || !read_hex(&p, &xlen) || *p++ != ':')
      error(_("Malformed tracepoint definition: %s"), line);
    std::string text = unhex(p);
    uploaded_tp *utp = get_uploaded_tp(number, addr, utpp);
    // "at" and "cond" replace an earlier text, while "cmd" strings pile up in order to rebuild the
    // command list. Other kinds are ignored.
    if (kind == "at") {
      xfree(utp->location_text);
      utp->location_text = xstrdup(text.c_str());
    } else if (kind == "cond") {
      xfree(utp->condition_text);
      utp->condition_text = xstrdup(text.c_str());
    } else if (kind == "cmd") {
      utp->command_texts.push_back(text);
    }
    break;
  }
  default:
    // A warning and not an error, so that an upload goes on to the remaining pieces.
    warning(_("Unrecognized tracepoint piece '%c', ignoring"), piece);
    break;
  }
}

void parse_tsv_definition(char *line, uploaded_tsv **utsvp) {
  const char *p = line;
  ULONGEST num = 0, initial = 0, builtin = 0;
  // The tests stop at the first failure, so P is not read beyond the end of a short line.
  // "1:5:0:6162" is variable 1, initial value 5, not built in, named "ab".
  if (!read_hex(&p, &num) || *p++ != ':' || !read_hex(&p, &initial) || *p++ != ':' ||
      !read_hex(&p, &builtin) || *p++ != ':')
    error(_("Malformed trace state variable definition: %s"), line);
  std::string name = unhex(p);
  uploaded_tsv *utsv = get_uploaded_tsv(clamp_int(num), utsvp);
  utsv->initial = static_cast<LONGEST>(initial);
  utsv->is_builtin = builtin != 0;
  xfree(utsv->name);
  utsv->name = xstrdup(name.c_str());
}

int encode_source_string(int tpnum, ULONGEST addr, const char *srctype, const char *src,
                         char *buf, int buf_size) {
  // 80 bytes are ample for the numbers and colons, at most 38 characters, so after this check the
  // header cannot be cut short.
  if (static_cast<int>(80 + strlen(srctype)) > buf_size)
    error(_("Buffer too small for source encoding"));
  size_t len = strlen(src);
  int n = snprintf(buf, buf_size, "%x:%s:%s:%x:%x:", tpnum, phex_nz(addr, 8), srctype, 0,
                   static_cast<unsigned>(len));
  // The sum must stay below BUF_SIZE to leave a byte for the terminator. For "main" as "at" of
  // tracepoint 1 at 0x8000, the header takes 14 characters and the digits 8, so the terminator
  // goes at index 22.
  if (n < 0 || static_cast<size_t>(n) + 2 * len >= static_cast<size_t>(buf_size))
    error(_("Source string too long for buffer"));
  bin2hex(reinterpret_cast<const unsigned char *>(src), buf + n, static_cast<int>(len));
  buf[n + 2 * len] = '\0';
  return -1;
}

void merge_uploaded_tracepoints(uploaded_tp **uploaded_tps) {
  // The list goes whether or not every definition could be taken.
  cleanup *old_chain = make_cleanup(
      [](void *p) { free_uploaded_tps(static_cast<uploaded_tp **>(p)); }, uploaded_tps);
  for (uploaded_tp *utp = *uploaded_tps; utp != nullptr; utp = utp->next) {
    breakpoint *t = find_matching_tracepoint(utp);
    int bit = kvtarch_addr_bit(get_current_arch());
    if (t != nullptr) {
      printf_filtered(_("Assuming tracepoint %d is same as target's tracepoint %d at %s.\n"),
                      t->number, utp->number, paddress(bit, utp->address));
    } else {
      t = create_tracepoint_from_upload(utp);
      if (t != nullptr)
        printf_filtered(_("Created tracepoint %d for target's tracepoint %d at %s.\n"), t->number,
                        utp->number, paddress(bit, utp->address));
      else {
        printf_filtered(_("Failed to create tracepoint for target's tracepoint %d at %s, "
                          "skipping it.\n"),
                        utp->number, paddress(bit, utp->address));
        continue;
      }
    }
    // The debugger's number and the stub's may differ, so the stub's is kept with the tracepoint.
    // One that could not be created has skipped this step.
    t->number_on_target = utp->number;
  }
  do_cleanups(old_chain);
}

// Kind, step count, pass count and the address of one location decide; conditions and actions are
// not compared. The first match in the list wins.
breakpoint *find_matching_tracepoint(uploaded_tp *utp) {
  for (breakpoint *t : all_tracepoints()) {
    if (t->type != utp->kind || t->step_count != utp->steps || t->pass_count != utp->passes)
      continue;
    for (bp_location *loc = t->loc; loc != nullptr; loc = loc->next)
      if (loc->address == utp->address)
        return t;
  }
  return nullptr;
}

// "8000:61:62,8010:63:" yields address 0x8000, id "a" and extra "b", and leaves *PP on the comma,
// where the marker list loop expects it. The last definition has no comma, so its extra text runs
// to the end of the line.
void parse_static_tracepoint_marker_definition(const char *line, const char **pp,
                                               static_tracepoint_marker *marker) {
  const char *p = line;
  ULONGEST addr = 0;
  read_hex(&p, &addr);
  marker->arch = target_kvtarch;
  marker->address = static_cast<CORE_ADDR>(addr);
  if (*p++ != ':')
    error(_("bad marker definition: %s"), line);
  const char *endp = strchr(p, ':');
  if (endp == nullptr)
    error(_("bad marker definition: %s"), line);
  marker->string_id = unhex(p, static_cast<size_t>(endp - p) / 2);
  p = endp + 1;
  endp = strchr(p, ',');
  if (endp == nullptr)
    endp = p + strlen(p);
  marker->extra = unhex(p, static_cast<size_t>(endp - p) / 2);
  if (pp != nullptr)
    *pp = endp;
}

// The operations above are local to this file, so code elsewhere reaches them through these slots.
void remote_tracing_initialize(target_ops *o) {
  o->to_trace_init = remote_trace_init;
  o->to_download_tracepoint = remote_download_tracepoint;
  o->to_download_trace_state_variable = remote_download_trace_state_variable;
  o->to_trace_set_readonly_regions = remote_trace_set_readonly_regions;
  o->to_trace_start = remote_trace_start;
  o->to_get_trace_status = remote_get_trace_status;
  o->to_trace_stop = remote_trace_stop;
  o->to_trace_find = remote_trace_find;
  o->to_get_trace_state_variable_value = remote_get_trace_state_variable_value;
  o->to_save_trace_data = remote_save_trace_data;
  o->to_upload_tracepoints = remote_upload_tracepoints;
  o->to_upload_trace_state_variables = remote_upload_trace_state_variables;
  o->to_get_raw_trace_data = remote_get_raw_trace_data;
  o->to_set_disconnected_tracing = remote_set_disconnected_tracing;
  o->to_set_circular_trace_buffer = remote_set_circular_trace_buffer;
  o->to_static_tracepoint_markers_by_strid = remote_static_tracepoint_markers_by_strid;
  o->to_static_tracepoint_marker_at = remote_static_tracepoint_marker_at;
}

void remote_upload_and_merge_tracing(void) {
  // The status query doubles as the test for tracing support: -1 means there is nothing to upload.
  // Otherwise it has also brought the current status up to date.
  if (current_target.to_get_trace_status(current_trace_status()) == -1)
    return;
  // An upload cut short by an error frees what it had gathered.
  uploaded_tsv *uploaded_tsvs = nullptr;
  uploaded_tp *uploaded_tps = nullptr;
  cleanup *old_chain = make_cleanup(
      [](void *p) { free_uploaded_tsvs(static_cast<uploaded_tsv **>(p)); }, &uploaded_tsvs);
  make_cleanup([](void *p) { free_uploaded_tps(static_cast<uploaded_tp **>(p)); },
               &uploaded_tps);
  // State variables are merged before tracepoints, because conditions and actions of the uploaded
  // tracepoints may refer to them.
  current_target.to_upload_trace_state_variables(&uploaded_tsvs);
  merge_uploaded_trace_state_variables(&uploaded_tsvs);
  current_target.to_upload_tracepoints(&uploaded_tps);
  merge_uploaded_tracepoints(&uploaded_tps);
  // Runs both cleanups. merge_uploaded_tracepoints has already freed its list through the same
  // pointer, so free_uploaded_tps has to cope with being called on it again.
  do_cleanups(old_chain);
}
