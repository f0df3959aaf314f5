#!/bin/sh
# A program whose auto-loaded script (prog.elf-kvt.py beside it) runs
# commands while the file is being read, the first time and when the
# symbols are read again over a live process: those that would drop or
# replace the file, or end or restart the program, are refused; the others
# run.  $1: a directory to work in, $2: the debugger.
set -e
tmp=$1
kvt=$2
cp elf/sample-arm4t.elf "$tmp/prog.elf"
cat > "$tmp/prog.elf-kvt.py" <<'SCRIPT'
import kvt
print("script of", kvt.current_objfile().filename.rsplit("/", 1)[-1])
for cmd in ["file", "symbol-file", "file elf/calls-arm4t.elf", "symbol-file elf/calls-arm4t.elf",
            "add-symbol-file elf/calls-arm4t.elf 0x20000", "exec-file", "kill", "run",
            "target sim", "detach", "delete", "break sum_table"]:
    try:
        kvt.execute(cmd)
    except kvt.error as e:
        print("%s: %s" % (cmd, e))
print([o.filename.rsplit("/", 1)[-1] for o in kvt.objfiles()])
SCRIPT
chmod 644 "$tmp/prog.elf-kvt.py"
"$kvt" --batch -nx -ex "maintenance set python auto-load-safe-path $tmp" -ex "file $tmp/prog.elf" \
  -ex "target sim" -ex "load" -ex "run" -ex "symbol-file $tmp/prog.elf" -ex "bt" \
  -ex "info breakpoints" -ex "continue"
