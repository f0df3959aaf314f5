"""The fake stub's tracing mode: a remote-protocol peer that traces.

  fakestub.py --trace [--tcp] [--live PORT] MACHINE

It keeps the tracepoint and trace state variable definitions the debugger
downloads, announces the tracing features, runs the program, and at each
tracepoint hit makes a trace frame with its own interpreter of the action
strings and agent bytecode; frames are kept in the trace file's layout
(tracefile.py), served with qTBuffer, selected with QTFrame, and then "g",
"m" and qTV answer from the selected frame.

The program is either scripted (the MACHINE file's "at" states, below) or,
with --live, the one a qemu-arm -g stub on loopback PORT runs: the tracing
stub sits in front of it, forwards what it does not handle, plants
breakpoints at the tracepoints, collects at each hit, steps for
while-stepping, and shows the debugger only the stops it asked for.

MACHINE lines ("#" starts a comment):
  feature -NAME            withhold one of ConditionalTracepoints,
                           FastTracepoints, StaticTracepoints,
                           DisconnectedTracing, TracepointSource
  buffer SIZE              the trace buffer's size in bytes (default 16384)
  packet SIZE              the packet size it announces (default 0x3fff)
  elf PATH                 memory from the loadable segments of PATH
  regs NAME=HEX...         the registers at the start (r0-r12 sp lr pc fps cpsr)
  mem ADDR HEX             bytes of memory
  marker ADDR ID EXTRA [DATA]  a static tracepoint marker (DATA in hex: the
                           static trace data an "L" action collects there)
  upload PIECE             a tracepoint definition piece the stub already
                           holds (as qTfP sends it: "T1:8000:E:0:0", "A1:...")
  uploadtsv DEF            a trace state variable it holds ("1:0:0:6869")
  status TEXT              the status it reports before any run ("0;tnotrun:0")
  at NAME=HEX... [mem ADDR HEX...]   the program reaches a new state: the
                           registers named change, then the memory; running
                           walks these in order, stepping takes one
  exit CODE                the program's exit code once it runs past the end
  include PATH             the lines of another machine file

Every wait is bounded, so a stuck exchange cannot hang a test.
"""
import os
import socket
import struct
import sys

import packets
import tracefile
from packets import WAIT, checksum, fail

FEATURES = ["ConditionalTracepoints", "FastTracepoints", "StaticTracepoints",
            "DisconnectedTracing", "TracepointSource"]
REGNAMES = {"sp": 13, "lr": 14, "pc": 15, "fps": 24, "cpsr": 25}
for _n in range(16):
    REGNAMES["r%d" % _n] = _n
MASK64 = (1 << 64) - 1


class Line(packets.Line):
    """One side of a packet connection (the debugger's, or qemu's)."""

    def read_packet(self, wait=WAIT):
        """The next packet's body; b"\\x03" for an interrupt; None at the end."""
        while True:
            c = self.read1(wait)
            if c is None:
                fail("timed out waiting for a packet")
            if c == b"":
                return None
            if c == b"$":
                break
            if c == b"\x03":
                return c
        body = bytearray()
        while True:
            c = self.read1()
            if not c:
                return None
            if c == b"#":
                break
            body += c
        self.read1()
        self.read1()
        self.write(b"+")
        return bytes(body)

    def send_packet(self, body):
        self.write(b"$" + body + checksum(body))
        # The acknowledgement; a "-" asks for the packet again.
        while True:
            c = self.read1()
            if c in (None, b""):
                return
            if c == b"+":
                return
            if c == b"-":
                self.write(b"$" + body + checksum(body))


def hexs(data):
    return data.hex().encode()


def le32(data, off):
    return struct.unpack_from("<I", data, off)[0]


# ---- Machines: where registers and memory come from ----

class Memory:
    def __init__(self):
        self.chunks = {}  # address -> bytearray

    def write(self, addr, data):
        for a, buf in self.chunks.items():
            if a <= addr and addr + len(data) <= a + len(buf):
                buf[addr - a:addr - a + len(data)] = data
                return
        self.chunks[addr] = bytearray(data)

    def read(self, addr, length):
        out = bytearray()
        while len(out) < length:
            at = addr + len(out)
            for a, buf in self.chunks.items():
                if a <= at < a + len(buf):
                    n = min(length - len(out), a + len(buf) - at)
                    out += buf[at - a:at - a + n]
                    break
            else:
                return None
        return bytes(out)


