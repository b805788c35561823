#!/usr/bin/env bash
# Runs stage 1 of the reverberation chamber example unattended (answer file, no display needed) on
# a fresh copy of the example series, and prints the stage's log, the files it wrote into the series
# folder and the pictures of its absorption-area previews.
# Usage: run_series.sh BIN_DIR   (the folder holding the built sonavel and its reports/ folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:?usage: run_series.sh BIN_DIR}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavel-chamber-example.XXXXXX")
cp -r "$here/series" "$work/seria"
cp "$here/answers.json" "$work/"
# A private copy of the resource folders, so the example leaves the installation's lastPath.txt alone.
cp -r "$bin/reports" "$work/resources"
mkdir "$work/podglady"

SONAVEL_ANSWERS="$work/answers.json" SONAVEL_PREVIEW_DIR="$work/podglady" QT_QPA_PLATFORM=offscreen \
  "$bin/sonavel" --stage 1 --kind chamber --resources "$work/resources/reverbChamberAbs" \
  >"$work/stage.log" 2>"$work/stage.err" || {
  cat "$work/stage.log" "$work/stage.err" >&2
  echo "Przykład nie powiódł się; zapis etapu: $work/stage.log" >&2
  exit 1
}
cat "$work/stage.log"
echo "Pliki zapisane w folderze serii:"
# The job lock (.sonavel.lock) is the program's own, not a file of the series.
find "$work/seria" -maxdepth 1 -type f ! -name .sonavel.lock | sort
echo "Podglądy chłonności akustycznej:"
pictures=$(find "$work/podglady" -name '*.png' | sort)
if [ -z "$pictures" ]; then
  echo "Przykład nie utworzył obrazów podglądu; zapis etapu: $work/stage.log" >&2
  exit 1
fi
echo "$pictures"
