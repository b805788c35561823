#!/usr/bin/env bash
# Typesets both example jobs once for the tests that read their documents (ExampleJobs*): into
# OUT/batched/ as stage 2 makes them, and into OUT/one-run-per-document/ with one engine run per
# document, one at a time, for the comparison of the two. Each runner's list of PDFs is kept as
# OUT/<way>/<kind>.txt.
# Usage: typeset_examples.sh BIN_DIR OUT
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:?usage: typeset_examples.sh BIN_DIR OUT}
out=${2:?usage: typeset_examples.sh BIN_DIR OUT}

rm -rf "$out"
pids=()
for way in batched one-run-per-document; do
  mkdir -p "$out/$way"
  one=0
  [ "$way" = one-run-per-document ] && one=1
  for kind in tube:impedance-tube/run_example.sh chamber:reverb-chamber/run_job.sh; do
    TMPDIR="$out/$way" SONAVEL_ONE_RUN_PER_DOCUMENT=$one \
      "$source_dir/examples/${kind#*:}" "$bin" >"$out/$way/${kind%%:*}.txt" &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status
