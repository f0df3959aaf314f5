#!/bin/sh
# The program arguments after --args, empty and special ones included, as
# show args quotes them.  (CMake lists cannot carry an empty argument or a
# semicolon, so the shell runs this case.)
# Usage: args-quoting.sh KVT-PROGRAM FIXTURES-DIRECTORY
KVT=$1
FIXTURES=$2
out=$(env -i HOME=/nonexistent TERM=dumb "$KVT" --batch -nx -ex "show args" \
  --args "$FIXTURES/elf/hello-arm4t.elf" a '' 'b c' 'x;y' 2>&1)
expect='Argument list to give program being debugged when it is started is "a '"''"' b\ c x\;y".'
if [ "$out" != "$expect" ]; then
  echo "expected: $expect"
  echo "actual:   $out"
  exit 1
fi
