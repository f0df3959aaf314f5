// Sessions on a program stopped on the simulator: each input is a sequence
// of commands taken from a table, console and front-end alike, with their
// arguments (lines, frames, expressions, programs, languages) chosen by the
// bytes that follow.  Between the commands the state they leave stays: a
// program read again, replaced or dropped while it is stopped, a step after
// a change of language, a call, a display, a watchpoint.  Each input starts
// from the same session: the fixture loaded and nothing running.
//
// Numbers at the edges of int, unsigned int and 64 bits go to the commands
// that count with them, console, front end and Python alike; variable
// objects are made of convenience variables, registers, repeats and
// literals, and assigned what they cannot hold.
//
// Python commands from fixed tables keep kvt.Type, kvt.Value, kvt.Frame,
// kvt.Symbol, kvt.Block and kvt.Field objects in lists across the other
// commands (a program replaced, its symbols dropped, a run, a kill, an
// exit), derive types from them, use them, and register a printer that
// prints through itself.
//
// Writes of what the frames are worked out from come through every way a
// session makes them: console assignments and the machine interface's
// register and memory writes, Python's writes and assignments, variable
// objects of registers assigned, restore, load, and printers that write
// under a backtrace or call the program there.  Among the registers
// written is the status register, switching the processor to another
// mode (another bank of sp and lr, r8 to r12 too for FIQ, a 26-bit pc),
// and the banked registers themselves.  After each, the frames shown are
// compared with those shown once the register cache is flushed (which
// gives up every frame): any difference is a finding.
//
// A command has a budget of processor time; past it the timer stops the
// simulator and asks for a quit every 20 ms, as Ctrl-C would, so a program
// sent into an endless loop (a jump, a changed variable) comes back.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "fuzz/mi/mi_shell.h"
#include "kvt/exceptions.h"
#include "kvt/mi/mi-main.h"
#include "kvt/top.h"
#include "kvt/ui-file.h"
#include "kvt/varobj.h"
#include "sim/common/sim_iface.h"

