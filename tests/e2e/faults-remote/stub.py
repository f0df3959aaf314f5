#!/usr/bin/env python3
"""A scripted remote stub on standard input and output that may lie.

    stub.py RULES LOG

Each line of RULES is "[once ]PATTERN<TAB>REPLY".  PATTERN matches a
packet body exactly, or as a prefix when it ends in "*"; "^C" matches the
interrupt byte.  The first matching rule answers ("once" rules are then
dropped); with none the reply is empty.  REPLY is one packet, or:
  <none>        nothing
  <close>       the line is lost: the debugger reads its end, and whatever
                it still writes is taken and dropped until it lets go of
                the line; then the stub ends
  <raw>BYTES    BYTES as they are, no framing (a reply with no "#")
  <deaf>BYTES   BYTES as they are, then the stub stops reading for good
  <repeat N>BYTES  BYTES as they are, N times over
" || " separates several replies sent in a row.  Escapes in PATTERN and
REPLY: \\t, \\n, \\\\, \\xNN.  Every packet received is logged to LOG.  The
stub's life is bounded: it ends after two minutes whatever happens.
"""
import os
import signal
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools',
                                'fakestub'))
from packets import frame, unescape as _unescape  # noqa: E402

# Rules are split at a tab, so \t writes one.
ESCAPES = {'t': b'\t'}


def unescape(s):
    return _unescape(s, ESCAPES)


def main():
    signal.alarm(120)
    rules = []
    with open(sys.argv[1], encoding='latin-1') as f:
        for line in f:
            line = line.rstrip('\n')
            if '\t' not in line:
                continue
            once = line.startswith('once ')
            if once:
                line = line[5:]
            pattern, reply = line.split('\t', 1)
            rules.append([once, unescape(pattern), reply])
    log = open(sys.argv[2], 'w', encoding='latin-1')
    no_ack = False
    pending = b''

    def send(data):
        while data:
            try:
                n = os.write(1, data)
            except OSError:
                sys.exit(0)
            data = data[n:]

    def next_packet():
        nonlocal pending
        while True:
            while pending[:1] in (b'+', b'-'):
                pending = pending[1:]
            if pending[:1] == b'\x03':
                pending = pending[1:]
                return b'^C'
            start = pending.find(b'$')
            if start >= 0:
                end = pending.find(b'#', start)
                if end >= 0 and len(pending) >= end + 3:
                    body = pending[start + 1:end]
                    pending = pending[end + 3:]
                    return body
            elif pending and pending[:1] not in (b'+', b'-', b'\x03'):
                pending = pending[1:]
                continue
            try:
                chunk = os.read(0, 65536)
            except OSError:
                chunk = b''
            if not chunk:
                sys.exit(0)
            pending += chunk

    def close_line():
        # Only the stub's half of the line is shut: a stub that simply went
        # would leave the debugger's last bytes unread, and the debugger
        # would read a reset line instead of its end, or not, by timing.
        try:
            s = socket.fromfd(1, socket.AF_UNIX, socket.SOCK_STREAM)
            s.shutdown(socket.SHUT_WR)
            s.close()
        except OSError:
            sys.exit(0)
        try:
            while os.read(0, 65536):
                pass
        except OSError:
            pass
        sys.exit(0)

    while True:
        body = next_packet()
        log.write(''.join(chr(b) if 32 <= b < 127 else '\\x%02x' % b for b in body) + '\n')
        log.flush()
        if body != b'^C' and not no_ack:
            send(b'+')
        if body == b'QStartNoAckMode':
            no_ack = True
        reply = ''
        for r in rules:
            p = r[1]
            if p == body or (p.endswith(b'*') and body.startswith(p[:-1])):
                reply = r[2]
                if r[0]:
                    rules.remove(r)
                break
        for part in reply.split(' || '):
            if part == '<none>':
                continue
            if part == '<close>':
                close_line()
            if part.startswith('<raw>'):
                send(unescape(part[5:]))
            elif part.startswith('<repeat '):
                count, data = part[8:].split('>', 1)
                send(unescape(data) * int(count))
            elif part.startswith('<deaf>'):
                send(unescape(part[6:]))
                while True:
                    time.sleep(1)
            else:
                send(frame(unescape(part)))
        if body == b'k':
            sys.exit(0)


if __name__ == '__main__':
    main()