def load_elf(path, memory):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 1:
        fail("%s: not a 32-bit ELF file" % path)
    phoff, = struct.unpack_from("<I", data, 28)
    phentsize, phnum = struct.unpack_from("<HH", data, 42)
    for i in range(phnum):
        p_type, p_offset, _, p_paddr, p_filesz, p_memsz = struct.unpack_from(
            "<IIIIII", data, phoff + i * phentsize)
        if p_type == 1 and p_memsz:
            seg = data[p_offset:p_offset + p_filesz] + bytes(p_memsz - p_filesz)
            memory.write(p_paddr, seg)


class ScriptedMachine:
    def __init__(self, regs, memory, states, exit_code):
        self.regs = dict(regs)
        self.memory = memory
        self.states = states
        self.next_state = 0
        self.exit_code = exit_code

    def reg_block(self):
        return tracefile.reg_block(self.regs)

    def set_reg_block(self, block):
        for n in range(16):
            self.regs[n] = le32(block, 4 * n)
        self.regs[24] = le32(block, 160)
        self.regs[25] = le32(block, 164)

    def read_mem(self, addr, length):
        return self.memory.read(addr, length)

    def write_mem(self, addr, data):
        self.memory.write(addr, data)
        return True

    def pc(self):
        return self.regs.get(15, 0)

    def advance(self):
        """Moves to the next state; False at the end of the program."""
        if self.next_state >= len(self.states):
            return False
        regs, mems = self.states[self.next_state]
        self.next_state += 1
        self.regs.update(regs)
        for addr, data in mems:
            self.memory.write(addr, data)
        return True


class LiveMachine:
    """qemu-arm's stub, as a client of it."""

    def __init__(self, port):
        sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.line = Line(sock, sock)
        self.exited = None

    def ask(self, body):
        if self.exited is not None:
            return b"E01"
        self.line.send_packet(body)
        while True:
            reply = self.line.read_packet(120)
            if reply is None:
                self.exited = b"W00"
                return b"E01"
            if reply != b"\x03":
                return reply

    def reg_block(self):
        reply = self.ask(b"g")
        try:
            block = bytes.fromhex(reply.decode().replace("x", "0"))
        except ValueError:
            block = b""
        return (block + bytes(168))[:168]

    def read_mem(self, addr, length):
        out = b""
        while len(out) < length:
            n = min(length - len(out), 1024)
            reply = self.ask(b"m%x,%x" % (addr + len(out), n))
            if not reply or reply.startswith(b"E"):
                return None
            out += bytes.fromhex(reply.decode())
        return out

    def pc(self):
        return le32(self.reg_block(), 60)


# ---- Agent bytecode ----

class AgentError(Exception):
    pass


def sign_extend(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) & 1 else v


def signed64(v):
    return sign_extend(v, 64)


class Collection:
    """What one frame gathers: registers, memory ranges, variables."""

    def __init__(self):
        self.regs = False
        self.mem = []  # (addr, length)
        self.tsvs = []  # numbers
        self.static = False