namespace {

const std::string fixtures = KVT_FIXTURES;

// The programs: frames.c's chain of calls, sample.c's recursion and
// tables, inline.c's inlined chain at -O2.
const char *const programs[] = {"elf/sample-arm4t.elf", "elf/frames-arm4t.elf",
                                "elf/inline-arm4t-O2.elf"};
const char *const functions[] = {"main", "leaf", "level3", "factorial", "sum_table",
                                 "inner", "outer", "rt_putkv", "nosuch", "*0x8000"};
const char *const expressions[] = {"n", "s", "v[0]", "$pc", "*v@4", "bias + 1", "local",
                                   "seed", "factorial", "&s", "p", "$sp", "r", "$_",
                                   "$1", "t", "i", "v", "favourite", "file_static"};
const char *const calls[] = {"factorial(3)", "sum_table(0, 0)", "level1(1)", "leaf(0, 0, 2)",
                             "main()", "rt_putkv(0, 1)"};
const char *const languages[] = {"auto", "c", "c++", "asm", "minimal", "pascal", "java",
                                 "ada", "objective-c", "modula-2", "fortran", "scheme"};
// Breakpoints and watchpoints whose conditions call the program (which
// stops at a temporary breakpoint of the same stop, or exits) or run
// commands that delete breakpoints, end, restart or replace the program,
// or drop or replace its symbols, while the stop is being decided.
const char *const conditions[] = {
    "factorial if factorial(1) == 1", "factorial if exit(3)",
    "factorial if $run_cmd(\"delete\")", "sum_table if $run_cmd(\"kill\")",
    "leaf if $run_cmd(\"file\")", "factorial if $run_cmd(\"run\")",
    "level3 if $run_cmd(\"symbol-file\")", "factorial if $run_cmd(\"delete 1\")",
    "factorial if $run_cmd(\"condition 1 0\")", "leaf if $run_cmd(\"target sim\")",
    "rt_putkv if $run_cmd(\"tbreak main\")", "inner if $run_cmd(\"detach\")",
    "global_counter if $run_cmd(\"file\")", "s if $run_cmd(\"delete\")",
    "factorial if $run_cmd(\"print factorial(2)\") && n > 2",
    // Never true: with a trap instruction written where such a breakpoint
    // is, a call going through it stops, tests and resumes without end.
    "leaf if n == 99", "factorial if n == 99", "level3 if d == 99"};
// Changes to the session's own copy of a program while it is held: cut
// short, rewritten in place by another program, put back.
const char *const file_changes[] = {"truncate -s 3000", "cp -f elf/frames-arm4t.elf",
                                    "cp -f elf/sample-arm4t.elf", "truncate -s 0"};

// Numbers at the edges of what commands count with: int, unsigned int,
// 64 bits signed and unsigned, element sizes that wrap, and small ones.
const char *const numbers[] = {"0",          "1",          "-1",
                               "3",          "200",        "65536",
                               "2147483647", "2147483648", "-2147483648",
                               "4294967295", "4294967296", "4294967297",
                               "1073741824", "4611686018427387904", "9223372036854775807",
                               "-9223372036854775808", "18446744073709551615", "-4294967297"};
// Front ends name variable objects var1, var2... in the order they make
// them; odd roots to make them of.
const char *const varobjs[] = {"var1", "var2", "var3", "var4", "var5", "var6"};
const char *const odd_roots[] = {"$_siginfo", "$foo",   "$cpsr",      "$f0",     "$_exitcode",
                                 "$_",        "$pc",    "$sp",        "$1",      "table[0]@3",
                                 "\"\\\"ab\\\"\"", "{1,2}", "(char[4])table", "*$sp@2", "origin"};

// The Python statements: each keeps its result in T (types), V (values)
// or O (frames, blocks, symbols, symbol tables, lines, fields, lazy
// strings, object files), from the newest of what is kept.
const char *const py_types[] = {
    "T.append(kvt.lookup_type('int'))", "T.append(kvt.lookup_type('char'))",
    "T.append(kvt.lookup_type('struct point'))", "T.append(kvt.lookup_type('enum colour'))",
    "T.append(kvt.lookup_type('size_t'))", "T.append(T[-1].array(2))",
    "T.append(T[-1].array(1, 3))", "T.append(T[-1].pointer())", "T.append(T[-1].reference())",
    "T.append(T[-1].const())", "T.append(T[-1].volatile())", "T.append(T[-1].unqualified())",
    "T.append(T[-1].strip_typedefs())", "T.append(T[-1].target())",
    "T.extend(f.type for f in T[-1].fields())", "T.append(V[-1].type)",
    "T.append(V[-1].dynamic_type)", "T.pop(0)"};
const char *const py_values[] = {
    "V.append(kvt.parse_and_eval('table'))", "V.append(kvt.parse_and_eval('origin'))",
    "V.append(kvt.parse_and_eval('&greeting'))", "V.append(kvt.parse_and_eval('s'))",
    "V.append(kvt.parse_and_eval('$pc'))", "V.append(kvt.history(0))",
    "V.append(kvt.selected_frame().read_var('n'))", "V.append(V[-1].cast(T[-1]))",
    "V.append(V[-1].reinterpret_cast(T[-1]))", "V.append(V[-1].dereference())",
    "V.append(V[-1][0])", "V.append(V[-1]['x'])", "V.append(V[-1].address)",
    "V.append(kvt.Value(3).cast(T[-1]))", "V.pop(0)"};
const char *const py_objects[] = {
    "O.append(kvt.selected_frame())", "O.append(kvt.selected_frame().older())",
    "O.append(kvt.selected_frame().block())", "O.append(O[-1].superblock)",
    "O.append(kvt.lookup_symbol('factorial')[0])", "O.append(kvt.lookup_symbol('n')[0])",
    "O.append(O[-1].symtab)", "O.extend(T[-1].fields())",
    "O.append(kvt.block_for_pc(kvt.selected_frame().pc()))", "O.pop(0)",
    "O.append(V[-1].lazy_string(length=2))", "O.append(kvt.objfiles()[0])",
    "O.append(kvt.decode_line('factorial')[1][0])"};
const char *const py_uses[] = {
    "use()", "kvt.pretty_printers.append(loop_printer)", "kvt.pretty_printers[:] = []",
    "kvt.execute('output origin')", "T[:] = []; V[:] = []; O[:] = []",
    "kvt.pretty_printers.append(call_printer)", "printer_cmd[0] = 'kill'",
    "printer_cmd[0] = 'file'", "printer_cmd[0] = 'up'", "printer_cmd[0] = None",
    "kvt.pretty_printers.append(write_printer)", "printer_cmd[0] = 'set var $pc = main'",
    "printer_cmd[0] = 'set var $sp = $sp'", "printer_cmd[0] = 'flushregs'",
    "printer_cmd[0] = 'set var s = s + 1'", "kvt.execute('bt 1'); kvt.parse_and_eval('level1(1)')",
    "kvt.execute('bt 1'); kvt.parse_and_eval('factorial(2)')",
    "printer_cmd[0] = 'set var $cpsr = 0x10'", "printer_cmd[0] = 'set var $cpsr = 0x13'",
    "printer_cmd[0] = 'set var $cpsr = 0'", "printer_cmd[0] = 'set var $sp = $sp - 8'",
    "printer_cmd[0] = 'set var $r8 = 8'", "printer_cmd[0] = 'print leaf(0, 0, 2)'",
    "printer_cmd[0] = 'print factorial(2)'", "kvt.pretty_printers.append(kids_printer)"};

// Register writes, the same for the console and Python (NAME = VALUE)
// and for the machine interface (NUMBER VALUE): the pc into another
// function or back, sp moved, lr made the pc, the frame pointer lost, the
// Thumb bit flipped; the mode switched to User, FIQ, SVC, System and the
// 26-bit User mode (with and without flags), and the registers a mode
// banks written in it.
const char *const register_writes[] = {
    "pc = 0x8c00", "pc = $lr",  "pc = main",         "pc = factorial + 8", "sp = $sp + 4",
    "sp = $sp - 8", "lr = $pc", "lr = 0",            "r11 = $sp",          "r11 = 0",
    "cpsr = $cpsr ^ 0x20",      "r0 = 7",            "pc = 0x8000",        "sp = 0x1fff00",
    "cpsr = 0x10", "cpsr = 0x11", "cpsr = 0x13",     "cpsr = 0x1f",        "cpsr = 0",
    "cpsr = 0x60000003",        "r8 = 8",            "r12 = $sp",          "lr = 0x8000",
    "r14 = $lr + 4",            "sp = 0x800",        "pc = (unsigned int) $pc | 0xf0000003"};
const char *const mi_register_writes[] = {
    "15 0x8c00", "15 $lr", "15 main", "15 factorial+8", "13 $sp+4", "13 $sp-8", "14 $pc",
    "14 0",      "11 $sp", "11 0",    "25 $cpsr^0x20",  "0 7",      "15 0x8000", "13 0x1fff00",
    "25 0x10",   "25 0x11", "25 0x13", "25 0x1f",       "25 0",     "25 0x60000003", "8 8",
    "12 $sp",    "14 0x8000", "14 $lr+4", "13 0x800",   "15 (unsigned)$pc|0xf0000003"};
// Variable objects of registers, and what they are assigned: each a
// write of the register.
const char *const register_varobjs[] = {"mode @ $cpsr", "stack @ $sp", "link @ $lr",
                                        "fiq8 @ $r8",   "mode2 * $cpsr", "pc @ $pc"};
const char *const register_assigns[] = {"mode 0x10", "mode 0x11",  "mode 0x13", "mode 0",
                                        "mode2 0x1f", "stack $sp-8", "link 0x8000",
                                        "fiq8 8",    "pc $pc+4",   "mode $cpsr^0x20"};
// Memory where frames keep what unwinding reads (the saved frame pointer
// and return address at the frame pointer, the stack top), and words to
// put there, as the bytes of a little-endian word: return points in main
// and factorial, the entry, 0, a stack address, all ones, frames.c's main.
const char *const memory_places[] = {"$r11+4", "$r11", "$sp", "$sp+4", "$r11-4", "$sp+12"};
const char *const memory_words[] = {"208c0000", "808b0000", "00800000", "00000000",
                                    "00ff1f00", "ffffffff", "c48c0000", "048c0000"};

// What the statements rely on: the lists, a use of everything kept that
// goes on past each error, and the printer of structures and arrays that
// prints its own value.
const char *const py_setup = R"(
import kvt
T, V, O = [], [], []
def attempt(f, x):
    try:
        str(f(x))
    except Exception:
        pass
TYPE_USES = (str, lambda t: t.sizeof, lambda t: t.code, lambda t: t.tag, lambda t: t.target(),
             lambda t: t.range(), lambda t: [(f.name, str(f.type)) for f in t.fields()],
             lambda t: t.strip_typedefs(), lambda t: t.unqualified(),
             lambda t: t.pointer().target(), lambda t: t.array(1), lambda t: t == T[0])
VALUE_USES = (str, lambda v: v.type, lambda v: v.dynamic_type, lambda v: v.address,
              lambda v: v[0], lambda v: v.dereference(), lambda v: v.string(length=4),
              lambda v: int(v), lambda v: v.is_optimized_out, lambda v: v.cast(T[-1]),
              lambda v: v + 1, lambda v: v == V[0], lambda v: v.lazy_string(length=2).type)
OBJECT_USES = (str, lambda o: o.is_valid(), lambda o: o.name() if callable(o.name) else o.name,
               lambda o: o.type, lambda o: o.function, lambda o: [str(s) for s in o],
               lambda o: o.symtab, lambda o: o.filename, lambda o: o.older(),
               lambda o: o.read_var('n'), lambda o: o.block(), lambda o: o.find_sal().line,
               lambda o: o.superblock, lambda o: o.start, lambda o: o.pc, lambda o: o.line,
               lambda o: len(o.pretty_printers), lambda o: o.value())
def use():
    for kept, uses in ((T, TYPE_USES), (V, VALUE_USES), (O, OBJECT_USES)):
        for x in kept[-6:]:
            for f in uses:
                attempt(f, x)
class Loop:
    def __init__(self, v):
        self.v = v
    def to_string(self):
        return str(self.v)
class Kids:
    def __init__(self, v):
        self.v = v
    def to_string(self):
        return 'kids'
    def children(self):
        yield ('self', self.v)
def loop_printer(v):
    code = v.type.strip_typedefs().code
    if code == kvt.TYPE_CODE_STRUCT:
        return Loop(v)
    if code == kvt.TYPE_CODE_ARRAY:
        return Kids(v)
    return None
class RunCmd(kvt.Function):
    def __init__(self):
        super(RunCmd, self).__init__('run_cmd')
    def invoke(self, cmd):
        try:
            kvt.execute(cmd.string())
        except kvt.error:
            pass
        return 1
RunCmd()
printer_cmd = [None]
class Calls:
    def __init__(self, v):
        self.v = v
    def to_string(self):
        if printer_cmd[0] is not None:
            kvt.execute(printer_cmd[0])
        return 'calls %s' % kvt.parse_and_eval('factorial(2)')
def call_printer(v):
    code = v.type.strip_typedefs().code
    if code in (kvt.TYPE_CODE_STRUCT, kvt.TYPE_CODE_INT):
        return Calls(v)
    return None
class Writes:
    def __init__(self, v):
        self.v = v
    def to_string(self):
        if printer_cmd[0] is not None:
            kvt.execute(printer_cmd[0])
        return 'writes'
def write_printer(v):
    code = v.type.strip_typedefs().code
    if code in (kvt.TYPE_CODE_STRUCT, kvt.TYPE_CODE_INT, kvt.TYPE_CODE_PTR):
        return Writes(v)
    return None
class CallKids:
    def __init__(self, v):
        self.v = v
    def to_string(self):
        return 'kids'
    def children(self):
        kvt.execute(printer_cmd[0] or 'print factorial(2)')
        yield ('v', self.v)
def kids_printer(v):
    if v.type.strip_typedefs().code == kvt.TYPE_CODE_INT:
        return CallKids(v)
    return None
)";

