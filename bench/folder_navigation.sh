#!/bin/bash
# bench/folder_navigation.sh [FILES [UNREADABLE [RUNS]]]: folder navigation under Wine: how long
# the list of a folder of FILES files takes to build (default 10000) and how long one step takes
# across UNREADABLE files the viewer cannot read (default 1000), RUNS runs each (default 5).
# Needs the Windows build (./test makes it); starts its own display when none is set.
set -u
source "$(dirname "$0")/../.ci/common.sh"
PROGRAM="$ROOT/build/windows/bin/plimm-bench-folders.exe"
[ -f "$PROGRAM" ] || { echo "folder navigation bench: $PROGRAM is not built" >&2; exit 1; }
mkdir -p "$ROOT/build/logs"
OWN_XVFB=""
if [ -z "${DISPLAY:-}" ]; then
  start_display || exit 1
  OWN_XVFB="$XVFB_PID"
fi
trap '[ -n "$OWN_XVFB" ] && kill "$OWN_XVFB" 2>/dev/null' EXIT
prepare_wineprefix || exit 1
timeout 600 wine "$PROGRAM" "${1:-10000}" "${2:-1000}" "${3:-5}"
