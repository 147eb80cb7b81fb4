#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a
# bounded time on a small seed corpus. Exits non-zero on a crash or a
# sanitizer report. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
# clang 14 cannot emit the "function" check's prologue data for coroutines.
sanitize="address,undefined"
flags="-fsanitize=fuzzer-no-link,$sanitize -fno-sanitize=function -fno-sanitize-recover=all"
mkdir -p build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DBRISKLET_FUZZ=ON -DBRISKLET_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitize" >build-fuzz/build.log 2>&1 || { cat build-fuzz/build.log; exit 1; }
cmake --build build-fuzz --parallel "$(nproc)" >>build-fuzz/build.log 2>&1 || { tail -50 build-fuzz/build.log; exit 1; }

# Seeds: the byte-exact fixtures of the store tests, in every layout the loaders take.
corpus=build-fuzz/corpus
rm -rf "$corpus"
mkdir -p "$corpus"/{fuzz_record_reader,fuzz_config_loader,fuzz_project_loader,fuzz_page_message}
for f in tests/store/fixtures/*.json; do
  n=$(basename "$f" .json)
  cp "$f" "$corpus/fuzz_record_reader/$n"
  for layout in 0 1 2; do
    { printf "\\x0$layout"; cat "$f"; } >"$corpus/fuzz_project_loader/$n-$layout"
  done
  for mode in 0 1; do
    { printf "\\x0$mode"; cat "$f"; } >"$corpus/fuzz_config_loader/$n-$mode"
  done
done
printf '[false,"A","C","W","1","",[["a","s",false,false,false,false,false,false,"p","n",false,5,"d"]]]' \
  >"$corpus/fuzz_record_reader/array-form"

i=0
for m in '{"method_name":"do_logout","payload":{}}' '["navigate_main",{}]' \
         '{"method_name":"do_save_name","payload":{"sid":"SUB_1","name":"A"}}' \
         '{"method_name":"save_api_key","payload":["K"]}' '{"method_name":"do_manual_cancel","payload":null}'; do
  printf '%s' "$m" >"$corpus/fuzz_page_message/seed-$i"; i=$((i + 1))
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
summary=()
for target in fuzz_record_reader fuzz_config_loader fuzz_project_loader fuzz_page_message; do
  log="build-fuzz/$target.log"
  if build-fuzz/tests/fuzz/$target -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
       -artifact_prefix="build-fuzz/$target-" "$corpus/$target" >"$log" 2>&1; then
    runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' || echo "?")
    summary+=("$target ok ($runs runs)")
  else
    status=1
    summary+=("$target FAILED (see $log)")
    grep -E "ERROR|SUMMARY|runtime error|deadly" "$log" | head -5 >&2 || true
  fi
done
echo "fuzz: ${summary[*]}"
exit $status
