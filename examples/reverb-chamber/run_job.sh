#!/usr/bin/env bash
# Runs stage 2 of the reverberation chamber example job unattended (answer file, no display needed) in a
# fresh copy of its folder, and prints the paths of the PDFs it made.
# Usage: run_job.sh BIN_DIR   (the folder holding the built sonavel and its reports/ folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:?usage: run_job.sh BIN_DIR}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavel-example.XXXXXX")
job="$work/LA-214-2026"
cp -r "$here/job" "$job"
# A private copy of the resource folders, so the example leaves the installation's lastPath.txt alone.
cp -r "$bin/reports" "$work/resources"

# The example laboratory profile shipped with the program: the report says on every page that it carries
# example laboratory data, and the stage warns so.
LAB_PROFILE="$bin/lab-profile-example" SONAVEL_ANSWERS="$job/answers.json" QT_QPA_PLATFORM=offscreen \
  "$bin/sonavel" --stage 2 --kind chamber --resources "$work/resources/reverbChamberAbs" >"$work/stage.log" 2>&1 || {
  cat "$work/stage.log" >&2
  echo "Przykład nie powiódł się; zapis etapu: $work/stage.log" >&2
  exit 1
}
pdfs=$(find "$job/raport" -maxdepth 1 -name '*.pdf' | sort)
if [ -z "$pdfs" ]; then
  cat "$work/stage.log" >&2
  echo "Przykład nie utworzył żadnego pliku PDF; zapis etapu: $work/stage.log" >&2
  exit 1
fi
echo "$pdfs"
