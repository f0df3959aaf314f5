#!/bin/sh
# run.sh BIN TMP CASEDIR [tallix arguments...]
# Copies a case's sources into the scratch directory, writes its notes and
# count files from each description there, runs tallix and then shows every
# listing it wrote.  The exit status is tallix's.
bin=$1 tmp=$2 case=$3
shift 3
cd "$tmp" || exit 99
cp -R "$case"/. . || exit 99
for d in *.desc; do
  "$bin/tlx-writer" "$d" "${d%.desc}" || exit 98
done
"$bin/tallix" "$@"
status=$?
for f in $(ls -- *.tallix 2>/dev/null | LC_ALL=C sort); do
  echo "==> $f"
  cat "$f"
done
exit $status