def run_agent(code, machine, tsvs, coll=None):
    """Runs bytecode; the value left on top (eval mode) or None."""
    stack = []
    pc = 0

    def pop():
        if not stack:
            raise AgentError("stack underflow")
        return stack.pop()

    def push(v):
        if len(stack) > 1000:
            raise AgentError("stack overflow")
        stack.append(v & MASK64)

    def operand(n):
        nonlocal pc
        if pc + n > len(code):
            raise AgentError("truncated bytecode")
        v = int.from_bytes(code[pc:pc + n], "big")
        pc += n
        return v

    def reg(n):
        if coll is not None:
            coll.regs = True
        block = machine.reg_block()
        if 0 <= n < 16:
            return le32(block, 4 * n)
        if n == 24:
            return le32(block, 160)
        if n == 25:
            return le32(block, 164)
        return 0

    def mem(addr, size):
        data = machine.read_mem(addr, size)
        if data is None:
            raise AgentError("Memory at 0x%x not readable" % addr)
        return int.from_bytes(data, "little")

    steps = 0
    while True:
        steps += 1
        if steps > 100000 or pc >= len(code):
            raise AgentError("bytecode ran off its end")
        op = code[pc]
        pc += 1
        if op == 0x02: b, a = pop(), pop(); push(a + b)
        elif op == 0x03: b, a = pop(), pop(); push(a - b)
        elif op == 0x04: b, a = pop(), pop(); push(a * b)
        elif op in (0x05, 0x07):
            b, a = signed64(pop()), signed64(pop())
            if b == 0:
                raise AgentError("division by zero")
            q = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)
            push(q if op == 0x05 else a - q * b)
        elif op in (0x06, 0x08):
            b, a = pop(), pop()
            if b == 0:
                raise AgentError("division by zero")
            push(a // b if op == 0x06 else a % b)
        elif op == 0x09: b, a = pop(), pop(); push(a << b if b < 64 else 0)
        elif op == 0x0a: b, a = pop(), pop(); push(signed64(a) >> min(b, 63))
        elif op == 0x0b: b, a = pop(), pop(); push(a >> b if b < 64 else 0)
        elif op == 0x0c:
            size, addr = pop(), pop()
            if coll is not None:
                coll.mem.append((addr, size))
        elif op == 0x0d:
            n = operand(1)
            if coll is not None:
                coll.mem.append((stack[-1] if stack else pop(), n))
        elif op == 0x0e: push(1 if pop() == 0 else 0)
        elif op == 0x0f: b, a = pop(), pop(); push(a & b)
        elif op == 0x10: b, a = pop(), pop(); push(a | b)
        elif op == 0x11: b, a = pop(), pop(); push(a ^ b)
        elif op == 0x12: push(~pop())
        elif op == 0x13: b, a = pop(), pop(); push(1 if a == b else 0)
        elif op == 0x14: b, a = pop(), pop(); push(1 if signed64(a) < signed64(b) else 0)
        elif op == 0x15: b, a = pop(), pop(); push(1 if a < b else 0)
        elif op == 0x16: n = operand(1); push(sign_extend(pop(), n) if 0 < n < 64 else pop())
        elif op == 0x17: push(mem(pop(), 1))
        elif op == 0x18: push(mem(pop(), 2))
        elif op == 0x19: push(mem(pop(), 4))
        elif op == 0x1a: push(mem(pop(), 8))
        elif op == 0x20:
            target = operand(2)
            if pop() != 0:
                pc = target
        elif op == 0x21: pc = operand(2)
        elif op == 0x22: push(operand(1))
        elif op == 0x23: push(operand(2))
        elif op == 0x24: push(operand(4))
        elif op == 0x25: push(operand(8))
        elif op == 0x26: push(reg(operand(2)))
        elif op == 0x27: return stack[-1] if stack else None
        elif op == 0x28: v = pop(); push(v); push(v)
        elif op == 0x29: pop()
        elif op == 0x2a:
            n = operand(1)
            v = pop()
            push(v & ((1 << n) - 1) if n < 64 else v)
        elif op == 0x2b: b, a = pop(), pop(); push(b); push(a)
        elif op == 0x2c: push(tsvs.get(operand(2), 0))
        elif op == 0x2d:
            n = operand(2)
            if not stack:
                raise AgentError("stack underflow")
            tsvs[n] = signed64(stack[-1])
        elif op == 0x2e:
            n = operand(2)
            if coll is not None:
                coll.tsvs.append(n)
        elif op == 0x30:
            n = operand(2)
            if coll is not None:
                coll.mem.append((stack[-1] if stack else pop(), n))
        else:
            raise AgentError("unsupported bytecode 0x%02x" % op)


def parse_hex_signed(text):
    return -int(text[1:], 16) if text.startswith("-") else int(text, 16)


def collect_actions(actions, machine, tsvs, coll):
    """Runs the R, M, X and L items of the action strings."""
    for action in actions:
        s = action
        i = 0
        while i < len(s):
            kind = s[i]
            i += 1
            if kind == "R":
                j = i
                while j < len(s) and s[j] in "0123456789abcdefABCDEF":
                    j += 1
                coll.regs = True
                i = j
            elif kind == "M":
                j = s.find(",", i)
                k = s.find(",", j + 1)
                base = parse_hex_signed(s[i:j])
                off = int(s[j + 1:k], 16)
                e = k + 1
                while e < len(s) and s[e] in "0123456789abcdefABCDEF":
                    e += 1
                length = int(s[k + 1:e], 16)
                addr = off if base == -1 else (
                    run_agent(bytes([0x26, 0, base, 0x27]), machine, tsvs) + sign_extend(off, 32))
                coll.mem.append((addr & 0xffffffff, length))
                if base != -1:
                    coll.regs = True
                i = e
            elif kind == "X":
                j = s.find(",", i)
                n = int(s[i:j], 16)
                code = bytes.fromhex(s[j + 1:j + 1 + 2 * n])
                run_agent(code, machine, tsvs, coll)
                i = j + 1 + 2 * n
            elif kind == "L":
                coll.static = True
            else:
                raise AgentError("unknown action %r" % kind)


# ---- The tracing state ----

class Tracepoint:
    def __init__(self, number, addr):
        self.number, self.addr = number, addr
        self.enabled = True
        self.step = self.passes = 0
        self.fast = None
        self.static = False
        self.cond = None
        self.hit = []
        self.stepping = []
        self.in_stepping = False
        self.sources = []
        self.hits = 0


class Tracer:
    def __init__(self, machine, script):
        self.machine = machine
        self.features = [f for f in FEATURES if f not in script.withheld]
        self.buffer_size = script.buffer_size
        self.packet_size = script.packet_size
        self.markers = script.markers
        self.uploaded = script.uploaded
        self.uploaded_tsvs = script.uploaded_tsvs
        self.tps = {}  # (number, addr) -> Tracepoint, in definition order
        self.tsv_defs = {}  # number -> (initial, builtin, name)
        self.tsvs = {}
        self.frames = []  # (tpnum, bytes of blocks, static data)
        self.created = 0
        self.running = False
        self.status_text = script.status or "0;tnotrun:0"
        self.stop = "tnotrun:0"
        self.frame = -1
        self.circular = 0
        self.disconn = 0
        self.readonly = []

    def used(self):
        return sum(6 + len(f[1]) for f in self.frames)

    def status(self):
        if not self.running and not self.created and self.stop == "tnotrun:0":
            base = self.status_text
        else:
            base = ("1" if self.running else "0") + ";" + self.stop
        return ("T%s;tframes:%x;tcreated:%x;tfree:%x;tsize:%x;circular:%x;disconn:%x" %
                (base, len(self.frames), self.created, self.buffer_size - self.used(),
                 self.buffer_size, self.circular, self.disconn)).encode()

    def halt(self, reason):
        self.running = False
        self.stop = reason

    # -- definitions --

    def define(self, body):
        rest = body[5:]
        if rest.startswith("-"):
            fields = rest[1:].split(":", 2)
            tp = self.tps.get((int(fields[0], 16), int(fields[1], 16)))
            if tp is None:
                return b"E01"
            text = fields[2]
            more = text.endswith("-")
            if more:
                text = text[:-1]
            if text.startswith("S"):
                tp.in_stepping = True
                text = text[1:]
            (tp.stepping if tp.in_stepping else tp.hit).append(text)
            return b"OK"
        fields = rest.split(":")
        num, addr = int(fields[0], 16), int(fields[1], 16)
        tp = Tracepoint(num, addr)
        tp.enabled = fields[2] == "E"
        tp.step = int(fields[3], 16)
        passes = fields[4]
        if passes.endswith("-"):
            passes = passes[:-1]
        tp.passes = int(passes, 16)
        for opt in fields[5:]:
            if opt.endswith("-"):
                opt = opt[:-1]
            if opt.startswith("F"):
                tp.fast = int(opt[1:], 16)
            elif opt == "S":
                tp.static = True
                if not any(m[0] == addr for m in self.markers):
                    return b"E01"
            elif opt.startswith("X"):
                n, code = opt[1:].split(",")
                tp.cond = bytes.fromhex(code)
                if len(tp.cond) != int(n, 16):
                    return b"E01"
        self.tps[(num, addr)] = tp
        return b"OK"

    def upload_pieces(self):
        pieces = list(self.uploaded)
        for tp in self.tps.values():
            t = "T%x:%x:%s:%x:%x" % (tp.number, tp.addr, "E" if tp.enabled else "D",
                                     tp.step, tp.passes)
            if tp.fast is not None:
                t += ":F%x" % tp.fast
            if tp.static:
                t += ":S"
            if tp.cond is not None:
                t += ":X%x,%s" % (len(tp.cond), tp.cond.hex())
            pieces.append(t)
            pieces += ["A%x:%x:%s" % (tp.number, tp.addr, a) for a in tp.hit]
            pieces += ["S%x:%x:%s" % (tp.number, tp.addr, a) for a in tp.stepping]
            pieces += ["Z" + s for s in tp.sources]
        return pieces

    def tsv_lines(self):
        out = list(self.uploaded_tsvs)
        for num, (initial, builtin, name) in sorted(self.tsv_defs.items()):
            out.append("%x:%x:%x:%s" % (num, initial & MASK64, builtin, name.hex()))
        return out

    # -- collecting --

    def at_tracepoint(self, pc, stepping_tp=None):
        """Collects what a hit at PC makes; returns the while-stepping
        tracepoints that now want steps."""
        if not self.running:
            return []
        want = []
        for tp in list(self.tps.values()):
            if tp.addr != pc or not tp.enabled:
                continue
            try:
                if tp.cond is not None and not run_agent(tp.cond, self.machine, self.tsvs):
                    continue
                tp.hits += 1
                self.make_frame(tp, tp.hit)
            except AgentError as e:
                self.halt("terror:%s:%x" % (str(e).encode().hex(), tp.number))
                return []
            if not self.running:
                return []
            if tp.step and tp.stepping:
                want.append(tp)
            if tp.passes and tp.hits >= tp.passes:
                self.halt("tpasscount:%x" % tp.number)
                return []
        return want

    def make_frame(self, tp, actions):
        coll = Collection()
        collect_actions(actions, self.machine, self.tsvs, coll)
        blocks = []
        if coll.regs:
            blocks.append(tracefile.r_block(self.machine.reg_block()))
        for addr, length in coll.mem:
            while length > 0:
                n = min(length, 0xffff)
                data = self.machine.read_mem(addr, n)
                if data is None:
                    raise AgentError("Memory at 0x%x not readable" % addr)
                blocks.append(tracefile.m_block(addr, data))
                addr += n
                length -= n
        for num in coll.tsvs:
            blocks.append(tracefile.v_block(num, self.tsvs.get(num, 0)))
        static = b""
        if coll.static:
            for m in self.markers:
                if m[0] == tp.addr:
                    static = m[3]
        data = b"".join(blocks)
        need = 6 + len(data)
        if need > self.buffer_size:
            self.halt("tfull:0")
            return
        while self.buffer_size - self.used() < need:
            if not self.circular:
                self.halt("tfull:0")
                return
            self.frames.pop(0)
        self.frames.append((tp.number, data, static))
        self.created += 1

    def raw(self):
        return b"".join(struct.pack("<hI", n, len(d)) + d for n, d, _ in self.frames)

    # -- frames --

    def frame_address(self, n):
        num = self.frames[n][0]
        for tp in self.tps.values():
            if tp.number == num:
                return tp.addr
        return 0

    def find(self, how):
        if how.startswith("pc:"):
            a = int(how[3:], 16)
            test = lambda n: self.frame_address(n) == a
        elif how.startswith("tdp:"):
            t = int(how[4:], 16)
            test = lambda n: self.frames[n][0] == t
        elif how.startswith("range:") or how.startswith("outside:"):
            kind, lo, hi = how.split(":")
            lo, hi = int(lo, 16), int(hi, 16)
            inside = kind == "range"
            test = lambda n: (lo <= self.frame_address(n) <= hi) == inside
        else:
            want = int(how, 16)
            if want >= 1 << 31:
                want -= 1 << 32
            test = lambda n: n == want
        for n in range(len(self.frames)):
            if test(n):
                self.frame = n
                return b"F%xT%x" % (n, self.frames[n][0])
        self.frame = -1
        return b"F-1"

    def frame_blocks(self):
        _, data, _ = self.frames[self.frame]
        out = []
        i = 0
        while i < len(data):
            kind = data[i:i + 1]
            if kind == b"R":
                out.append(("R", data[i + 1:i + 169]))
                i += 169
            elif kind == b"M":
                addr, length = struct.unpack_from("<QH", data, i + 1)
                out.append(("M", addr, data[i + 11:i + 11 + length]))
                i += 11 + length
            else:
                num, value = struct.unpack_from("<iq", data, i + 1)
                out.append(("V", num, value))
                i += 13
        return out

    def frame_regs(self):
        for b in self.frame_blocks():
            if b[0] == "R":
                return b[1].hex().encode()
        # No registers collected: only the pc, from the tracepoint.
        pc = struct.pack("<I", self.frame_address(self.frame)).hex()
        return ("xxxxxxxx" * 15 + pc + "xx" * 96 + "xxxxxxxx" * 2).encode()

    def frame_mem(self, addr, length):
        for b in self.frame_blocks():
            if b[0] == "M" and b[1] <= addr < b[1] + len(b[2]):
                return hexs(b[2][addr - b[1]:addr - b[1] + length])
        for lo, hi in self.readonly:
            if lo <= addr < hi:
                data = self.machine.read_mem(addr, min(length, hi - addr))
                if data is not None:
                    return hexs(data)
        return b"E01"

    def frame_tsv(self, num):
        for b in self.frame_blocks():
            if b[0] == "V" and b[1] == num:
                return b"V%x" % (b[2] & MASK64)
        return b"U"

    def save(self, name):
        lines = ["R a8", "status " + self.status()[1:].decode()]
        lines += ["tsv " + t for t in self.tsv_lines()]
        lines += ["tp " + p for p in self.upload_pieces()]
        data = tracefile.HEADER + "".join(l + "\n" for l in lines).encode() + b"\n"
        data += self.raw() + b"\0\0\0\0"
        try:
            with open(name, "wb") as f:
                f.write(data)
        except OSError:
            return b"E01"
        return b"OK"

    # -- the packets --

    def handle(self, body):
        """The reply to a tracing packet, or None when it is not one."""
        text = body.decode("latin-1")
        if text == "QTinit":
            self.tps = {}
            self.tsv_defs = {}
            self.frames = []
            self.created = 0
            self.frame = -1
            return b"OK"
        if text.startswith("QTDP:"):
            return self.define(text)
        if text.startswith("QTDPsrc:"):
            if "TracepointSource" not in self.features:
                return b""
            src = text[8:]
            f = src.split(":")
            for tp in self.tps.values():
                if tp.number == int(f[0], 16) and tp.addr == int(f[1], 16):
                    tp.sources.append(src)
            return b"OK"
        if text.startswith("QTDV:"):
            num, initial, builtin, name = text[5:].split(":")
            self.tsv_defs[int(num, 16)] = (signed64(int(initial, 16)), int(builtin, 16),
                                           bytes.fromhex(name))
            return b"OK"
        if text.startswith("QTro"):
            self.readonly = []
            for r in text[5:].split(":"):
                lo, hi = r.split(",")
                self.readonly.append((int(lo, 16), int(hi, 16)))
            return b"OK"
        if text.startswith("QTDisconnected:"):
            self.disconn = int(text[15:], 16)
            return b"OK"
        if text.startswith("QTBuffer:circular:"):
            self.circular = int(text[18:], 16)
            return b"OK"
        if text == "QTStart":
            self.running = True
            self.stop = "tnotrun:0"
            self.frames = []
            self.created = 0
            self.frame = -1
            self.tsvs = {n: v[0] for n, v in self.tsv_defs.items()}
            for tp in self.tps.values():
                tp.hits = 0
            return b"OK"
        if text == "QTStop":
            if self.running:
                self.halt("tstop:0")
            return b"OK"
        if text == "qTStatus":
            return self.status()
        if text.startswith("QTFrame:"):
            return self.find(text[8:])
        if text.startswith("qTBuffer:"):
            off, length = (int(x, 16) for x in text[9:].split(","))
            raw = self.raw()
            if off >= len(raw):
                return b"l"
            return hexs(raw[off:off + min(length, 0x1000)])
        if text.startswith("qTV:"):
            num = int(text[4:], 16)
            if self.frame >= 0:
                return self.frame_tsv(num)
            if num in self.tsvs:
                return b"V%x" % (self.tsvs[num] & MASK64)
            return b"U"
        if text.startswith("QTSave:"):
            return self.save(bytes.fromhex(text[7:]).decode("latin-1"))
        if text in ("qTfP", "qTsP", "qTfV", "qTsV"):
            # One definition a reply, from the first again at each "f".
            if text[2] == "f":
                self.upload_at = 0
            items = self.upload_pieces() if text[3] == "P" else self.tsv_lines()
            if self.upload_at >= len(items):
                return b"l"
            self.upload_at += 1
            return items[self.upload_at - 1].encode()
        if text in ("qTfSTM", "qTsSTM"):
            if text == "qTfSTM":
                self.marker_at = 0
            # Two definitions a reply, to show the list form.
            chunk = self.markers[self.marker_at:self.marker_at + 2]
            self.marker_at += 2
            if not chunk:
                return b"l"
            return ("m" + ",".join("%x:%s:%s" % (m[0], m[1].encode().hex(), m[2].encode().hex())
                                   for m in chunk)).encode()
        if text.startswith("qTSTMat:"):
            a = int(text[8:], 16)
            for m in self.markers:
                if m[0] == a:
                    return ("m%x:%s:%s" % (m[0], m[1].encode().hex(), m[2].encode().hex())).encode()
            return b"l"
        if text.startswith("qXfer:statictrace:read::"):
            if self.frame < 0:
                return b"E01"
            off, length = (int(x, 16) for x in text[24:].split(","))
            data = self.frames[self.frame][2][off:off + length]
            return (b"l" if off + length >= len(self.frames[self.frame][2]) else b"m") + data
        if text.startswith("qT") or text.startswith("QT"):
            return b""
        if self.frame >= 0:
            if text == "g":
                return self.frame_regs()
            if text.startswith("m"):
                addr, length = (int(x, 16) for x in text[1:].split(","))
                return self.frame_mem(addr, length)
            if text.startswith("p"):
                return b""
            if text[:1] in ("M", "X", "G", "P"):
                return b"E01"
        return None


# ---- The script ----

class Script:
    def __init__(self, path):
        self.withheld = set()
        self.buffer_size = 16384
        self.packet_size = 0x3fff
        self.memory = Memory()
        self.regs = {}
        self.states = []
        self.markers = []
        self.uploaded = []
        self.uploaded_tsvs = []
        self.status = None
        self.exit_code = 0
        self.read(path, 0)

    def read(self, path, depth):
        if depth > 8:
            fail("machine files include each other too deeply")
        for raw in open(path, encoding="latin-1"):
            words = raw.split("#", 1)[0].split()
            if not words:
                continue
            word, rest = words[0], words[1:]
            if word == "feature":
                self.withheld.add(rest[0].lstrip("-"))
            elif word == "buffer":
                self.buffer_size = int(rest[0], 0)
            elif word == "packet":
                self.packet_size = int(rest[0], 0)
            elif word == "elf":
                load_elf(os.path.join(os.path.dirname(os.path.abspath(path)), rest[0]),
                         self.memory)
            elif word == "regs":
                self.regs.update(self.registers(rest))
            elif word == "mem":
                self.memory.write(int(rest[0], 16), bytes.fromhex(rest[1]))
            elif word == "marker":
                data = bytes.fromhex(rest[3]) if len(rest) > 3 else b""
                extra = rest[2] if len(rest) > 2 and rest[2] != "-" else ""
                self.markers.append((int(rest[0], 16), rest[1], extra, data))
            elif word == "upload":
                self.uploaded.append(rest[0])
            elif word == "uploadtsv":
                self.uploaded_tsvs.append(rest[0])
            elif word == "status":
                self.status = rest[0]
            elif word == "at":
                mems = []
                if "mem" in rest:
                    i = rest.index("mem")
                    pairs = rest[i + 1:]
                    rest = rest[:i]
                    mems = [(int(pairs[j], 16), bytes.fromhex(pairs[j + 1]))
                            for j in range(0, len(pairs) - 1, 2)]
                self.states.append((self.registers(rest), mems))
            elif word == "exit":
                self.exit_code = int(rest[0], 0)
            elif word == "include":
                self.read(os.path.join(os.path.dirname(os.path.abspath(path)), rest[0]), depth + 1)
            else:
                fail("unknown machine line %r" % raw)

    @staticmethod
    def registers(words):
        regs = {}
        for w in words:
            name, _, value = w.partition("=")
            if name not in REGNAMES:
                fail("unknown register %r" % name)
            regs[REGNAMES[name]] = int(value, 16)
        return regs


# ---- Serving the debugger ----

def supported(tracer, live_reply=None):
    features = ["PacketSize=%x" % tracer.packet_size] + ["%s+" % f for f in tracer.features]
    features.append("qXfer:statictrace:read+" if "StaticTracepoints" in tracer.features
                    else "qXfer:statictrace:read-")
    return ";".join(features).encode()


def untraced_requests(line, tracer, timeout, interrupt=None):
    """The packets from LINE that the tracer does not answer itself, as
    (bytes, text), until the line closes; an interrupt goes to INTERRUPT."""
    while True:
        body = line.read_packet(timeout)
        if body is None:
            return
        if body == b"\x03":
            if interrupt is not None:
                interrupt()
            continue
        reply = tracer.handle(body)
        if reply is not None:
            line.send_packet(reply)
            continue
        yield body, body.decode("latin-1")


def serve_scripted(line, script):
    machine = ScriptedMachine(script.regs, script.memory, script.states, script.exit_code)
    tracer = Tracer(machine, script)
    breakpoints = set()
    stepping = []  # while-stepping tracepoints still owed steps: [tp, left]

    def stop_reply():
        return b"T05thread:1;"

    def step_owed():
        """Steps the while-stepping tracepoints ask for, collecting."""
        while stepping and tracer.running:
            tp, left = stepping[0]
            if not machine.advance():
                return False
            try:
                tracer.make_frame(tp, tp.stepping)
            except AgentError as e:
                tracer.halt("terror:%s:%x" % (str(e).encode().hex(), tp.number))
            left -= 1
            if left <= 0:
                stepping.pop(0)
            else:
                stepping[0][1] = left
        del stepping[:]
        return True

    def arrive():
        for tp in tracer.at_tracepoint(machine.pc()):
            stepping.append([tp, tp.step])

    for body, text in untraced_requests(line, tracer, 60):
        if text.startswith("qSupported"):
            reply = supported(tracer)
        elif text == "?":
            reply = stop_reply()
        elif text == "qC":
            reply = b"QC1"
        elif text == "qfThreadInfo":
            reply = b"m1"
        elif text == "qsThreadInfo":
            reply = b"l"
        elif text == "qAttached":
            reply = b"1"
        elif text == "qOffsets":
            reply = b"Text=0;Data=0;Bss=0"
        elif text.startswith("H") or text.startswith("T"):
            reply = b"OK"
        elif text == "vCont?":
            reply = b"vCont;c;C;s;S"
        elif text == "g":
            reply = hexs(machine.reg_block())
        elif text.startswith("G"):
            machine.set_reg_block(bytes.fromhex(text[1:]))
            reply = b"OK"
        elif text.startswith("m"):
            addr, length = (int(x, 16) for x in text[1:].split(","))
            data = machine.read_mem(addr, length)
            reply = b"E01" if data is None else hexs(data)
        elif text.startswith("M"):
            where, data = text[1:].split(":")
            addr = int(where.split(",")[0], 16)
            machine.write_mem(addr, bytes.fromhex(data))
            reply = b"OK"
        elif text.startswith("Z0,") or text.startswith("z0,"):
            addr = int(text[3:].split(",")[0], 16)
            (breakpoints.add if text[0] == "Z" else breakpoints.discard)(addr)
            reply = b"OK"
        elif text in ("c", "vCont;c") or text.startswith("vCont;c"):
            reply = None
            while reply is None:
                if not machine.advance():
                    reply = b"W%02x" % (script.exit_code & 0xff)
                    break
                arrive()
                if not step_owed():
                    reply = b"W%02x" % (script.exit_code & 0xff)
                    break
                if machine.pc() in breakpoints:
                    reply = stop_reply()
        elif text in ("s",) or text.startswith("vCont;s"):
            if machine.advance():
                arrive()
                reply = stop_reply() if step_owed() else b"W%02x" % script.exit_code
            else:
                reply = b"W%02x" % (script.exit_code & 0xff)
        elif text == "k":
            return
        elif text.startswith("D"):
            line.send_packet(b"OK")
            return
        else:
            reply = b""
        line.send_packet(reply)


def serve_live(line, script, port):
    qemu = LiveMachine(port)
    tracer = Tracer(qemu, script)
    breakpoints = set()  # the debugger's own

    def is_trap(reply):
        return reply[:1] in (b"T", b"S") and reply[1:3] == b"05"

    def collect_steps(tps):
        for tp in tps:
            for _ in range(tp.step):
                if not tracer.running:
                    return
                r = qemu.ask(b"s")
                if not is_trap(r):
                    return r
                try:
                    tracer.make_frame(tp, tp.stepping)
                except AgentError as e:
                    tracer.halt("terror:%s:%x" % (str(e).encode().hex(), tp.number))
        return None

    def resume():
        while True:
            planted = []
            if tracer.running:
                for tp in tracer.tps.values():
                    if tp.enabled and tp.addr not in breakpoints and tp.addr not in planted:
                        if qemu.ask(b"Z0,%x,4" % tp.addr) == b"OK":
                            planted.append(tp.addr)
            reply = qemu.ask(b"c")
            for a in planted:
                qemu.ask(b"z0,%x,4" % a)
            if not is_trap(reply):
                return reply
            pc = qemu.pc()
            if not any(tp.addr == pc for tp in tracer.tps.values()) or not tracer.running:
                return reply
            r = collect_steps(tracer.at_tracepoint(pc))
            if r is not None:
                return r
            if pc in breakpoints or qemu.pc() in breakpoints:
                return reply
            if qemu.pc() == pc:
                # Off the tracepoint before going on.
                reply = qemu.ask(b"s")
                if not is_trap(reply):
                    return reply
                if qemu.pc() in breakpoints:
                    return reply

    for body, text in untraced_requests(line, tracer, 120, lambda: qemu.line.write(b"\x03")):
        if text.startswith("qSupported"):
            reply = supported(tracer)
        elif text.startswith("qXfer:features") or text.startswith("QStartNoAckMode"):
            reply = b""
        elif text.startswith("Z0,") or text.startswith("z0,"):
            addr = int(text[3:].split(",")[0], 16)
            reply = qemu.ask(body)
            if reply == b"OK":
                (breakpoints.add if text[0] == "Z" else breakpoints.discard)(addr)
        elif text == "c" or text.startswith("vCont;c"):
            reply = resume()
        elif text == "k":
            qemu.ask(b"k")
            return
        else:
            reply = qemu.ask(body)
        line.send_packet(reply)
        if reply.startswith(b"W") or reply.startswith(b"X"):
            qemu.exited = reply
    # The debugger went away.
    qemu.ask(b"k")


def main(args, rfd, wfd):
    live = None
    if len(args) > 2 and args[0] == "--live":
        live = int(args[1])
        args = args[2:]
    if len(args) != 1:
        fail("usage: fakestub.py --trace [--tcp] [--live PORT] MACHINE")
    script = Script(args[0])
    line = Line(rfd, wfd)
    if live is not None:
        serve_live(line, script, live)
    else:
        serve_scripted(line, script)
