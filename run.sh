#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the program's job on the bundled
# samples: what velmor makes of the settings, then an unattended verification of the sample
# programs, each cut into the work of the settings' INITIAL SIZE.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
cmake --preset release
cmake --build --preset release -j "${JOBS:-$(nproc)}"
bin="$PWD/build/release"
(cd samples && "$bin/tools/velmor-inspect" settings velmor.ini)

# The unattended verification runs in a copy of the samples, so that its log and reports stay out
# of the sources: for each sample program the work of the settings' INITIAL SIZE is defined, cut
# with the program (cut and show result), saved as a work file, exported as a binary STL model
# and drawn into a PNG picture.
run="$PWD/build/run"
rm -rf "$run"
mkdir -p "$run/output"
cp samples/* "$run/"
cd "$run"
start_ns=$(date +%s%N)
# INITIAL SIZE is (min x,min y,min z,max x,max y,max z); -D takes the maximum corner first.
size=$(sed -n 's/^INITIAL SIZE=(\([^)]*\)).*/\1/p' velmor.ini | tr -d ' \r')
IFS=, read -r x0 y0 z0 x1 y1 z1 <<<"$size"
box="-D($x1,$y1,$z1,$x0,$y0,$z0)"
pitch=$(sed -n 's/^PITCH(WORK)=\([0-9.]*\).*/\1/p' velmor.ini | tr -d ' \r')
# The volume of the uncut block on the same grid: what a run removed is that less what is left.
volume_of() { sed -n 's/^volume: \([0-9.]*\) mm3$/\1/p'; }
uncut=$("$bin/tools/velmor-inspect" work define "$x0" "$y0" "$z0" "$x1" "$y1" "$z1" --pitch "$pitch" | volume_of)
status=0
step() {
    local what=$1
    shift
    if "$@"; then
        echo "$what: done"
    else
        local rc=$?
        echo "$what: failed with exit code $rc (see $run/velmor.log)"
        status=$rc
        return 1
    fi
}
for program in ball_finish pocket boss; do
    out="$run/output/$program"
    step "cut $program.nc" "$bin/app/velmor" "$box" -X6 -O "$out.dmf" "$program.nc" || continue
    step "export $program.stl" "$bin/app/velmor" "$out.dmf" -O "$out.stl,b" || continue
    step "draw $program.png" "$bin/tools/velmor-inspect" render --dmf "$out.dmf" -o "$out.png" || continue
    dump=$("$bin/tools/velmor-inspect" work --dmf "$out.dmf")
    sed -n "s/^/  $program: /;/heights:/p" <<<"$dump"
    left=$(volume_of <<<"$dump")
    LC_ALL=C awk -v p="$program" -v u="$uncut" -v l="$left" \
        'BEGIN { printf "  %s: material left %.3f mm3, removed %.3f mm3\n", p, l, u - l }'
done
end_ns=$(date +%s%N)
echo "verification time: $(( (end_ns - start_ns) / 1000000 )) ms"
echo "outputs in $run/output:"
listed=0
for file in "$run/output"/*; do
    [ -f "$file" ] || continue
    echo "  $(basename "$file") ($(stat -c %s "$file") bytes)"
    listed=1
done
[ "$listed" = 1 ] || echo "  (none)"
echo "log: $run/velmor.log; reports of the runs (limitp.txt, interference.txt, ...) in $run"
exit "$status"
