#!/usr/bin/env python3
"""Trace files for the debugger's tests, written and read independently of it.

A trace file: the header 7f "TRACE0" 0a; text lines ("R SIZE" in hex, "status
...", "tsv ...", "tp ..."), an empty line; then trace frames (a 2-byte
tracepoint number, 0 ending the frames, a 4-byte size and that many bytes of
blocks: "R" + the register block, "M" + 8-byte address + 2-byte length +
bytes, "V" + 4-byte number + 8-byte value), and four zero bytes.  Numbers
are little-endian (the ARM fixtures' order) unless big=True.

  tracefile.py dump FILE     prints what FILE holds, block by block; a
                             damaged file is reported and exits with 1
  tracefile.py build DIR     writes the damaged and edge-case files the
                             tests open (see CASES)
  tracefile.py damage FILE DIR
                             writes copies of FILE (a trace file another
                             writer made) into DIR, each damaged one way
                             (see damaged)
"""
import struct
import sys

HEADER = b"\x7fTRACE0\n"
REGBLOCK = 168  # r0-r15, f0-f7 (12 bytes each), fps, cpsr


def reg_block(regs, big=False):
    """The 168-byte block from a {number: value} map (r0-r15 16 = f0...)."""
    order = ">" if big else "<"
    out = bytearray()
    for n in range(16):
        out += struct.pack(order + "I", regs.get(n, 0) & 0xffffffff)
    out += bytes(8 * 12)
    out += struct.pack(order + "I", regs.get(24, 0) & 0xffffffff)
    out += struct.pack(order + "I", regs.get(25, 0) & 0xffffffff)
    return bytes(out)


def r_block(block):
    return b"R" + block


def m_block(addr, data, big=False):
    order = ">" if big else "<"
    return b"M" + struct.pack(order + "QH", addr, len(data)) + data


def v_block(num, value, big=False):
    order = ">" if big else "<"
    return b"V" + struct.pack(order + "iq", num, value)


def frame(tpnum, blocks, big=False, size=None):
    order = ">" if big else "<"
    data = b"".join(blocks)
    return struct.pack(order + "hI", tpnum, len(data) if size is None else size) + data


def text(regblock=REGBLOCK, status="0;tstop:0;tframes:1", tsvs=(), tps=(), extra=()):
    lines = []
    if regblock is not None:
        lines.append("R %x" % regblock)
    if status is not None:
        lines.append("status " + status)
    lines += ["tsv " + t for t in tsvs]
    lines += ["tp " + t for t in tps]
    lines += list(extra)
    return "".join(l + "\n" for l in lines).encode("latin-1") + b"\n"


def trace_file(frames=(), end=True, **kw):
    return HEADER + text(**kw) + b"".join(frames) + (b"\0\0\0\0" if end else b"")


# ---- The independent reader ----

class Damaged(Exception):
    pass


def read(data, big=False):
    """(lines, frames): each frame (tpnum, [blocks]), each block a tuple."""
    order = ">" if big else "<"
    if len(data) < 8:
        raise Damaged("shorter than the header")
    if data[:8] != HEADER:
        raise Damaged("not a trace file")
    pos = 8
    lines = []
    regblock = 0
    while True:
        end = data.find(b"\n", pos)
        if end < 0:
            raise Damaged("the text section has no end")
        line = data[pos:end].decode("latin-1")
        pos = end + 1
        if line == "":
            break
        if line.startswith("R "):
            regblock = int(line[2:], 16)
        lines.append(line)
    frames = []
    while True:
        if pos + 2 > len(data):
            raise Damaged("no end marker")
        (tpnum,) = struct.unpack_from(order + "h", data, pos)
        if tpnum == 0:
            if data[pos:pos + 4] != b"\0\0\0\0" or pos + 4 != len(data):
                raise Damaged("bytes after the end marker")
            break
        if pos + 6 > len(data):
            raise Damaged("frame %d: header cut short" % len(frames))
        (size,) = struct.unpack_from(order + "I", data, pos + 2)
        body = data[pos + 6:pos + 6 + size]
        if len(body) != size:
            raise Damaged("frame %d: data cut short" % len(frames))
        blocks = []
        at = 0
        while at < size:
            kind = body[at:at + 1]
            if kind == b"R":
                if at + 1 + regblock > size:
                    raise Damaged("frame %d: register block past the end" % len(frames))
                blocks.append(("R", body[at + 1:at + 1 + regblock]))
                at += 1 + regblock
            elif kind == b"M":
                if at + 11 > size:
                    raise Damaged("frame %d: memory block header past the end" % len(frames))
                addr, length = struct.unpack_from(order + "QH", body, at + 1)
                if at + 11 + length > size:
                    raise Damaged("frame %d: memory block past the end" % len(frames))
                blocks.append(("M", addr, body[at + 11:at + 11 + length]))
                at += 11 + length
            elif kind == b"V":
                if at + 13 > size:
                    raise Damaged("frame %d: variable block past the end" % len(frames))
                num, value = struct.unpack_from(order + "iq", body, at + 1)
                blocks.append(("V", num, value))
                at += 13
            else:
                raise Damaged("frame %d: unknown block %r" % (len(frames), kind))
        frames.append((tpnum, blocks))
        pos += 6 + size
    return lines, frames


