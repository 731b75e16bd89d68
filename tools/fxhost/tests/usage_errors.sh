#!/usr/bin/env bash
# fxhost's exit codes and messages as a user meets them: 0 for help, 2 for a
# usage error, 1 when the plugin or the work fails; every failure one line on
# standard error naming the fault.
#   usage_errors.sh FXHOST PLUGIN WORK_FOLDER
set -uo pipefail
fxhost="$1" plugin="$2" work="$3"
mkdir -p "$work"
failed=0

# An ELF library header for another machine (AArch64): loads nowhere here.
arm="$work/libArm64.so"
printf '\177ELF\002\001\001\000\000\000\000\000\000\000\000\000\003\000\267\000\001\000\000\000' >"$arm"
head -c 40 /dev/zero >>"$arm"
# A plain file where a folder is expected, a picture that is none, a still
# image and a 10 fps clip of other sizes than the renders'.
plain="$work/plain-file"
echo "not a folder" >"$plain"
mkdir -p "$work/folder.png"
fake="$work/fake.png"
echo "not a picture" >"$fake"
still="$work/still.png"
clip="$work/clip10.mp4"
clip24="$work/clip24.mp4"
[ -s "$still" ] || ffmpeg -loglevel quiet -y -f lavfi -i color=c=red:s=80x60 -frames:v 1 "$still"
[ -s "$clip" ] || ffmpeg -loglevel quiet -y -f lavfi -i testsrc=s=160x90:r=10 -t 1 -pix_fmt yuv420p "$clip"
[ -s "$clip24" ] || ffmpeg -loglevel quiet -y -f lavfi -i testsrc=s=160x90:r=24 -t 1 -pix_fmt yuv420p "$clip24"
# A Windows DLL's first bytes ("MZ"), as the Windows build's plugin starts.
dll="$work/ZedEmberlag.dll"
printf 'MZ\220\000\003\000\000\000' >"$dll"
head -c 56 /dev/zero >>"$dll"
# A folder holding three frames of an earlier render.
rm -rf "$work/older"
"$fxhost" render "$plugin" --size 160x90 --frames 3 --out "$work/older" >/dev/null 2>&1
version="$(sed -n 's/^project(ZedEmberlag VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../../CMakeLists.txt")"
small="--size 160x90 --frames 1"

# Runs fxhost with the words of $1 (a ~ in a word is a space: "Motion~Mode");
# its exit code in rc, its output in $work/out and $work/err.
run() {
  local argv
  read -r -a argv <<<"$1"
  argv=("${argv[@]//\~/ }")
  rc=0
  "$fxhost" "${argv[@]}" >"$work/out" 2>"$work/err" || rc=$?
}

