#!/bin/sh
# exit-statuses.sh RUN PROGRAM [QEMU]: the exit status of PROGRAM (the
# exitext fixture) under run for each line of the table below: the
# program's arguments and the status they must give.  With QEMU, each case
# marked q gives the same status under qemu-arm too.  The programs run in a
# scratch directory, so that nothing they open can land in the tree.
run=$1 prog=$2 qemu=${3:-}
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail=0
while read -r q want args; do
  # shellcheck disable=SC2086
  timeout 60 "$run" "$prog" $args >/dev/null 2>&1
  got=$?
  [ "$got" = "$want" ] || { echo "run $args: status $got, not $want"; fail=1; }
  if [ -n "$qemu" ] && [ "$q" = q ]; then
    # shellcheck disable=SC2086
    timeout 60 "$qemu" "$prog" $args >/dev/null 2>&1
    got=$?
    [ "$got" = "$want" ] || { echo "qemu-arm $args: status $got, not $want"; fail=1; }
  fi
done <<'EOF'
q 3 3
q 1 1
q 0 0
q 0
q 255 255
q 0 256
q 44 300
- 255 3 20023
- 255 0 20023
EOF
exit $fail
