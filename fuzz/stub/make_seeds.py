#!/usr/bin/env python3
"""Writes the seeds of the lying-stub fuzz target (corpus/kvt_stub_fuzzer).

session-packets.txt lists the packets the fuzz target's fixed session sends
to an honest stub (taken from a real session's stub log).  The honest seed
answers each; every other seed is the honest one with some answers changed
into lies: the first packet matching a pattern (exactly, or by prefix when
it ends in "*") gets the lie instead."""
import os

G = ('00000000' * 13 + '00010040' + '648b0000' + 'c88b0000' + '0' * 192 +
     '00000000' + '10000060')
HONEST = [
    ('g', G), ('vCont;c*', 'T05thread:1;'), ('vCont;s*', 'T05thread:1;'), ('Z0*', 'OK'),
    ('z0*', 'OK'), ('P*', 'OK'), ('D', 'OK'), ('qfThreadInfo', 'm1'), ('qsThreadInfo', 'l'),
    ('m*', '00000000'), ('qSupported*', 'PacketSize=3fff'), ('?', 'T05thread:1;'),
    ('qC', 'QC1'), ('qOffsets', 'Text=0;Data=0;Bss=0'), ('H*', 'OK'), ('T*', 'OK'),
    ('vCont?', 'vCont;c;C;s;S'),
]


def matches(pattern, packet):
    return pattern == packet or (pattern.endswith('*') and packet.startswith(pattern[:-1]))


def answer(rules, packet):
    for pattern, reply in rules:
        if matches(pattern, packet):
            return reply if reply[:1] in '=~!.x' else '=' + reply
    return '='


# Each lie: (pattern, replacement line or lines).
LIES = {
    'honest': [],
    'unterminated-supported': [('qSupported*', ['!$PacketSize=3fff;qXfer:features:read-;'
                                                'multiprocess+', '.', '.'])],
    'stop-lies': [('?', '=T05thread:p5.1;'), ('vCont;c*', '=T05thread:p0.2;'),
                  ('vCont;s*', '=W00;process:0')],
    'thread-id-beyond': [('?', '=T05thread:ffffffffffffffff;'),
                         ('qfThreadInfo', '=m1,p2.3,-1,0,fffffffffffffffff')],
    'refused-memory': [('m*', '=E01')] * 40,
    'thread-lists': [('qfThreadInfo', ['=m1,2,3,p4.5', '=m-1,0', '=m', '=m1'])],
    'damaged-frames': [('m*', x) for x in ['~00000000', '!$0*\x7f#00', '!$0*', '!+$}',
                                            '!$12*"34#00', '=0*~', '!$' + 'a' * 5000,
                                            '=' + '0' * 9000, '!-', '=E.message']],
    'register-sizes': [('g', '=' + G[:100]), ('P*', '=E01'),
                       ('vCont;c*', '=T05f:123;10:12345678;thread:1;'),
                       ('vCont;s*', '=T05ff:0;')],
    'hang-up-mid-packet': [('vCont;c*', '!$T05thr'), ('vCont;c*', 'x')],
    'xfer-replies': [('qSupported*', '=PacketSize=3fff;qXfer:threads:read+;'
                                     'qXfer:features:read+;qXfer:auxv:read+'),
                     ('qXfer:features*', '=l<target><architecture>arm</architecture>'),
                     ('qXfer:threads*', '=l<threads><thread id="p0.1"/>'
                                        '<thread id="1" core="zz">x</thread>')],
}

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'session-packets.txt'), encoding='latin-1') as f:
    packets = [line.rstrip('\n') for line in f]
out = os.path.join(here, 'corpus', 'kvt_stub_fuzzer')
os.makedirs(out, exist_ok=True)
for name, lies in LIES.items():
    lines = [answer(HONEST, p) for p in packets]
    used = set()
    for pattern, lie in lies:
        for i, p in enumerate(packets):
            if i not in used and matches(pattern, p):
                used.add(i)
                lines[i:i + 1] = [lie] if isinstance(lie, str) else lie
                break
        else:
            # A packet the honest session does not send (a negotiated
            # one): the lie goes after the capabilities.
            lines[1:1] = [lie] if isinstance(lie, str) else lie
    with open(os.path.join(out, name), 'w', encoding='latin-1', newline='') as f:
        f.write('\n'.join(lines) + '\n')