# name | exit code | text the one line holds | arguments
cases=(
  "no command|2|fxhost: no command|"
  "unknown command|2|unknown command \"draw\"|draw $plugin"
  "unknown option|2|unknown option --bogus|render $plugin --bogus 1"
  "missing value|2|--fps needs a value|render $plugin --fps"
  "bad size|2|bad value for --size: \"abc\"|render $plugin --size abc"
  "bad frame count|2|bad value for --frames: \"0\" (a whole number, 1 to 10000000)|render $plugin --frames 0"
  "bad frame rate|2|bad value for --fps: \"0\" (a number above 0, at most 1000)|render $plugin --fps 0"
  "bad tempo|2|bad value for --bpm: \"-5\" (a number above 0)|render $plugin --bpm -5"
  "parameter misspelt|2|unknown parameter \"Motion Mod\"; the nearest: \"Motion_Mode\"|render $plugin $small --set Motion~Mod=Motion"
  "option label misspelt|2|has no option \"leaf papr\"; the nearest: \"Leaf Paper\"|render $plugin $small --set Material=leaf~papr"
  "Windows DLL on Linux|1|it is a Windows DLL, which this Linux build of fxhost cannot load: run it with fxhost.exe, under Wine|info $dll"
  "compare a file|1|frame folder $plain is a file, not a folder of PNG frames|compare $plain $work"
  "timings not writable|1|cannot create folder $plain: Not a directory|render $plugin $small --timings $plain/t.csv"
  "bad bench frame count|2|--frames|bench $plugin --frames 7"
  "unknown bench configuration|2|bad value for --configs: \"fast\"|bench $plugin --configs fast"
  "bench json without a file|2|--json needs a value|bench $plugin --json"
  "unknown bench parameter|2|unknown parameter \"Nope\"|bench $plugin --sizes 160x90 --set Nope=1"
  "unwritable bench json|1|cannot write $work/missing/figures.json|bench $plugin --sizes 160x90 --json $work/missing/figures.json"
  "unknown parameter|2|unknown parameter \"Mossh\"|render $plugin --size 160x90 --frames 1 --set Mossh=1"
  "bad parameter value|2|no option \"Lava\"|render $plugin --size 160x90 --frames 1 --set Material=Lava"
  "bad ramp|2|bad value for --ramp: \"Mix=0\"|render $plugin --ramp Mix=0"
  "missing plugin file|1|cannot load plugin $work/missing.so|info $work/missing.so"
  "wrong-architecture library|1|cannot load plugin $arm: built for another machine|info $arm"
  "input is a folder|1|input $work is a directory|render $plugin $small --input $work"
  "picture ffmpeg cannot read|1|cannot decode $fake with ffmpeg (--verbose shows ffmpeg's messages)|render $plugin $small --input $fake"
  "--at with a bad frame|2|bad value for --at: \"x Mix=0\"|render $plugin --at x Mix=0"
  "--set-at with a bad frame|2|bad value for --set-at: \"x:Mix=0\"|render $plugin --set-at x:Mix=0"
  "malformed size|2|bad value for --size: \"big\" (WIDTHxHEIGHT, like 1280x720)|render $plugin --size big"
  "size beyond the GL|2|--size 100000x100000 is larger than this GL's GL_MAX_TEXTURE_SIZE|render $plugin --size 100000x100000"
  "bench size beyond the GL|2|--sizes 100000x90 is larger than this GL's GL_MAX_TEXTURE_SIZE|bench $plugin --sizes 100000x90"
  "sheet not a png|2|bad value for --sheet: \"sheet.jpg\" (a file name ending in .png)|render $plugin --sheet sheet.jpg"
  "unwritable sheet|1|cannot create folder $plain: Not a directory|render $plugin $small --sheet $plain/s.png"
  "unwritable video|1|cannot create folder $plain: Not a directory|render $plugin $small --video $plain/v.mp4"
  "unwritable frames|1|cannot create folder $plain/frames: Not a directory|render $plugin $small --out $plain/frames"
  "sheet that is a folder|1|cannot write $work/folder.png: Is a directory|render $plugin $small --sheet $work/folder.png"
  "ramp to a missing label|2|has no option \"Lava\"|render $plugin $small --ramp Material=None:Lava"
  "number ramp to a word|2|needs a number, not \"a\"|render $plugin $small --ramp Mix=a:1"
  "validate group unknown|2|bad value for --only: \"11\"|validate $plugin --only 11"
  "validate group misnamed|2|bad value for --only: \"hosts\"|validate $plugin --only hosts"
  "play camera with an input|2|--camera and --input cannot go together|play $plugin --camera lavfi:testsrc --input synthetic"
  "play camera replayed|2|--deterministic cannot replay a camera (use --input)|play $plugin --camera lavfi:testsrc --deterministic"
  "play unknown parameter|2|unknown parameter \"Mossh\"|play $plugin --set Mossh=1"
  "play window too large|2|bad value for --size: \"20000x100\" (a window at most 16384x16384)|play $plugin --size 20000x100"
  "play without a plugin|2|play needs a plugin path|play"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name code text args <<<"$entry"
  run "$args"
  first="$(head -n 1 "$work/err")"
  lines="$(wc -l <"$work/err")"
  # Without a command the usage follows the one line.
  if [ "$name" = "no command" ]; then grep -q '^usage:' "$work/err" && lines=1; fi
  if [ "$rc" -ne "$code" ] || [ "$lines" -ne 1 ] || [[ "$first" != *"$text"* ]] || [ -s "$work/out" ]; then
    echo "FAILED $name: exit $rc (want $code), $lines lines on stderr, want one holding '$text':"
    sed 's/^/  | /' "$work/err"
    failed=1
  else
    printf '%-28s exit %s  %s\n' "$name" "$rc" "$first"
  fi
done

# Runs that work and say something once: exit 0, the text on exactly one
# line of standard error (or of standard output for "out:" texts), and a text
# that must not appear (or "" for none).
# name | text | text that must not appear | arguments
notes=(
  "render writing nothing|this render writes nothing|warning|render $plugin $small"
  "out-of-range values|warning: Mix = 2 is outside its range 0 .. 1|warning: Mix = -1|render $plugin $small --set Mix=2 --set Mix=-1 --ramp Mix=0:5"
  "out-of-range block|warning: Block = 0.5 is outside its range 0.01 .. 0.15||render $plugin $small --set Block=0.5"
  "bench out-of-range value|warning: Mix = 2 is outside its range 0 .. 1||bench $plugin --sizes 160x90 --configs default --set Mix=2"
  "ramp between labels||warning|render $plugin $small --ramp Material=None:Digital --sheet $work/labels.png"
  "stretched still|input $still is stretched from 80x60 to 160x90 (--size)|resampled|render $plugin $small --input $still"
  "resampled clip|input $clip is resampled from 10 to 30 fps (--fps), each of its frames shown about 3 times|stretched|render $plugin --size 160x90 --frames 3 --fps 30 --input $clip"
  "host state checked|out:host state: checked after each of the 1 frames: passed||render $plugin $small --check-host-state"
  "frames with --out alone|out:frames: $work/frames/frame_0000.png|writes nothing|render $plugin $small --out $work/frames"
  "names as the guide writes|out:contact sheet: $work/names.png|fxhost:|render $plugin $small --set Motion~Mode=motion --set Scope=person --set Material=leaf~paper --set edge~smooth=0.5 --sheet $work/names.png"
  "24 to 30 fps|each of its frames shown about 1.25 times|about 1 times|render $plugin --size 160x90 --frames 3 --fps 30 --input $clip24"
  "clip shorter than render|input $clip24 lasts 1 s (30 frames at 30 fps): the 40 frames play it over again from frame 30||render $plugin --size 160x90 --frames 40 --fps 30 --input $clip24"
  "option given twice|warning: --frames given twice, \"1\" and \"2\": the last counts||render $plugin --size 160x90 --frames 1 --frames 2"
  "older frames left|warning: $work/older already holds 2 frames beyond this render's 1 (from frame_0001.png); they are left as they are||render $plugin $small --out $work/older"
  "version|out:fxhost $version||--version"
)
for entry in "${notes[@]}"; do
  IFS='|' read -r name text absent args <<<"$entry"
  run "$args"
  stream="$work/err"
  if [[ "$text" == out:* ]]; then stream="$work/out" text="${text#out:}"; fi
  count=0
  [ -z "$text" ] || count="$(grep -cF -- "$text" "$stream")"
  if [ "$rc" -ne 0 ] || { [ -n "$text" ] && [ "$count" -ne 1 ]; } ||
    { [ -n "$absent" ] && grep -qF -- "$absent" "$work/err" "$work/out"; }; then
    echo "FAILED $name: exit $rc (want 0), '$text' on $count lines (want 1), '$absent' must not appear:"
    sed 's/^/  | /' "$work/err" "$work/out"
    failed=1
  else
    printf '%-28s exit %s  %s\n' "$name" "$rc" "${text:-(nothing said)}"
  fi
done
[ -f "$work/frames/frame_0000.png" ] || { echo "FAILED --out alone wrote no frames"; failed=1; }
[ -f "$work/older/frame_0002.png" ] || { echo "FAILED the older frames were deleted"; failed=1; }

# A library that is not a plugin is reported once, not once per group, and
# "reproduce with" keeps the groups asked for (by name here).
rc=0
"$fxhost" validate "$arm" --level 1 --seed 3 --only registration,host-state >"$work/out" 2>"$work/err" || rc=$?
loads="$(grep -c 'FAIL plugin loads' "$work/out")"
if [ "$rc" -ne 1 ] || [ "$loads" -ne 1 ] || ! grep -q -- "reproduce with: .* --seed 3 --only 1,3$" "$work/out"; then
  echo "FAILED validate on a library that is not a plugin: exit $rc, $loads 'plugin loads' failures (want 1):"
  sed 's/^/  | /' "$work/out"
  failed=1
else
  printf '%-28s exit %s  %s\n' "validate not a plugin" "$rc" "one 'plugin loads' failure, reproduce keeps --only"
fi

# Help, for all commands or one: the usage on standard output, nothing on
# standard error, exit 0; a command's usage lists its options with their
# defaults, validate's its groups.
# arguments | text the usage holds
helps=(
  "--help|fxhost COMMAND --help"
  "--help|fxhost --version"
  "render --help|each beside its input"
  "render --help|--size WIDTHxHEIGHT"
  "render --help|(default 1280x720)"
  "render --help|stretched to --size"
  "bench $plugin --frames 7 --help|--verbose"
  "validate --help|10 dispatcher fuzz"
  "validate --help|runs only these groups, by number or name"
  "play --help|--camera DEVICE"
  "--help|fxhost play PLUGIN"
)
for entry in "${helps[@]}"; do
  IFS='|' read -r args text <<<"$entry"
  run "$args"
  if [ "$rc" -ne 0 ] || ! grep -q '^usage:' "$work/out" || ! grep -qF -- "$text" "$work/out" || [ -s "$work/err" ]; then
    echo "FAILED $args: exit $rc, want the usage with '$text'"
    sed 's/^/  | /' "$work/out" "$work/err"
    failed=1
  else
    printf '%-28s exit %s  usage on standard output with %s\n' "${args/$plugin/PLUGIN}" "$rc" "$text"
  fi
done
# The player shows a window: without a display it says so before opening
# anything, and starts no server of its own.
rc=0
env -u DISPLAY "$fxhost" play "$plugin" >"$work/out" 2>"$work/err" || rc=$?
if [ "$rc" -ne 1 ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
  ! grep -qF "play shows a window and needs an X display: DISPLAY is not set" "$work/err"; then
  echo "FAILED play without a display: exit $rc (want 1), want one line on standard error:"
  sed 's/^/  | /' "$work/err"
  failed=1
else
  printf '%-28s exit %s  %s\n' "play without a display" "$rc" "$(head -n 1 "$work/err")"
fi

# The README and fxhost's reference say where the program is after the
# build, and the reference has a section for every command the usage names.
docs="$(dirname "${BASH_SOURCE[0]}")/../../.."
for page in README.md docs/fxhost.md; do
  if [[ "$fxhost" != *tools/fxhost/fxhost ]] || ! grep -qE 'fxhost is `build/tools/fxhost/fxhost`|it is `build/tools/fxhost/fxhost`' "$docs/$page"; then
    echo "FAILED $page does not name where fxhost is ($fxhost)"
    failed=1
  fi
done
for command in $("$fxhost" --help | sed -n 's/^  fxhost \([a-z]*\) .*/\1/p' | grep -v '^COMMAND$' | sort -u); do
  grep -qx "## $command" "$docs/docs/fxhost.md" || { echo "FAILED docs/fxhost.md has no section for $command"; failed=1; }
done
exit $failed
