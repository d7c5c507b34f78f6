#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the program's job on the bundled
# samples: what velmor makes of the settings, then an unattended step that defines the work of
# the settings' INITIAL SIZE and saves it as a work file and as an STL model.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
cmake --preset release
cmake --build --preset release -j "$(nproc)"
bin="$PWD/build/release"
(cd samples && "$bin/tools/velmor-inspect" settings velmor.ini)

# The unattended step runs in a copy of the samples, so that its log stays out of the sources.
run="$PWD/build/run"
rm -rf "$run"
mkdir -p "$run/output"
cp samples/* "$run/"
cd "$run"
# INITIAL SIZE is (min x,min y,min z,max x,max y,max z); -D takes the maximum corner first.
size=$(sed -n 's/^INITIAL SIZE=(\([^)]*\)).*/\1/p' velmor.ini | tr -d ' \r')
IFS=, read -r x0 y0 z0 x1 y1 z1 <<<"$size"
box="-D($x1,$y1,$z1,$x0,$y0,$z0)"
status=0
for out in work.dmf work.stl; do
    if "$bin/app/velmor" "$box" -O "$run/output/$out"; then
        echo "velmor $box -O $out: done"
    else
        rc=$?
        echo "velmor $box -O $out: failed with exit code $rc (see $run/velmor.log)"
        status=$rc
    fi
done
"$bin/tools/velmor-inspect" work --dmf "$run/output/work.dmf" | sed -n '/^grid:/p;/^box:/p'
echo "outputs: $run/output/work.dmf and $run/output/work.stl"
exit "$status"
