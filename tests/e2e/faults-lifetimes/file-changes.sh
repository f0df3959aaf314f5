#!/bin/sh
# A program file changed under a session that holds it: cut short (the
# names and sections already read stay, nothing faults), then replaced by
# another program twice within one second (the times differ only below
# the second): `run` reads the symbols again.  $1: a directory to work
# in, $2: the debugger.
set -e
tmp=$1
kvt=$2
cp elf/sample-arm4t.elf "$tmp/prog.elf"
touch -d @4000000000.100000000 "$tmp/prog.elf"
"$kvt" --batch -nx -ex "target sim" -ex "load" -ex "break factorial" -ex "run" \
  -ex "shell truncate -s 100 $tmp/prog.elf" \
  -ex "info functions fact" -ex "bt" -ex "list sum_table" -ex "x/2i \$pc" \
  -ex "info symbol 0x8000" -ex "print origin" -ex "ptype struct point" -ex "info line main" \
  -ex "run" -ex "info breakpoints" "$tmp/prog.elf"
cp elf/sample-arm4t.elf "$tmp/prog.elf"
touch -d @4000000000.100000000 "$tmp/prog.elf"
"$kvt" --batch -nx -ex "target sim" -ex "load" -ex "break factorial" -ex "run" \
  -ex "shell cp elf/frames-arm4t.elf $tmp/prog.elf" \
  -ex "shell cp elf/calls-arm4t.elf $tmp/prog.elf" \
  -ex "shell touch -d @4000000000.900000000 $tmp/prog.elf" \
  -ex "run" -ex "bt" -ex "info breakpoints" "$tmp/prog.elf"