def dump(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        lines, frames = read(data)
    except Damaged as e:
        print("damaged: %s" % e)
        return 1
    for line in lines:
        print(line)
    for n, (tpnum, blocks) in enumerate(frames):
        print("frame %d tracepoint %d" % (n, tpnum))
        for b in blocks:
            if b[0] == "R":
                regs = struct.unpack_from("<16I", b[1], 0)
                print("  R " + " ".join("%x" % r for r in regs) + " cpsr %x" %
                      struct.unpack_from("<I", b[1], len(b[1]) - 4)[0])
            elif b[0] == "M":
                print("  M %x %s" % (b[1], b[2].hex()))
            else:
                print("  V %d %d" % (b[1], b[2]))
    return 0


# ---- Files for the reader's edge cases ----

def cases():
    pc_tp = "T1:8000:E:0:0"
    regs = reg_block({0: 5, 13: 0x7f000, 15: 0x8000, 25: 0x10})
    full = reg_block({0: 1, 1: 2, 15: 0x8004, 24: 0xfeed, 25: 0x600000d3})
    mem2 = [m_block(0x1000, b"\x11\x22\x33\x44"), m_block(0x1004, b"\x55\x66\x77\x88")]
    return {
        # A good file: two frames of tracepoint 1 and one of 2.
        "good.tf": trace_file(
            frames=[frame(1, [r_block(regs), m_block(0x1000, b"\x01\0\0\0"), v_block(1, -3)]),
                    frame(1, [r_block(full)] + mem2),
                    frame(2, [m_block(0x1000, b"\x02\0\0\0")])],
            status="0;tstop:0;tframes:3;tcreated:3;tfree:3f00;tsize:4000",
            tsvs=["1:0:0:68697473"],
            tps=[pc_tp, "A1:8000:R01", "T2:8004:D:0:7:S", "Z1:8000:at:0:4:6d61696e"]),
        "no-frames-field.tf": trace_file(status="0;tstop:0"),
        "not-a-trace.tf": b"\x7fTRACE1\n" + text(),
        "header-cut.tf": HEADER[:5],
        "text-cut.tf": HEADER + b"R a8\nstatus 0;tst",
        "no-regblock.tf": trace_file(regblock=None, frames=[frame(1, [m_block(0, b"x")])]),
        "long-line.tf": HEADER + b"R a8\nx" + b"y" * 70000 + b"\n\n",
        "odd-lines.tf": trace_file(frames=[frame(1, [m_block(0x1000, b"abcd")])],
                                   extra=["what is this"], tps=[pc_tp]),
        "bad-status.tf": trace_file(status="0;tframes"),
        "no-end-marker.tf": trace_file(frames=[frame(1, [m_block(0x1000, b"abcd")])], end=False,
                                       tps=[pc_tp]),
        "frame-cut.tf": trace_file(tps=[pc_tp])[:-4] + frame(1, [m_block(0x1000, b"abcd")])[:-2],
        "bad-block.tf": trace_file(frames=[frame(1, [b"Q" + b"\0" * 12])], tps=[pc_tp]),
        "block-overrun.tf": trace_file(
            frames=[frame(1, [m_block(0x1000, b"abcd")], size=8), frame(1, [])], tps=[pc_tp]),
        "only-memory.tf": trace_file(frames=[frame(1, mem2)], tps=[pc_tp]),
        "huge-regblock.tf": trace_file(regblock=0x7fffffff,
                                       frames=[frame(1, [m_block(0x1000, b"abcd")])], tps=[pc_tp]),
        "short-regblock.tf": trace_file(regblock=8,
                                        frames=[frame(1, [r_block(struct.pack("<II", 7, 9))])],
                                        tps=[pc_tp]),
    }


def damaged(data):
    """Copies of a good trace file, each damaged in one way that a reader
    must refuse (or, for no-frame-count, open without a process)."""
    text_end = data.index(b"\n\n", len(HEADER) - 1) + 2
    lines = data[len(HEADER):text_end - 1].split(b"\n")[:-1]
    frames = data[text_end:]

    def join(new_lines):
        return HEADER + b"".join(line + b"\n" for line in new_lines) + b"\n" + frames

    def status(edit):
        return join([edit(line) if line.startswith(b"status ") else line for line in lines])

    return {
        "not-a-trace.tf": b"\x7fTRACE1\n" + data[len(HEADER):],
        "header-cut.tf": data[:5],
        # Cut inside the status line.
        "text-cut.tf": data[:len(HEADER) + len(lines[0]) + 1 + len(b"status 0;t")],
        "no-regblock.tf": join([line for line in lines if not line.startswith(b"R ")]),
        "long-line.tf": join(lines[:1] + [b"x" * 70000] + lines[1:]),
        "bad-status.tf": status(lambda line: b"status 0;tframes"),
        # The frames are there, but the status does not count them.
        "no-frame-count.tf": status(
            lambda line: b";".join(f for f in line.split(b";") if not f.startswith(b"tframes:"))),
    }


def damage(path, directory):
    import os
    with open(path, "rb") as f:
        data = f.read()
    os.makedirs(directory, exist_ok=True)
    for name, copy in damaged(data).items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(copy)
    return 0


def build(directory):
    import os
    os.makedirs(directory, exist_ok=True)
    for name, data in cases().items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        return dump(sys.argv[2])
    if len(sys.argv) == 3 and sys.argv[1] == "build":
        return build(sys.argv[2])
    if len(sys.argv) == 4 and sys.argv[1] == "damage":
        return damage(sys.argv[2], sys.argv[3])
    sys.stderr.write("usage: tracefile.py dump FILE | build DIR | damage FILE DIR\n")
    return 2


if __name__ == "__main__":
    sys.exit(main())
