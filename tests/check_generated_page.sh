#!/usr/bin/env bash
# Checks a page that the build writes into the source tree: it equals the generated file, and git
# holds it as it is (committed or staged), so that what is committed is what the build writes.
# Usage: check_generated_page.sh GENERATED SOURCE_DIR PAGE    (PAGE relative to SOURCE_DIR;
# exits 77, "skipped", outside a git checkout)
set -euo pipefail
generated=$1 source_dir=$2 page=$3
cmp -s "$generated" "$source_dir/$page" ||
  { echo "$page is not the generated page $generated: build again"; exit 1; }
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $source_dir is not a git checkout, so there is no committed page"
  exit 77
fi
if ! git -C "$source_dir" diff --quiet -- "$page"; then
  git -C "$source_dir" --no-pager diff --stat -- "$page"
  echo "the build rewrote $page, so the committed page is another: commit it with the change"
  echo "that made it"
  exit 1
fi
