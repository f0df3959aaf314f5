#!/usr/bin/env python3
"""Writes the stateful fuzzer's seeds: each a session given as commands of
the fuzzer's table (read from stateful_fuzzer.cc, so the order never
drifts) with the argument byte that picks its argument."""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
src = open(os.path.join(HERE, 'stateful_fuzzer.cc')).read()
body = src[src.index('const command_row table[] = {'):]
body = body[:body.index('};')]
rows = [(bytes(m.group(1), 'ascii').decode('unicode_escape'), m.group(2))
        for m in re.finditer(r'\{"((?:[^"\\]|\\.)*)",\s*([A-Z_]+)(?:,\s*true)?\}', body)]
KINDS = {None: 'NONE', 'line': 'LINE', 'level': 'LEVEL', 'functions': 'FUNCTION',
         'expressions': 'EXPRESSION', 'calls': 'CALL', 'programs': 'PROGRAM',
         'languages': 'LANGUAGE', 'py_types': 'PY_TYPE', 'py_values': 'PY_VALUE',
         'py_objects': 'PY_OBJECT', 'py_uses': 'PY_USE', 'conditions': 'CONDITION',
         'copy': 'COPY', 'file_changes': 'FILE_CHANGE', 'numbers': 'NUMBER',
         'varobjs': 'VAROBJ', 'odd_roots': 'ODD_ROOT', 'register_writes': 'REGISTER_WRITE',
         'mi_register_writes': 'MI_REGISTER_WRITE', 'register_varobjs': 'REGISTER_VAROBJ',
         'register_assigns': 'REGISTER_ASSIGN'}
MEMORY_KINDS = ('MEMORY_ASSIGN', 'MI_MEMORY_WRITE', 'MI_MEMORY_BYTES', 'PY_MEMORY_WRITE',
                'MEMORY_RESTORE')


def lists(name):
    m = re.search(r'const char \*const %s\[\] = \{(.*?)\};' % name, src, re.S)
    return [bytes(x, 'ascii').decode('unicode_escape')
            for x in re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))]


def arg(kind, value):
    if kind in (None, 'copy'):
        return 0
    if kind == 'line':
        return value - 1
    if kind == 'level':
        return value
    return lists(kind).index(value)


def cmd(fmt, kind=None, value=None):
    return bytes([rows.index((fmt, KINDS[kind])), arg(kind, value)])


def mem(fmt, kind, place, word):
    # One byte picks the place and the word.
    places, words = lists('memory_places'), lists('memory_words')
    return bytes([rows.index((fmt, kind)), places.index(place) + len(places) * words.index(word)])


def py(kind, statement):
    return cmd('python %s', kind, statement)


