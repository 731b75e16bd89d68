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

# name | exit code | text the one line holds | arguments
cases=(
  "no command|2|fxhost: no command|"
  "unknown command|2|unknown command \"draw\"|draw $plugin"
  "unknown option|2|unknown option --bogus|render $plugin --bogus 1"
  "missing value|2|--fps needs a value|render $plugin --fps"
  "bad size|2|bad value for --size: \"abc\"|render $plugin --size abc"
  "bad frame count|2|bad value for --frames: \"0\"|render $plugin --frames 0"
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
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name code text args <<<"$entry"
  read -r -a argv <<<"$args"
  rc=0
  "$fxhost" "${argv[@]}" >"$work/out" 2>"$work/err" || rc=$?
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

# Help, for all commands or one: the usage on standard output, nothing on
# standard error, exit 0.
for args in "--help" "render --help" "bench $plugin --frames 7 --help" "validate --help"; do
  read -r -a argv <<<"$args"
  rc=0
  "$fxhost" "${argv[@]}" >"$work/out" 2>"$work/err" || rc=$?
  if [ "$rc" -ne 0 ] || ! grep -q '^usage:' "$work/out" || [ -s "$work/err" ]; then
    echo "FAILED $args: exit $rc"
    failed=1
  else
    printf '%-28s exit %s  usage on standard output\n' "${args/$plugin/PLUGIN}" "$rc"
  fi
done
exit $failed