// The session's own copy of the first program, which the file changes
// cut short and rewrite.
const std::string program_copy = "/tmp/kvt-stateful-fuzz-" + std::to_string(getpid()) + ".elf";
// The words of memory_words one after the other, for restore.
const std::string words_file = "/tmp/kvt-stateful-fuzz-" + std::to_string(getpid()) + ".bin";

enum arg_kind {
  NONE, LINE, LEVEL, FUNCTION, EXPRESSION, CALL, PROGRAM, LANGUAGE,
  PY_TYPE, PY_VALUE, PY_OBJECT, PY_USE, CONDITION, COPY, FILE_CHANGE, NUMBER, VAROBJ,
  ODD_ROOT, REGISTER_WRITE, MI_REGISTER_WRITE, MEMORY_ASSIGN, MI_MEMORY_WRITE, MI_MEMORY_BYTES,
  PY_MEMORY_WRITE, MEMORY_RESTORE, REGISTER_VAROBJ, REGISTER_ASSIGN
};

struct command_row {
  const char *format;  // printf text with at most one %s
  arg_kind arg;
  // Writes what the frames are worked out from: the frames shown after it
  // are checked.
  bool writes = false;
};

// The front end is the top interpreter: its commands and the console's
// (which it runs as they are) come in one stream, as from a front end that
// lets its user type console commands.
const command_row table[] = {
    {"break %s", LINE},          {"tbreak %s", FUNCTION},     {"break %s", FUNCTION},
    {"run", NONE},               {"continue", NONE},          {"next", NONE},
    {"step", NONE},              {"stepi", NONE},             {"nexti", NONE},
    {"finish", NONE},            {"up", NONE},                {"down", NONE},
    {"frame %s", LEVEL},         {"bt", NONE},                {"bt full", NONE},
    {"print %s", EXPRESSION},    {"call %s", CALL},           {"info locals", NONE},
    {"info frame", NONE},        {"info args", NONE},         {"display %s", EXPRESSION},
    {"undisplay", NONE},         {"watch %s", EXPRESSION},    {"delete", NONE},
    {"file %s", PROGRAM},        {"file", NONE},              {"symbol-file", NONE},
    {"set language %s", LANGUAGE}, {"list", NONE},            {"list %s", LINE},
    {"jump %s", LINE},           {"until", NONE},             {"advance %s", LINE},
    {"kill", NONE},              {"info breakpoints", NONE},  {"trace %s", LINE},
    {"info display", NONE},      {"x/4x $sp", NONE},          {"info registers pc", NONE},
    {"return", NONE, true},      {"info source", NONE},       {"info line %s", FUNCTION},
    {"load", NONE, true},        {"set var %s = 1", EXPRESSION, true},
    {"-exec-next", NONE},
    {"-exec-step", NONE},
    {"-exec-finish", NONE},
    {"-exec-continue", NONE},
    {"-exec-run", NONE},
    {"-stack-list-frames", NONE},
    {"-stack-list-locals 1", NONE},
    {"-stack-list-arguments 1", NONE},
    {"-stack-info-frame", NONE},
    {"-stack-select-frame %s", LEVEL},
    {"-thread-info", NONE},
    {"-var-create - * %s", EXPRESSION},
    {"-var-update --all-values *", NONE},
    {"-data-evaluate-expression %s", EXPRESSION},
    {"-data-list-register-values x 0 15", NONE},
    {"-file-exec-and-symbols %s", PROGRAM},
    {"-file-exec-and-symbols", NONE},
    {"-break-insert %s", FUNCTION},
    {"-exec-jump %s", LINE},
    {"symbol-file %s", PROGRAM},     {"exec-file %s", PROGRAM},
    {"add-symbol-file %s 0x8000", PROGRAM}, {"info symbol $pc", NONE},
    {"info scope %s", FUNCTION},     {"tbreak %s", LINE},
    {"-stack-list-variables 1", NONE},
    {"python %s", PY_TYPE},          {"python %s", PY_VALUE},
    {"python %s", PY_OBJECT},        {"python %s", PY_USE},
    {"break %s", CONDITION},         {"tbreak %s", CONDITION},
    {"watch %s", CONDITION},         {"file %s", COPY},
    {"shell %s", FILE_CHANGE},
    // Numbers from users and scripts, where each command counts with
    // them: repeats, subscripts, history, listings, settings, formats,
    // ranges, offsets, the front end's arguments, Python's conversions.
    {"x/%sxw $sp", NUMBER},          {"x/%si $pc", NUMBER},       {"x/2xw %s", NUMBER},
    {"print table[%s]", NUMBER},     {"print &table[1] - %s", NUMBER},
    {"print table[0]@%s", NUMBER},   {"print *v@%s", NUMBER},     {"print $%s", NUMBER},
    {"print $$%s", NUMBER},          {"output/x %s", NUMBER},     {"print/c %s", NUMBER},
    {"print sizeof(int[%s])", NUMBER}, {"ptype char[%s]", NUMBER},
    {"print (%s) / -1", NUMBER},     {"print %s << 63", NUMBER},
    {"list %s", NUMBER},             {"list %s,", NUMBER},        {"list factorial,+%s", NUMBER},
    {"info line %s", NUMBER},        {"info line *%s", NUMBER},   {"disassemble $pc,+%s", NUMBER},
    {"disassemble %s,+8", NUMBER},   {"set print elements %s", NUMBER},
    {"set print repeats %s", NUMBER}, {"set listsize %s", NUMBER}, {"set width %s", NUMBER},
    {"set input-radix %s", NUMBER},  {"printf \"%%%sd|\\n\", 1", NUMBER},
    {"eval \"echo %%.%sd\\n\", 2", NUMBER},
    {"tbreak +%s", NUMBER},          {"until +%s", NUMBER},       {"up %s", NUMBER},
    {"down %s", NUMBER},             {"frame %s", NUMBER},        {"bt %s", NUMBER},
    {"bt -%s", NUMBER},              {"ignore 1 %s", NUMBER},     {"continue %s", NUMBER},
    {"next %s", NUMBER},             {"find $sp, +%s, 0", NUMBER}, {"find /%s $sp, +64, 0", NUMBER},
    {"-data-read-memory $sp x 4 %s 1", NUMBER}, {"-data-read-memory-bytes $sp %s", NUMBER},
    {"-stack-list-frames 0 %s", NUMBER}, {"-break-after 1 %s", NUMBER},
    {"-var-list-children --all-values var1 0 %s", NUMBER},
    {"python V.append(kvt.Value(%s))", NUMBER}, {"python V.append(V[-1][%s])", NUMBER},
    {"python V.append(V[-1] + %s)", NUMBER}, {"python T.append(T[-1].array(%s))", NUMBER},
    {"python V.append(kvt.history(%s))", NUMBER},
    {"python kvt.inferiors()[0].read_memory(%s, 4)", NUMBER},
    {"python kvt.inferiors()[0].search_memory(0x8000, %s, b'a')", NUMBER},
    {"python V.append(V[-1].string(length=%s))", NUMBER},
    // Variable objects of odd things, assigned what they cannot hold.
    {"-var-create - * %s", ODD_ROOT}, {"-var-create - @ %s", ODD_ROOT},
    {"-var-assign %s origin", VAROBJ}, {"-var-assign %s 7", VAROBJ},
    {"-var-assign %s $pc", VAROBJ},  {"-var-list-children --all-values %s", VAROBJ},
    {"-var-info-path-expression %s.0", VAROBJ}, {"-var-set-format %s hexadecimal", VAROBJ},
    {"-var-delete %s", VAROBJ},      {"-interpreter-exec mi \"-var-update *\"", NONE},
    // Writes of registers and memory, each way.
    {"set var $%s", REGISTER_WRITE, true}, {"print $%s", REGISTER_WRITE, true},
    {"python kvt.parse_and_eval('$%s')", REGISTER_WRITE, true},
    {"python kvt.execute('set var $%s')", REGISTER_WRITE, true},
    {"-data-write-register-values x %s", MI_REGISTER_WRITE, true},
    {"set var *(int *)%s", MEMORY_ASSIGN, true}, {"-data-write-memory %s", MI_MEMORY_WRITE, true},
    {"-data-write-memory-bytes %s", MI_MEMORY_BYTES, true},
    {"python kvt.inferiors()[0].write_memory(%s)", PY_MEMORY_WRITE, true},
    {"restore %s", MEMORY_RESTORE, true}, {"load", NONE, true}, {"up", NONE},
    {"-stack-select-frame %s", LEVEL}, {"bt 1", NONE},
    // The status register and the banked registers written each way, and
    // the commands that print the frames' arguments, which printers may
    // write or call the program from.
    {"-var-create %s", REGISTER_VAROBJ}, {"-var-assign %s", REGISTER_ASSIGN, true},
    {"-var-update *", NONE},         {"set arm apcs32 off", NONE}, {"set arm apcs32 on", NONE},
    {"advance %s", FUNCTION},        {"set var *(unsigned int *) $_ = 0xe7ffdefe", NONE, true},
    {"bt", NONE, true},              {"info frame 1", NONE, true}, {"frame 1", NONE, true},
    {"-stack-list-arguments 1 0 2", NONE, true},
    {"python kvt.execute('bt', to_string=True)", NONE, true},
    {"set var $%s", REGISTER_WRITE, true},
    {"-data-write-register-values x %s", MI_REGISTER_WRITE, true},
};
constexpr size_t table_size = sizeof table / sizeof table[0];
// A session of a few dozen commands shows what a state leads to; longer
// inputs only cost time.
constexpr size_t max_commands = 40;

