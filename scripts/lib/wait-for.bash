# shellcheck shell=bash
# wait_for SECONDS COMMAND...: polls until the command succeeds; fails when SECONDS have passed
# first. The command's output is dropped.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
