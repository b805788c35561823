#!/usr/bin/env bash
# Typesets the made-up logo and accreditation-mark specimen of the example laboratory profile
# (resources/lab-profile-example/) and of the test profile (tests/fixtures/lab-profile/, whose logo is
# a PNG so that both image kinds are exercised). Needs lualatex and pdftoppm; the PDFs carry no dates.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=0 FORCE_SOURCE_DATE=1
for name in logo mark; do
  lualatex -interaction=nonstopmode -halt-on-error -output-directory "$work" \
    "$root/tools/lab_profile_images/$name.tex" >/dev/null
done
cp "$work/logo.pdf" "$root/resources/lab-profile-example/logo.pdf"
cp "$work/mark.pdf" "$root/resources/lab-profile-example/znak-akredytacji.pdf"
cp "$work/mark.pdf" "$root/tests/fixtures/lab-profile/mark.pdf"
pdftoppm -png -r 150 -singlefile "$work/logo.pdf" "$root/tests/fixtures/lab-profile/logo"