template <size_t N> const char *pick(const char *const (&list)[N], uint8_t b) {
  return list[b % N];
}

std::string argument(arg_kind kind, uint8_t b) {
  switch (kind) {
  case NONE:
    return "";
  case LINE:
    return std::to_string(b % 48 + 1);
  case LEVEL:
    return std::to_string(b % 8);
  case FUNCTION:
    return pick(functions, b);
  case EXPRESSION:
    return pick(expressions, b);
  case CALL:
    return pick(calls, b);
  case PROGRAM:
    return fixtures + "/" + pick(programs, b);
  case LANGUAGE:
    return pick(languages, b);
  case PY_TYPE:
    return pick(py_types, b);
  case PY_VALUE:
    return pick(py_values, b);
  case PY_OBJECT:
    return pick(py_objects, b);
  case PY_USE:
    return pick(py_uses, b);
  case CONDITION:
    return pick(conditions, b);
  case COPY:
    return program_copy;
  case FILE_CHANGE: {
    std::string change = pick(file_changes, b);
    size_t at = change.find("elf/");
    if (at != std::string::npos)
      change.insert(at, fixtures + "/");
    return change + " " + program_copy;
  }
  case NUMBER:
    return pick(numbers, b);
  case VAROBJ:
    return pick(varobjs, b);
  case ODD_ROOT:
    return pick(odd_roots, b);
  case REGISTER_WRITE:
    return pick(register_writes, b);
  case MI_REGISTER_WRITE:
    return pick(mi_register_writes, b);
  case REGISTER_VAROBJ:
    return pick(register_varobjs, b);
  case REGISTER_ASSIGN:
    return pick(register_assigns, b);
  case MEMORY_ASSIGN:
  case MI_MEMORY_WRITE:
  case MI_MEMORY_BYTES:
  case PY_MEMORY_WRITE:
  case MEMORY_RESTORE: {
    // The place and the word from one byte.
    constexpr size_t places = sizeof memory_places / sizeof memory_places[0];
    constexpr size_t words = sizeof memory_words / sizeof memory_words[0];
    std::string place = memory_places[b % places];
    size_t w = b / places % words;
    std::string bytes = memory_words[w];
    unsigned long word = strtoul(bytes.c_str(), nullptr, 16);
    char hex[16];
    snprintf(hex, sizeof hex, "%#lx", __builtin_bswap32(static_cast<uint32_t>(word)) + 0UL);
    if (kind == MEMORY_ASSIGN)
      return "(" + place + ") = " + hex;
    if (kind == MI_MEMORY_WRITE)
      return place + " x 4 " + hex;
    if (kind == MI_MEMORY_BYTES)
      return place + " " + bytes;
    if (kind == PY_MEMORY_WRITE)
      return "int(kvt.parse_and_eval('" + place + "')), bytes.fromhex('" + bytes + "')";
    std::string at = std::to_string(4 * w);
    return words_file + " binary " + place + "-" + at + " " + at + " " + std::to_string(4 * w + 4);
  }
  }
  return "";
}

