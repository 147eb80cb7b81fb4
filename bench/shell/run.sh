#!/usr/bin/env bash
# Start-up to first paint and PSS memory (host plus its web processes) of the
# program against a minimal WebKitGTK window with an empty page, in the same
# run, alternating. Targets: time at most 1.5x, memory at most 1.3x.
#   bench/shell/run.sh [runs]     (needs an X display; bench/run.sh provides Xvfb)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
bin=build/bench/shell
unset DBUS_SESSION_BUS_ADDRESS
export NO_AT_BRIDGE=1 GTK_A11Y=none

# PSS in KiB of a process and all its descendants.
pss_tree() {
  local pid=$1 total=0 kids k
  total=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  kids=$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)
  for k in $kids; do total=$((total + $(pss_tree "$k"))); done
  echo "$total"
}

# One run: prints "<ms to paint> <PSS KiB>".
measure() {
  local home out pid ms
  home=$(mktemp -d)
  out="$home/out.txt"
  BENCH_T0_NS=$(date +%s%N) HOME="$home" "$@" >"$out" 2>/dev/null &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q '^painted ' "$out" 2>/dev/null && break
    sleep 0.05
  done
  ms=$(awk '/^painted / {print $2; exit}' "$out")
  sleep 2  # settle before reading memory
  local pss
  pss=$(pss_tree "$pid")
  kill -- "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo "${ms:-nan} $pss"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

declare -a pt pm mt mm
for i in $(seq 1 "$runs"); do
  read -r t m < <(measure "$bin/bench_shell_minimal"); mt+=("$t"); mm+=("$m")
  read -r t m < <(measure "$bin/bench_shell_program"); pt+=("$t"); pm+=("$m")
done
mt_med=$(printf '%s\n' "${mt[@]}" | median); mm_med=$(printf '%s\n' "${mm[@]}" | median)
pt_med=$(printf '%s\n' "${pt[@]}" | median); pm_med=$(printf '%s\n' "${pm[@]}" | median)
awk -v mt="$mt_med" -v mm="$mm_med" -v pt="$pt_med" -v pm="$pm_med" -v n="$runs" 'BEGIN {
  printf "shell start-up, median of %d runs\n", n
  printf "  minimal WebKitGTK window: first paint %7.1f ms, PSS %7.1f MiB\n", mt, mm / 1024
  printf "  Brisklet:                 first paint %7.1f ms, PSS %7.1f MiB\n", pt, pm / 1024
  rt = pt / mt; rm = pm / mm
  printf "  ratio: time %.2fx (target <= 1.5x) %s, memory %.2fx (target <= 1.3x) %s\n",
         rt, (rt <= 1.5 ? "ok" : "OVER"), rm, (rm <= 1.3 ? "ok" : "OVER")
}'
