#!/usr/bin/env bash
# fxhost stopped by an interrupt. The first SIGINT or SIGTERM stops a render
# after the current frame, finishes its video and contact sheet with the
# frames so far and exits 130 (143); validate stops at once and removes its
# temporary folder. A second interrupt ends a frame that never returns.
# Usage: interrupts.sh FXHOST PLUGIN HANGING_PLUGIN WORK_DIR
set -uo pipefail
fxhost="$1" plugin="$2" hanging="$3" work="$4"
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() {
  echo "FAILED $*"
  failed=1
}

# Waits until FILE exists (at most 120 s; a loaded machine renders slowly).
wait_for() {
  for _ in $(seq 1200); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits for PID to end, at most SECONDS; its exit status in $status, or
# "running" when it did not end.
wait_end() {
  local pid="$1" seconds="$2"
  for _ in $(seq $((seconds * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      return
    fi
    sleep 0.05
  done
  status=running
}

# ---- a render: SIGINT, then SIGTERM ----------------------------------------
for signal in INT TERM; do
  want=$([ "$signal" = INT ] && echo 130 || echo 143)
  dir="$work/render-$signal"
  mkdir -p "$dir"
  "$fxhost" render "$plugin" --size 320x180 --frames 2000 --out "$dir/frames" --video "$dir/clip.mp4" \
    --sheet "$dir/sheet.png" >"$dir/out" 2>"$dir/err" &
  pid=$!
  wait_for "$dir/frames/frame_0004.png" || fail "render ($signal): no fifth frame"
  kill -"$signal" "$pid"
  wait_end "$pid" 60
  done_frames=$(sed -n 's/^fxhost: interrupted after \([0-9]*\) of 2000 frames$/\1/p' "$dir/err")
  pngs=$(find "$dir/frames" -name 'frame_*.png' | wc -l)
  video_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$dir/clip.mp4" 2>/dev/null)
  if [ "$status" != "$want" ] || [ -z "$done_frames" ] || [ "$done_frames" -lt 5 ] || [ "$pngs" != "$done_frames" ] ||
    [ "$video_frames" != "$done_frames" ] || [ ! -s "$dir/sheet.png" ]; then
    fail "render ($signal): exit $status (want $want), said ${done_frames:-nothing} frames, $pngs PNG files," \
      "the video holds ${video_frames:-no} frames, sheet $(ls "$dir/sheet.png" 2>&1)"
    sed 's/^/  | /' "$dir/out" "$dir/err"
  else
    printf 'render, SIG%-4s exit %s  "%s", video of %s frames and the sheet written\n' "$signal" "$status" \
      "$(grep '^fxhost: interrupted after' "$dir/err")" "$video_frames"
  fi
done

# ---- a frame that never returns: the second interrupt ends it at once -----
dir="$work/hang"
mkdir -p "$dir"
"$fxhost" render "$hanging" --size 64x64 --frames 100 --out "$dir/frames" >"$dir/out" 2>"$dir/err" &
pid=$!
wait_for "$dir/frames/frame_0002.png" || fail "hanging render: no third frame"
sleep 0.5
kill -INT "$pid"
wait_end "$pid" 2
first=$status
kill -INT "$pid" 2>/dev/null
wait_end "$pid" 2
if [ "$first" != running ] || [ "$status" != 130 ] || ! grep -q '^fxhost: stopped at once$' "$dir/err"; then
  fail "hanging render: after the first interrupt $first (want running), after the second exit $status (want 130)"
  sed 's/^/  | /' "$dir/err"
else
  echo "render, a frame that hangs  first interrupt: still in the frame; second: exit 130 \"fxhost: stopped at once\""
fi

# ---- validate: stops at once and leaves no temporary folder -----------------
dir="$work/validate"
mkdir -p "$dir/tmp"
TMPDIR="$dir/tmp" "$fxhost" validate "$hanging" --only soak --seed 1 --level 1 >"$dir/out" 2>"$dir/err" &
pid=$!
for _ in $(seq 100); do
  [ -n "$(ls "$dir/tmp")" ] && break
  sleep 0.1
done
sleep 2
kill -INT "$pid"
wait_end "$pid" 5
left=$(ls "$dir/tmp")
if [ "$status" != 130 ] || [ -n "$left" ] || ! grep -q '^fxhost: interrupted after 0 of 1 groups$' "$dir/err"; then
  fail "validate: exit $status (want 130), left in the temporary folder: ${left:-nothing}"
  sed 's/^/  | /' "$dir/out" "$dir/err"
else
  echo "validate, a group that hangs exit 130 \"$(grep '^fxhost: interrupted after' "$dir/err")\", no temporary folder left"
fi
exit $failed
