# shellcheck shell=bash
# Sourced by the scripts that build, test or run the recorder, so that "sudo scripts/…" uses
# root for apt alone. Such a script installs its packages first (scripts/install-deps, as
# root) and then calls continue_as_invoking_user "$@": started through sudo by another user,
# the script runs again as that user (SUDO_USER), in that user's surroundings, so the builds
# land in folders the user owns, and the program keeps its settings and videos in the user's
# home and reaches the user's sound server and session bus instead of root's.
# Run by a user, or as root without sudo (a CI machine), it does nothing.

continue_as_invoking_user() {
  [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] || return 0
  local name checkout user=$SUDO_USER uid gid home shell
  name=$(basename "$0")
  checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  IFS=: read -r _ _ uid gid _ home shell < <(getent passwd "$user") || {
    echo "$name: no user $user in the password database: going on as root" >&2
    return 0
  }
  # A checkout that the user cannot write is built where it stands, by its owner.
  if [ "$(stat -c %u "$checkout")" != "$uid" ]; then
    echo "$name: $checkout belongs to $(stat -c %U "$checkout"), not to $user: going on as root" >&2
    return 0
  fi
  # Build folders that an earlier run under sudo made as root go back to the checkout's owner,
  # or the user's build would fail on them.
  local folder
  for folder in "$checkout"/build "$checkout"/build-*; do
    [ -d "$folder" ] && [ -n "$(find "$folder" -user 0 -print -quit)" ] || continue
    echo "$name: giving $folder back to $user" >&2
    chown -R "$uid:$gid" "$folder"
  done

  # sudo leaves DISPLAY and XAUTHORITY as they were but sets root's home and drops the session's
  # runtime folder, where the user's sound server and session bus have their sockets.
  local runtime=/run/user/$uid
  local settings=(HOME="$home" USER="$user" LOGNAME="$user" SHELL="$shell" RAVIK_SKIP_INSTALL=1)
  local drop=(-u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND -u MAIL -u XDG_RUNTIME_DIR)
  if [ -d "$runtime" ] && [ "$(stat -c %u "$runtime")" = "$uid" ]; then
    settings+=(XDG_RUNTIME_DIR="$runtime")
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "$runtime/bus" ]; then
      settings+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")
    fi
  fi
  local script
  script="$(cd "$(dirname "$0")" && pwd)/$name"
  echo "$name: going on as $user (root was for apt alone)" >&2
  exec setpriv --reuid="$uid" --regid="$gid" --init-groups \
    env "${drop[@]}" "${settings[@]}" "$script" "$@"
}
