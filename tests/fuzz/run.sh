#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every fuzz target for the given number of seconds, starting from its
# seed corpus; a crash stops the run with the target's own report.
set -eu
build_dir=$1
seconds=$2
here=$(dirname "$0")
status=0
for target in "$build_dir"/fuzz/*_fuzz; do
  name=$(basename "$target")
  name=${name%_fuzz}
  work="$build_dir/fuzz-corpus/$name"
  mkdir -p "$work" "$build_dir/fuzz-artifacts"
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="$build_dir/fuzz-artifacts/$name-" \
      "$work" "$here/corpus/$name" >"$build_dir/fuzz-$name.log" 2>&1; then
    tail -n 40 "$build_dir/fuzz-$name.log"
    status=1
  fi
done
exit $status
