#!/usr/bin/env bash
# A large project opened in the program's real window (the project list's item,
# its confirmation, until the table's last row is in the page and two frames have
# passed) against the same table's final markup set once through innerHTML under
# the same stylesheets in the same kind of web view, at 200 and 5,000 entries of
# about 10 KB feedback; the longest main-loop gap after the file is read; one
# entry changed until the next frame; PSS of both with the table shown.
# Targets: open <= 1.5x the anchor, gap < 250 ms, one change <= 50 ms median,
# PSS <= 1.3x the anchor's.
#   bench/window/run.sh [runs]     (needs an X display; bench/run.sh provides Xvfb)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-1}
bin=build/bench/window
unset DBUS_SESSION_BUS_ADDRESS http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
export NO_AT_BRIDGE=1 GTK_A11Y=none
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { awk -v k="$1" '$1 == k {print $2; exit}' "$2"; }

status=0
for n in 200 5000; do
  for i in $(seq 1 "$runs"); do
    HOME="$work" "$bin/bench_window_program" "$n" "$work/markup.json" >"$work/program.txt" 2>"$work/program.err" || {
      echo "program failed at $n entries:"; cat "$work/program.err"; exit 1; }
    HOME="$work" "$bin/bench_window_anchor" "$work/markup.json" "$n" >"$work/anchor.txt" 2>"$work/anchor.err" || {
      echo "anchor failed at $n entries:"; cat "$work/anchor.err"; exit 1; }
    awk -v n="$n" -v run="$i" \
        -v open="$(field open_ms "$work/program.txt")" -v gap="$(field longest_gap_ms "$work/program.txt")" \
        -v gapcpu="$(field longest_gap_cpu_ms "$work/program.txt")" \
        -v change="$(field change_ms "$work/program.txt")" -v worst="$(field change_worst_ms "$work/program.txt")" \
        -v achange="$(field change_ms "$work/anchor.txt")" -v cedits="$(field edits_per_change "$work/program.txt")" \
        -v shown="$(field changed_rows_shown "$work/program.txt")" -v edits="$(field edits_sent "$work/program.txt")" \
        -v ppss="$(field pss_kib "$work/program.txt")" \
        -v anchor="$(field anchor_ms "$work/anchor.txt")" -v apss="$(field pss_kib "$work/anchor.txt")" 'BEGIN {
      printf "%d entries, run %d\n", n, run
      printf "  program: open until shown %8.1f ms, longest main-loop gap %6.1f ms, %d edits sent\n", open, gap, edits
      printf "  anchor:  innerHTML until shown %8.1f ms\n", anchor
      r = open / anchor
      printf "  ratio: open %.2fx the anchor (target <= 1.5x) %s\n", r, (r <= 1.5 ? "ok" : "OVER")
      printf "  longest main-loop gap %.1f ms, %.1f ms of it the main thread'"'"'s own CPU (target < 250 ms) %s\n", gap, gapcpu, (gap < 250 ? "ok" : "OVER")
      printf "  one entry changed until the next frame: median %.1f ms, worst %.1f ms, %.1f edits each, %d rows show it (target <= 50 ms) %s\n",
             change, worst, cedits, shown, (change <= 50 ? "ok" : "OVER")
      printf "    (the anchor: one row'"'"'s class toggled by a script until the next frame, median %.1f ms)\n", achange
      m = ppss / apss
      printf "  PSS with the table shown: program %.1f MiB, anchor %.1f MiB, %.2fx (target <= 1.3x) %s\n",
             ppss / 1024, apss / 1024, m, (m <= 1.3 ? "ok" : "OVER")
      exit !(r <= 1.5 && gap < 250 && change <= 50 && m <= 1.3)
    }' || status=1
  done
done
exit $status
