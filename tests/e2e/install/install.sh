#!/bin/sh
# install.sh CMAKE BUILD FIXTURES SCRATCH: installs the build tree BUILD
# with CMAKE under a prefix in SCRATCH and runs the programs from the
# prefix's bin: each answers --version, run runs a program, and kvt, which
# finds its data directory from there, debugs one on the simulator.
cmake=$1 build=$2 fixtures=$3 prefix=$4/prefix
trap 'rm -rf "$prefix"' EXIT
rm -rf "$prefix"
log=$("$cmake" --install "$build" --prefix "$prefix" 2>&1) || { echo "$log"; exit 1; }
real=$(cd "$prefix" && pwd -P)
cd "$fixtures" || exit 1
for p in kvt run size strings srcfind unmangle xqr morvik pqz tallix; do
  if [ ! -x "$prefix/bin/$p" ]; then
    echo "$p: not installed"
  elif ! timeout 60 "$prefix/bin/$p" --version </dev/null >/dev/null 2>&1; then
    echo "$p: --version failed"
  fi
done
# The install holds the programs and the data directory, nothing else.
(cd "$prefix" && find . | LC_ALL=C sort)
timeout 60 "$prefix/bin/run" elf/hello-arm4t.elf
echo "run: status $?"
timeout 120 "$prefix/bin/kvt" --batch -nx -ex "show data-directory" \
  -ex "python print(kvt.PYTHONDIR)" -ex "target sim" -ex load -ex "break main" -ex run \
  -ex next -ex continue elf/hello-arm4t.elf |
  sed -e "s|$real|@PREFIX@|g" -e "s|$prefix|@PREFIX@|g"
