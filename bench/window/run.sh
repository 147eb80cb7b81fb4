#!/usr/bin/env bash
# A large project opened in the program's real window (the project list's item,
# its confirmation, until the table's last row is in the page and two frames have
# passed) against the same table's final markup set once through innerHTML under
# the same stylesheets in the same kind of web view, at 200 and 5,000 entries of
# about 10 KB feedback; the longest main-loop gap after the file is read; one
# entry changed until the next frame; PSS of both with the table shown.
# Targets: open <= 1.5x the anchor, gap < 250 ms, one change <= 50 ms median,
# PSS <= 1.3x the anchor's.
# Every figure is judged on its median over the runs (3 unless given).
#   bench/window/run.sh [runs]     (needs an X display; bench/run.sh provides Xvfb)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-3}
bin=build/bench/window
unset DBUS_SESSION_BUS_ADDRESS http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
export NO_AT_BRIDGE=1 GTK_A11Y=none
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { awk -v k="$1" '$1 == k {print $2; exit}' "$2"; }

# A run's web view processes outlive it by up to a second; the next run waits for
# them, so that no run shares the machine with the one before.
wait_helpers() {
  local pids
  pids=$(awk '$1 == "helpers" {$1 = ""; print}' "$1")
  for _ in $(seq 1 100); do
    local alive=0
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
    ((alive)) || return 0
    sleep 0.1
  done
}

# One line of figures per run; the verdict is on the medians of the runs, since a
# single open in a web view varies by a third from run to run.
status=0
for n in 200 5000; do
  : >"$work/runs.txt"
  for i in $(seq 1 "$runs"); do
    HOME="$work" "$bin/bench_window_program" "$n" "$work/markup.json" >"$work/program.txt" 2>"$work/program.err" || {
      echo "program failed at $n entries:"; cat "$work/program.err"; exit 1; }
    wait_helpers "$work/program.txt"
    HOME="$work" "$bin/bench_window_anchor" "$work/markup.json" "$n" >"$work/anchor.txt" 2>"$work/anchor.err" || {
      echo "anchor failed at $n entries:"; cat "$work/anchor.err"; exit 1; }
    wait_helpers "$work/anchor.txt"
    echo "$(field open_ms "$work/program.txt") $(field anchor_ms "$work/anchor.txt")" \
         "$(field longest_gap_ms "$work/program.txt") $(field longest_gap_cpu_ms "$work/program.txt")" \
         "$(field change_ms "$work/program.txt") $(field change_worst_ms "$work/program.txt")" \
         "$(field change_ms "$work/anchor.txt") $(field edits_per_change "$work/program.txt")" \
         "$(field changed_rows_shown "$work/program.txt") $(field edits_sent "$work/program.txt")" \
         "$(field pss_kib "$work/program.txt") $(field host_pss_kib "$work/program.txt")" \
         "$(field pss_kib "$work/anchor.txt") $(field host_pss_kib "$work/anchor.txt")" >>"$work/runs.txt"
  done
  awk -v n="$n" '
    function median(col,    i, k, t, v) {
      for (i = 1; i <= NR; i++) v[i] = fig[i, col]
      for (i = 2; i <= NR; i++) for (k = i; k > 1 && v[k - 1] > v[k]; k--) { t = v[k]; v[k] = v[k - 1]; v[k - 1] = t }
      return NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    }
    { for (c = 1; c <= NF; c++) fig[NR, c] = $c
      printf "%d entries, run %d: open %.1f ms (anchor %.1f ms, %.2fx), longest gap %.1f ms (%.1f ms CPU), one change %.1f ms (worst %.1f, anchor %.1f), PSS %.1f MiB (anchor %.1f MiB, %.2fx)\n",
             n, NR, $1, $2, $1 / $2, $3, $4, $5, $6, $7, $11 / 1024, $13 / 1024, $11 / $13 }
    END {
      open = median(1); anchor = median(2); gap = median(3); gapcpu = median(4)
      change = median(5); worst = median(6); achange = median(7)
      ppss = median(11); phost = median(12); apss = median(13); ahost = median(14)
      printf "%d entries, median of %d runs\n", n, NR
      printf "  program: open until shown %8.1f ms, %d edits sent\n", open, fig[1, 10]
      printf "  anchor:  innerHTML until shown %8.1f ms\n", anchor
      r = open / anchor
      printf "  ratio: open %.2fx the anchor (target <= 1.5x) %s\n", r, (r <= 1.5 ? "ok" : "OVER")
      printf "  longest main-loop gap %.1f ms, %.1f ms of it the main thread'"'"'s own CPU (target < 250 ms) %s\n", gap, gapcpu, (gap < 250 ? "ok" : "OVER")
      printf "  one entry changed until the next frame: median %.1f ms, worst %.1f ms, %.1f edits each, %d rows show it (target <= 50 ms) %s\n",
             change, worst, fig[1, 8], fig[1, 9], (change <= 50 ? "ok" : "OVER")
      printf "    (the anchor: one row'"'"'s class toggled by a script until the next frame, median %.1f ms)\n", achange
      m = ppss / apss
      printf "  PSS with the table shown: program %.1f MiB (its own process %.1f), anchor %.1f MiB (its own process %.1f), %.2fx (target <= 1.3x) %s\n",
             ppss / 1024, phost / 1024, apss / 1024, ahost / 1024, m, (m <= 1.3 ? "ok" : "OVER")
      exit !(r <= 1.5 && gap < 250 && change <= 50 && m <= 1.3)
    }' "$work/runs.txt" || status=1
done
exit $status
