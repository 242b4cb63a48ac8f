#!/bin/bash
# bench/thumbnails.sh [RUNS]: how long one thumbnail takes as a whole plimm-thumb.exe process under
# Wine (start, DLL load, parse, convert, WARP render at 512 × 512, crop, BMP write), for a small
# model and for a generated surface of a few MB. Prints the median and the fastest of RUNS runs
# (default 5). Needs the Windows build (./test makes it); starts its own display when none is set.
set -u
source "$(dirname "$0")/../.ci/common.sh"
RUNS=${1:-5}
PROGRAM="$ROOT/build/windows/bin/plimm-thumb.exe"
WORK="$ROOT/build/bench-thumbnails"
[ -f "$PROGRAM" ] || { echo "thumbnails bench: $PROGRAM is not built" >&2; exit 1; }
mkdir -p "$WORK" "$ROOT/build/logs"

OWN_XVFB=""
if [ -z "${DISPLAY:-}" ]; then
  start_display || exit 1
  OWN_XVFB="$XVFB_PID"
fi
trap '[ -n "$OWN_XVFB" ] && kill "$OWN_XVFB" 2>/dev/null' EXIT
prepare_wineprefix || exit 1

# A rippled surface of SIDE × SIDE points as one IndexedFaceSet of quads, as exporters write them.
generate_surface() {  # side file
  awk -v n="$1" 'BEGIN {
    print "#VRML V2.0 utf8"
    print "# A generated rippled surface for the thumbnail benchmark."
    print "Shape {"
    print "  appearance Appearance { material Material { diffuseColor 0.3 0.6 0.8 } }"
    print "  geometry IndexedFaceSet {"
    print "    creaseAngle 1"
    print "    coord Coordinate { point ["
    for (j = 0; j < n; ++j)
      for (i = 0; i < n; ++i) {
        x = i / (n - 1) * 10 - 5; z = j / (n - 1) * 10 - 5
        printf "      %.4f %.4f %.4f,\n", x, 0.4 * sin(x * 2) * cos(z * 1.5), z
      }
    print "    ] }"
    print "    coordIndex ["
    for (j = 0; j + 1 < n; ++j)
      for (i = 0; i + 1 < n; ++i) {
        a = j * n + i
        printf "      %d, %d, %d, %d, -1,\n", a, a + n, a + n + 1, a + 1
      }
    print "    ]"
    print "  }"
    print "}"
  }' > "$2"
}

LARGE="$WORK/surface.wrl"
[ -f "$LARGE" ] || generate_surface 250 "$LARGE"
SMALL="$ROOT/tests/samples/cube.wrl"

# Milliseconds of one whole run; fails when the thumbnail was not written.
time_one() {  # model
  local start end
  start=$(date +%s%N)
  wine "$PROGRAM" "$1" 256 "$WORK/out.bmp" >>"$ROOT/build/logs/bench-thumbnails.log" 2>&1 || return 1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

wine "$PROGRAM" --help >/dev/null 2>&1  # starts the Wine server once, outside the timings
status=0
for model in "$SMALL" "$LARGE"; do
  times=()
  for _ in $(seq 1 "$RUNS"); do
    t=$(time_one "$model") || { echo "thumbnails bench: no thumbnail of $model" >&2; status=1; break; }
    times+=("$t")
  done
  [ ${#times[@]} -eq "$RUNS" ] || continue
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  size=$(stat -c %s "$model")
  printf 'thumbnail %-12s %9d bytes  median %6d ms  fastest %6d ms  (%d runs)\n' "$(basename "$model")" "$size" \
    "${sorted[$(( RUNS / 2 ))]}" "${sorted[0]}" "$RUNS"
done
exit $status
