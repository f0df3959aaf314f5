#!/bin/sh
# Runs the debugger given as the first argument with the others; its
# output with the time and space figures of well-formed statistics lines
# read as T and N.  The exit status is the debugger's.
kvt=$1
shift
out=$("$kvt" "$@")
status=$?
printf '%s\n' "$out" | sed -E \
  -e 's/^(Startup time|Command execution time): [0-9]+\.[0-9]{6}$/\1: T/' \
  -e 's/^Space used: [0-9]+ \(\+[0-9]+ during startup\)$/Space used: N (+N during startup)/' \
  -e 's/^Space used: [0-9]+ \([+-][0-9]+ for this command\)$/Space used: N (N for this command)/'
exit $status
