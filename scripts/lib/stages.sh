# The stage runner of scripts/test, sourced by it. A stage is one line:
#
#   stage <id> "<title>" <command> [arguments...]
#
# which runs the command (a function of the script or a program) with `set
# -e`, its output shown and kept in build/test-logs/<id>/output.txt, and
# counts what it ran with scripts/lib/count-results from what it left in its
# folder, $STAGE_DIR: a ctest JUnit file, a Playwright JSON report, Google
# Test logs named *.gtest.log, or its output. finish_stages prints the table,
# the skips and the summary line, and ends the script.

stage_log_root=build/test-logs
stage_rows=()
stage_skips=()
stage_total_passed=0
stage_total_failed=0
stage_total_skipped=0
stage_started=$(date +%s)
stage_wanted=("$@")
stage_ids=()

stage_minutes() {  # seconds -> "42 s" or "3 min 05 s"
  local s=$1
  if [ "$s" -lt 60 ]; then echo "$s s"; else printf '%d min %02d s\n' $((s / 60)) $((s % 60)); fi
}

stage() {
  local id=$1 title=$2
  shift 2
  stage_ids+=("$id")
  if [ ${#stage_wanted[@]} -gt 0 ] && [[ ! " ${stage_wanted[*]} " == *" $id "* ]]; then
    return 0
  fi
  STAGE_DIR="$PWD/$stage_log_root/$id"
  rm -rf "$STAGE_DIR"
  mkdir -p "$STAGE_DIR"
  export STAGE_DIR
  echo
  echo "==== $title ===="
  local start status
  start=$(date +%s)
  (set -e; "$@") 2>&1 | tee "$STAGE_DIR/output.txt"
  status=${PIPESTATUS[0]}
  local seconds=$(($(date +%s) - start))
  local counts passed failed skipped
  counts=$(python3 scripts/lib/count-results "$STAGE_DIR" "$status")
  read -r passed failed skipped <<<"$(head -n 1 <<<"$counts")"
  while IFS= read -r reason; do
    [ -n "$reason" ] && stage_skips+=("$title: $reason")
  done < <(tail -n +2 <<<"$counts")
  stage_total_passed=$((stage_total_passed + passed))
  stage_total_failed=$((stage_total_failed + failed))
  stage_total_skipped=$((stage_total_skipped + skipped))
  stage_rows+=("$(printf '%-36s %7d %7d %8d %12s' "$title" "$passed" "$failed" "$skipped" \
    "$(stage_minutes "$seconds")")")
}

finish_stages() {
  local wanted
  for wanted in "${stage_wanted[@]}"; do
    if [[ ! " ${stage_ids[*]} " == *" $wanted "* ]]; then
      echo "scripts/test: no stage \"$wanted\"; the stages are: ${stage_ids[*]}" >&2
      stage_total_failed=$((stage_total_failed + 1))
    fi
  done
  echo
  printf '%-36s %7s %7s %8s %12s\n' Stage Passed Failed Skipped Time
  local row
  for row in "${stage_rows[@]}"; do echo "$row"; done
  printf '%-36s %7d %7d %8d %12s\n' Total "$stage_total_passed" "$stage_total_failed" \
    "$stage_total_skipped" "$(stage_minutes $(($(date +%s) - stage_started)))"
  if [ ${#stage_skips[@]} -gt 0 ]; then
    echo
    echo "Skipped:"
    for row in "${stage_skips[@]}"; do echo "  $row"; done
  fi
  echo
  echo "$stage_total_passed passed, $stage_total_failed failed, $stage_total_skipped skipped"
  [ "$stage_total_failed" -eq 0 ]
  exit
}