ui_out *builder;

// TEXT as a Python string literal.
std::string python_literal(const char *text) {
  std::string r = "'";
  for (const char *p = text; *p; p++) {
    if (*p == '\n')
      r += "\\n";
    else {
      if (*p == '\\' || *p == '\'')
        r += '\\';
      r += *p;
    }
  }
  return r + "'";
}

void run_line(const std::string &text) {
  uiout = builder;
  kvt_exception e = kvt_catch(uiout, mask_all, [&] {
    mi_execute_command(text.c_str(), 0);
    do_cleanups(nullptr);
  });
  (void)e;
}

void arm_budget(bool on) {
  // 200 ms of processor time, then a quit every 20 ms.
  itimerval t = {};
  if (on)
    t = {{0, 20000}, {0, 200000}};
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

void delete_root(varobj *var, void *) { varobj_delete(var, nullptr, 0); }

// The result records of a listing of the frames from frame 0 out.
std::string frames_shown(void) {
  run_line("-stack-list-frames 0 11");
  std::string out = mi_fuzz_take(raw_stdout), records;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos)
      end = out.size();
    if (out[at] == '^')
      records.append(out, at, end + 1 - at);
    at = end + 1;
  }
  return records;
}

// The frames after a write are those of the program as it now is.
void check_frames_after_write(const char *command) {
  std::string shown = frames_shown();
  run_line("flushregs");
  mi_fuzz_take(raw_stdout);
  std::string fresh = frames_shown();
  if (shown != fresh) {
    fprintf(stderr, "frames after `%s' differ from those after flushregs:\n%s---\n%s", command,
            shown.c_str(), fresh.c_str());
    abort();
  }
}

