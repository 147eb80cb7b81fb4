#!/usr/bin/env bash
# Builds the test programs that start threads with ThreadSanitizer (clang) into
# build-tsan/ and runs each whole, in a shuffled order. Exits non-zero on a failing
# test or any sanitizer report. TSAN_SEED=N repeats a shuffle (each program's seed
# is printed).
set -euo pipefail
cd "$(dirname "$0")/.."

# Programs whose tests start threads: the service client's network thread, the
# upload's own thread, the stand-in service, the store's compression workers, a
# channel fed from another thread. Programs that start none have nothing to show.
# The window programs (labels page and e2e) are left out: GTK and WebKit run their
# threads inside uninstrumented libraries, so the sanitizer would see half of each
# of their hand-offs and report those instead of our code.
programs=(
  service/service_http service/service_requests
  runs/screen_runs dispatch/screen_dispatch
  store/unit_store_gzip store/unit_store_files
  unit/unit_runtime ui/ui_routes
  marking/screen_marking root/screen_root screens/screen_screens
)
# The screen programs read the web libraries from the build tree.
targets=(--target brisklet_web_files)
for p in "${programs[@]}"; do targets+=(--target "${p##*/}"); done

flags="-fsanitize=thread"
# Line tables are all the reports need, and build far faster than full debug information.
optimise="-O2 -gline-tables-only -DNDEBUG"
mkdir -p build-tsan
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DBRISKLET_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" \
  -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >build-tsan/build.log 2>&1 || { cat build-tsan/build.log; exit 1; }
cmake --build build-tsan --parallel "$(nproc)" "${targets[@]}" >>build-tsan/build.log 2>&1 ||
  { tail -50 build-tsan/build.log; exit 1; }

# Loopback servers of the tests must not go through a proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
unset DBUS_SESSION_BUS_ADDRESS
export NO_AT_BRIDGE=1 GTK_A11Y=none

# clang 14's runtime cannot lay out its shadow memory when the kernel randomises
# mappings with more bits than it knows ("unexpected memory mapping"), so the
# programs run with address randomisation off where the system allows it.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
seed=()
if [ -n "${TSAN_SEED:-}" ]; then seed=(--gtest_random_seed="$TSAN_SEED"); fi

logs=build-tsan/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
status=0
summary=()
for p in "${programs[@]}"; do
  name="${p##*/}"
  log="$logs/$name.log"
  # Reports go to files of their own: some tests capture the standard error.
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp:external_symbolizer_path=/usr/lib/llvm-14/bin/llvm-symbolizer:log_path=$PWD/$logs/$name.report"
  rc=0
  timeout 900 "${run[@]}" "build-tsan/tests/$p" --gtest_shuffle "${seed[@]}" >"$log" 2>&1 || rc=$?
  used=$(grep -Eo 'seed of [0-9]+' "$log" | head -1 | grep -Eo '[0-9]+$' || echo "?")
  reports=$(cat "$logs/$name.report".* "$log" 2>/dev/null | grep -c "WARNING: ThreadSanitizer" || true)
  if [ "$rc" -eq 0 ] && [ "$reports" -eq 0 ]; then
    summary+=("$name ok (seed $used)")
  else
    status=1
    summary+=("$name FAILED (exit $rc, $reports reports, seed $used; see $log)")
    cat "$logs/$name.report".* 2>/dev/null | grep -E "WARNING: ThreadSanitizer|SUMMARY" | head -6 >&2 || true
    grep -E "^\[  FAILED  \]" "$log" | head -5 >&2 || true
  fi
done
echo "tsan: ${summary[*]}"
exit $status
