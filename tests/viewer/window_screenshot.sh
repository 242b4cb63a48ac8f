#!/bin/bash
# The viewer's whole window on the bundled cube, captured from the screen as ./run captures it,
# compared with its reference picture within a tolerance: the layout, the panes and the 3D
# view's picture. Needs the Windows build, a display ($DISPLAY) and a Wine prefix.
#
#   tests/viewer/window_screenshot.sh            # compare with fixtures/cube-window.png
#   tests/viewer/window_screenshot.sh --update   # write the reference from this run
set -u
source "$(dirname "$0")/../../.ci/common.sh"
REFERENCE="$ROOT/tests/viewer/fixtures/cube-window.png"
SHOT="$ROOT/build/run/test-window.png"
LIMIT=0.02  # root-mean-square difference over all channels, 0 to 1
mkdir -p "$ROOT/build/run"
if ! viewer_screenshot "$ROOT/build/windows/bin/PlimmViewer.exe" "$ROOT/tests/samples/cube.wrl" \
  "$ROOT/build/run/test-watch.txt" "$SHOT"; then
  echo "FAILED: the window could not be captured (build/logs/run-viewer.log)"
  exit 1
fi
if ! grep -q '^outcome loaded' "$ROOT/build/run/test-watch.txt"; then
  echo "FAILED: the sample did not load"
  exit 1
fi
if [ "${1:-}" = "--update" ]; then
  cp "$SHOT" "$REFERENCE" && echo "reference written: ${REFERENCE#$ROOT/}"
  exit $?
fi
size="$(identify -format '%wx%h' "$SHOT")"
expected="$(identify -format '%wx%h' "$REFERENCE")"
if [ "$size" != "$expected" ]; then
  echo "FAILED: the window is $size, its reference $expected (build/run/test-window.png)"
  exit 1
fi
# compare prints "absolute (normalised)" on stderr.
difference="$(compare -metric RMSE "$SHOT" "$REFERENCE" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')"
if awk -v d="$difference" -v limit="$LIMIT" 'BEGIN { exit !(d != "" && d <= limit) }'; then
  echo "window screenshot matches its reference: difference $difference (limit $LIMIT)"
  exit 0
fi
echo "FAILED: window screenshot differs from its reference by ${difference:-?} (limit $LIMIT); see build/run/test-window.png"
exit 1