// Puts the first program back in the session's copy, made anew (a file
// the last input's session still held keeps its own bytes).
void restore_copy(void) {
  std::string from = fixtures + "/" + programs[0];
  FILE *in = fopen(from.c_str(), "rb");
  unlink(program_copy.c_str());
  FILE *out = fopen(program_copy.c_str(), "wb");
  char buf[65536];
  size_t n;
  while (in != nullptr && out != nullptr && (n = fread(buf, 1, sizeof buf, in)) > 0)
    fwrite(buf, 1, n, out);
  if (in != nullptr)
    fclose(in);
  if (out != nullptr)
    fclose(out);
}

// The same start for every input: nothing running, no breakpoints,
// displays, variable objects or added symbol files, the 32-bit pc, the
// first program read and loaded.
void reset_session(void) {
  quit_flag = 0;
  std::vector<varobj *> roots;
  all_root_varobjs([](varobj *var, void *data) {
    static_cast<std::vector<varobj *> *>(data)->push_back(var);
  }, &roots);
  for (varobj *var : roots)
    kvt_catch(uiout, mask_all, [&] { delete_root(var, nullptr); });
  restore_copy();
  for (const std::string &line :
       {std::string("python T[:] = []; V[:] = []; O[:] = []; kvt.pretty_printers[:] = []; "
                    "printer_cmd[0] = None"),
        std::string("kill"), std::string("delete"), std::string("undisplay"),
        std::string("set language auto"), std::string("set input-radix 10"),
        std::string("set output-radix 10"), std::string("set print elements 200"),
        std::string("set print repeats 10"), std::string("set listsize 10"),
        std::string("set width 0"), std::string("set arm apcs32 on"),
        // Symbol files added by the last input go too.
        std::string("symbol-file"), "file " + fixtures + "/" + programs[0],
        std::string("load")})
    run_line(line);
  mi_fuzz_take(raw_stdout);
}