F = ('break %s', 'functions')
seeds = {
    # Stopped in leaf, the same program read again, then the commands
    # that work from the stop.
    'reload-same': [cmd('file %s', 'programs', 'elf/frames-arm4t.elf'), cmd('load'),
                    cmd(*F, 'leaf'), cmd('run'), cmd('file %s', 'programs', 'elf/frames-arm4t.elf'),
                    cmd('break %s', 'line', 20), cmd('jump %s', 'line', 21), cmd('bt'), cmd('step'),
                    cmd('list'), cmd('trace %s', 'line', 20), cmd('info frame')],
    'unload': [cmd('file %s', 'programs', 'elf/frames-arm4t.elf'), cmd('load'), cmd(*F, 'leaf'),
               cmd('run'), cmd('display %s', 'expressions', 'bias + 1'),
               cmd('watch %s', 'expressions', 's'), cmd('file'), cmd('break %s', 'line', 20),
               cmd('jump %s', 'line', 21), cmd('bt'), cmd('step'), cmd('next'), cmd('list'),
               cmd('-thread-info'),
               cmd('-stack-list-frames')],
    'other': [cmd(*F, 'factorial'), cmd('run'), cmd('up'),
              cmd('file %s', 'programs', 'elf/inline-arm4t-O2.elf'), cmd('frame %s', 'level', 1),
              cmd('info frame'), cmd('finish'), cmd('bt full'), cmd('list %s', 'line', 11)],
    'inline': [cmd('file %s', 'programs', 'elf/inline-arm4t-O2.elf'), cmd('load'),
               cmd('break %s', 'line', 11), cmd('run'),
               cmd('-file-exec-and-symbols %s', 'programs',
                   'elf/frames-arm4t.elf'),
               cmd('-thread-info'),
               cmd('-stack-list-frames'), cmd('step'), cmd('bt')],
    'calls': [cmd(*F, 'factorial'), cmd('run'), cmd('call %s', 'calls', 'factorial(3)'),
              cmd('set language %s', 'languages', 'ada'), cmd('print %s', 'expressions', 'n'),
              cmd('set language %s', 'languages', 'pascal'), cmd('next'), cmd('finish'),
              cmd('-var-create - * %s', 'expressions', 'n'),
              cmd('-exec-next'),
              cmd('-var-update --all-values *'),
              cmd('-data-evaluate-expression %s', 'expressions', '$pc')],
    'runaway': [cmd(*F, 'factorial'), cmd('run'), cmd('set var %s = 1', 'expressions', 'n'),
                cmd('jump %s', 'line', 24), cmd('continue'), cmd('bt')],
    # Python objects kept across the end of the program's symbols: types
    # derived on the fly, values of them, a frame, a block and a symbol,
    # used after `file`, after `symbol-file` and after a kill.
    'py-file': [cmd(*F, 'factorial'), cmd('run'), py('py_types', "T.append(kvt.lookup_type('int'))"),
                py('py_types', 'T.append(T[-1].array(2))'), py('py_types', 'T.append(T[-1].pointer())'),
                py('py_types', 'T.append(T[-1].const())'),
                py('py_values', "V.append(kvt.parse_and_eval('table'))"),
                py('py_values', "V.append(kvt.parse_and_eval('&greeting'))"),
                py('py_values', 'V.append(V[-1].cast(T[-1]))'),
                py('py_objects', 'O.append(kvt.selected_frame())'),
                py('py_objects', 'O.append(kvt.selected_frame().block())'),
                py('py_objects', "O.append(kvt.lookup_symbol('n')[0])"),
                py('py_objects', 'O.extend(T[-1].fields())'),
                cmd('file %s', 'programs', 'elf/frames-arm4t.elf'), py('py_uses', 'use()'),
                cmd('symbol-file'), py('py_uses', 'use()'), cmd('kill'), py('py_uses', 'use()'),
                py('py_uses', 'T[:] = []; V[:] = []; O[:] = []')],
    'py-symbol-file': [py('py_types', "T.append(kvt.lookup_type('struct point'))"),
                       py('py_types', 'T.append(T[-1].volatile())'),
                       py('py_types', 'T.append(T[-1].array(1, 3))'),
                       py('py_types', 'T.append(T[-1].strip_typedefs())'),
                       py('py_values', "V.append(kvt.parse_and_eval('origin'))"),
                       py('py_values', 'V.append(V[-1].address)'),
                       py('py_types', 'T.append(V[-1].type)'),
                       cmd('symbol-file'), py('py_types', 'T.append(T[-1].target())'),
                       py('py_types', 'T.append(T[-1].unqualified())'),
                       py('py_values', 'V.append(V[-1].dereference())'),
                       py('py_uses', 'use()'),
                       cmd('symbol-file %s', 'programs', 'elf/sample-arm4t.elf'),
                       py('py_types', "T.append(kvt.lookup_type('enum colour'))"),
                       py('py_uses', 'use()')],
    # Frames, blocks, symbols, symbol tables, lines, object files and lazy
    # strings kept across another program and a kill.
    'py-objects': [cmd(*F, 'factorial'), cmd('run'), py('py_objects', 'O.append(kvt.selected_frame())'),
                   py('py_objects', 'O.append(kvt.selected_frame().block())'),
                   py('py_objects', "O.append(kvt.lookup_symbol('factorial')[0])"),
                   py('py_objects', 'O.append(O[-1].symtab)'),
                   py('py_objects', 'O.append(kvt.objfiles()[0])'),
                   py('py_objects', "O.append(kvt.decode_line('factorial')[1][0])"),
                   py('py_values', "V.append(kvt.parse_and_eval('&greeting'))"),
                   py('py_objects', 'O.append(V[-1].lazy_string(length=2))'),
                   cmd('file %s', 'programs', 'elf/frames-arm4t.elf'), py('py_uses', 'use()'),
                   cmd('kill'), py('py_uses', 'use()')],
    # Kept across a run to the exit and a new run.
    'py-exit': [py('py_types', "T.append(kvt.lookup_type('char'))"),
                py('py_types', 'T.append(T[-1].array(2))'),
                py('py_values', "V.append(kvt.parse_and_eval('&greeting'))"),
                py('py_values', 'V.append(V[-1].dereference())'),
                py('py_values', 'V.append(V[-1].cast(T[-1]))'), cmd('run'),
                py('py_objects', 'O.append(kvt.selected_frame())'), py('py_uses', 'use()'),
                cmd(*F, 'factorial'), cmd('run'),
                py('py_objects', 'O.append(kvt.selected_frame().older())'),
                py('py_values', "V.append(kvt.selected_frame().read_var('n'))"),
                cmd('continue'), cmd('delete'), cmd('continue'), py('py_uses', 'use()'),
                cmd('file'), py('py_uses', 'use()')],
    # The printer that prints through itself, on values of types made on
    # the fly and on variable objects.
    'py-printer': [py('py_uses', 'kvt.pretty_printers.append(loop_printer)'),
                   cmd(*F, 'factorial'), cmd('run'), cmd('print %s', 'expressions', 'v'),
                   cmd('print %s', 'expressions', '*v@4'), py('py_uses', "kvt.execute('output origin')"),
                   cmd('-var-create - * %s', 'expressions', 'v'),
                   cmd('-var-update --all-values *'), cmd('bt full'), cmd('info locals'),
                   cmd('file %s', 'programs', 'elf/frames-arm4t.elf'),
                   cmd('-var-update --all-values *'), py('py_uses', 'use()')],
    # Conditions that call the program or run commands while their stop
    # is decided: a temporary breakpoint of the same stop deleted, the
    # program ended, breakpoints deleted during a step and a finish, the
    # file dropped under two watchpoints.
    'cond-calls': [cmd('tbreak %s', 'conditions', 'factorial if factorial(1) == 1'), cmd('run'),
                   cmd('info breakpoints'), cmd('bt'), cmd('continue'),
                   cmd('break %s', 'conditions', 'factorial if exit(3)'), cmd('run'), cmd('bt')],
    'cond-runs': [cmd(*F, 'main'), cmd('run'), cmd('break %s', 'conditions', 'sum_table if $run_cmd("kill")'),
                  cmd('next'), cmd('next'), cmd('next'), cmd('run'),
                  cmd('tbreak %s', 'conditions', 'factorial if $run_cmd("delete")'), cmd('next'),
                  cmd('finish'), cmd('bt'), cmd('break %s', 'conditions', 'factorial if $run_cmd("run")'),
                  cmd('run'), cmd('info breakpoints')],
    'cond-watch': [cmd(*F, 'main'), cmd('run'),
                   cmd('watch %s', 'conditions', 'global_counter if $run_cmd("file")'),
                   cmd('watch %s', 'conditions', 's if $run_cmd("delete")'), cmd('continue'),
                   cmd('info breakpoints'), cmd('continue')],
    # A printer that calls the program, then runs commands, under a
    # backtrace and the locals.
    'printer-calls': [py('py_uses', 'kvt.pretty_printers.append(call_printer)'), cmd(*F, 'factorial'),
                      cmd('run'), cmd('bt full'), cmd('info locals'), cmd('up'), cmd('info locals'),
                      py('py_uses', "printer_cmd[0] = 'kill'"), cmd('bt full'),
                      py('py_uses', "printer_cmd[0] = 'file'"), cmd('print %s', 'expressions', 'n'),
                      cmd('-stack-list-locals 1')],
    # The program's file cut short and rewritten while it is held.
    'file-changes': [cmd('file %s', 'copy'), cmd('load'), cmd(*F, 'factorial'), cmd('run'),
                     cmd('shell %s', 'file_changes', 'truncate -s 3000'), cmd('bt'), cmd('list'),
                     cmd('info scope %s', 'functions', 'factorial'), cmd('run'),
                     cmd('shell %s', 'file_changes', 'cp -f elf/frames-arm4t.elf'), cmd('run'),
                     cmd('bt')],
    # Numbers at the edges of what commands count with, and variable
    # objects of odd roots assigned what they cannot hold.
    'numbers-and-varobjs': [
        cmd(*F, 'factorial'), cmd('run'), cmd('print table[%s]', 'numbers', '4611686018427387904'),
        cmd('x/%sxw $sp', 'numbers', '4294967297'), cmd('-var-create - * %s', 'odd_roots', 'table[0]@3'),
        cmd('-var-create - * %s', 'odd_roots', '"\\"ab\\""'), cmd('-var-assign %s origin', 'varobjs', 'var1'),
        cmd('-var-assign %s 7', 'varobjs', 'var2'), cmd('-interpreter-exec mi "-var-update *"'),
        cmd('printf "%%%sd|\\n", 1', 'numbers', '2147483648'),
        cmd('python V.append(kvt.Value(%s))', 'numbers', '18446744073709551615'),
        cmd('python V.append(V[-1][%s])', 'numbers', '4611686018427387904'),
        cmd('set input-radix %s', 'numbers', '4294967297'), cmd('print $$%s', 'numbers', '4294967296')],
    # Writes of registers and memory each way, stopped in factorial(5):
    # the pc into sum_table and back, sp moved, the return address frame 0
    # saved overwritten and put back, frame 1 selected across writes, the
    # program loaded anew.
    'writes': [
        cmd(*F, 'factorial'), cmd('run'), cmd('continue'), cmd('bt'),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '15 0x8c00'),
        cmd('set var $%s', 'register_writes', 'pc = factorial + 8'),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '13 $sp+4'),
        cmd('print $%s', 'register_writes', 'sp = $sp - 8'),
        mem('-data-write-memory-bytes %s', 'MI_MEMORY_BYTES', '$r11+4', '208c0000'),
        mem('-data-write-memory %s', 'MI_MEMORY_WRITE', '$r11+4', '808b0000'),
        mem('python kvt.inferiors()[0].write_memory(%s)', 'PY_MEMORY_WRITE', '$r11+4', '208c0000'),
        mem('restore %s', 'MEMORY_RESTORE', '$r11+4', '808b0000'),
        cmd('up'), mem('set var *(int *)%s', 'MEMORY_ASSIGN', '$sp', '00000000'),
        cmd('python kvt.parse_and_eval(\'$%s\')', 'register_writes', 'r0 = 7'),
        cmd('python kvt.execute(\'set var $%s\')', 'register_writes', 'lr = $pc'),
        cmd('-stack-select-frame %s', 'level', 2),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '11 0'),
        cmd('bt 1'), cmd('load'), cmd('bt 1')],
    # A printer that writes under a backtrace, then a call in the same
    # command: the pc written, the register cache flushed.
    'printer-writes': [
        cmd('file %s', 'programs', 'elf/frames-arm4t.elf'), cmd('load'), cmd(*F, 'leaf'),
        cmd('run'), cmd('delete'), py('py_uses', 'kvt.pretty_printers.append(write_printer)'),
        py('py_uses', "printer_cmd[0] = 'set var $pc = main'"),
        py('py_uses', "kvt.execute('bt 1'); kvt.parse_and_eval('level1(1)')"), cmd('bt'),
        py('py_uses', "printer_cmd[0] = 'flushregs'"), cmd('-stack-list-locals 1'),
        py('py_uses', "kvt.execute('bt 1'); kvt.parse_and_eval('level1(1)')"), cmd('info locals')],
    # The mode switched by the status register each way, stopped in
    # factorial(5) in SVC mode: to User by the front end, the banked sp
    # and lr written there, back to SVC by the console, to FIQ by Python
    # and a variable object, r8 written in FIQ, System by the front end.
    'mode-writes': [
        cmd(*F, 'factorial'), cmd('run'),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '25 0x10'),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '13 0x800'),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '14 0x8000'),
        cmd('set var $%s', 'register_writes', 'cpsr = 0x13'),
        cmd('python kvt.parse_and_eval(\'$%s\')', 'register_writes', 'cpsr = 0x11'),
        cmd('set var $%s', 'register_writes', 'r8 = 8'),
        cmd('-var-create %s', 'register_varobjs', 'mode @ $cpsr'),
        cmd('-var-assign %s', 'register_assigns', 'mode 0x13'),
        cmd('-var-create %s', 'register_varobjs', 'stack @ $sp'),
        cmd('-var-assign %s', 'register_assigns', 'stack $sp-8'),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '25 0x1f'),
        cmd('python kvt.execute(\'set var $%s\')', 'register_writes', 'cpsr = 0x13'),
        cmd('continue'), cmd('bt')],
    # A 26-bit mode at level2: a finish, a call that stops inside, an
    # advance out of it, the pc written with flag bits.
    '26bit': [
        cmd('file %s', 'programs', 'elf/frames-arm4t.elf'), cmd('load'), cmd(*F, 'level3'),
        cmd('run'), cmd('set var $%s', 'register_writes', 'cpsr = 0'), cmd('finish'),
        cmd('call %s', 'calls', 'level1(1)'), cmd('advance %s', 'functions', 'main'),
        cmd('set var $%s', 'register_writes', 'pc = (unsigned int) $pc | 0xf0000003'), cmd('stepi'),
        cmd('set arm apcs32 off'), cmd('bt'),
        cmd('-data-write-register-values x %s', 'mi_register_writes', '25 0x60000003'),
        cmd('finish')],
    # Printers that switch the mode, move the sp or call a function that
    # stops at its breakpoint while the frames' arguments are printed.
    'printer-modes': [
        cmd('file %s', 'programs', 'elf/frames-arm4t.elf'), cmd('load'), cmd(*F, 'leaf'),
        cmd('run'), py('py_uses', 'kvt.pretty_printers.append(write_printer)'),
        py('py_uses', "printer_cmd[0] = 'set var $cpsr = 0x10'"), cmd('bt'),
        py('py_uses', "printer_cmd[0] = 'set var $cpsr = 0x13'"), cmd('info frame 1'),
        py('py_uses', "printer_cmd[0] = 'set var $sp = $sp - 8'"),
        cmd('-stack-list-arguments 1 0 2'), cmd("python kvt.execute('bt', to_string=True)"),
        py('py_uses', "printer_cmd[0] = 'print leaf(0, 0, 2)'"), cmd('frame 1'), cmd('bt'),
        py('py_uses', "printer_cmd[0] = 'set var $cpsr = 0'"), cmd('info frame 1')],
    # A call that cannot end under a printer's children: a trap where
    # factorial's breakpoint is, whose condition is never true.
    'trap-loop': [
        cmd('tbreak %s', 'functions', 'main'), cmd('run'),
        cmd('break %s', 'conditions', 'factorial if n == 99'), cmd('info breakpoints'),
        cmd('set var *(unsigned int *) $_ = 0xe7ffdefe'),
        py('py_uses', 'kvt.pretty_printers.append(kids_printer)'), cmd('-stack-list-arguments 1 0 2'),
        cmd('call %s', 'calls', 'factorial(3)'), cmd('bt')],
}
out = os.path.join(HERE, 'corpus', 'kvt_stateful_fuzzer')
os.makedirs(out, exist_ok=True)
for name, parts in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(b''.join(parts))