void init_session(void) {
  // The copies go with the fuzzer.
  atexit([] {
    unlink(program_copy.c_str());
    unlink(words_file.c_str());
  });
  if (FILE *f = fopen(words_file.c_str(), "wb")) {
    for (const char *word : memory_words)
      for (int i = 0; i < 4; i++)
        fputc(static_cast<int>(strtoul(std::string(word + 2 * i, 2).c_str(), nullptr, 16)), f);
    fclose(f);
  }
  // The program's reads of standard input find its end.
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
  // The Python run comes only from the tables above, never from the input.
  batch_shell_python = true;
  builder = mi_fuzz_start(programs[0]);
  // libFuzzer keeps SIGALRM for its own time limits.
  signal(SIGVTALRM, [](int) {
    sim_stop(nullptr);
    quit_flag = 1;
  });
  for (const std::string &line : {"directory " + fixtures, std::string("target sim"),
                                  std::string("set confirm off"), std::string("set height 0"),
                                  std::string("set width 0"),
                                  "python exec(" + python_literal(py_setup) + ")"})
    run_line(line);
  mi_fuzz_take(raw_stdout);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (init_session(), true);
  (void)ready;
  reset_session();
  static const bool verbose = getenv("KVT_FUZZ_VERBOSE") != nullptr;
  size_t count = 0;
  for (size_t i = 0; i + 1 < size && count < max_commands; i += 2, count++) {
    const command_row &row = table[data[i] % table_size];
    std::string arg = argument(row.arg, data[i + 1]);
    char text[512];
    snprintf(text, sizeof text, row.format, arg.c_str());
    if (verbose)
      fprintf(stderr, "(cmd) %s\n", text);
    // What a write can leave stale must exist before it.
    if (row.writes)
      frames_shown();
    quit_flag = 0;
    arm_budget(true);
    run_line(text);
    arm_budget(false);
    quit_flag = 0;
    std::string out = mi_fuzz_take(raw_stdout);
    if (verbose)
      fprintf(stderr, "%s", out.c_str());
    if (row.writes)
      check_frames_after_write(text);
  }
  return 0;
}
