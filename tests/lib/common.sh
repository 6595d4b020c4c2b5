# What the shell tests share: their usage and failure messages, a temporary
# folder that goes when the script ends, quiet set-up steps, and a snapshot
# of a tree to compare before and after a run. Sourced, never run; from a
# script one folder below tests/:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

# usage TEXT: prints "usage: TEXT" on stderr and exits with status 2.
usage() {
  echo "usage: $*" >&2
  exit 2
}

# fail MESSAGE...: prints "FAIL: MESSAGE" on stdout and exits with status 1.
fail() {
  echo "FAIL: $*"
  exit 1
}

# on_exit COMMAND: COMMAND (one string, evaluated then) runs when the script
# exits, before every command given earlier; the script's exit status stays
# its own.
common_on_exit=()
common_run_on_exit() {
  local command
  for command in "${common_on_exit[@]}"; do eval "$command"; done
}
on_exit() {
  common_on_exit=("$1" "${common_on_exit[@]}")
  trap common_run_on_exit EXIT
}

# make_temp_dir: makes a new empty folder and sets tmp to its path, with no
# links in it. When the script exits the folder goes with all it holds,
# entries without write permission too, after the commands given to on_exit
# later.
make_temp_dir() {
  tmp=$(mktemp -d) || exit 1
  local quoted
  printf -v quoted %q "$tmp"
  on_exit "chmod -R u+rwx $quoted 2>/dev/null; rm -rf $quoted"
  tmp=$(cd "$tmp" && pwd -P)
}

# quietly NAME LOG COMMAND...: runs COMMAND with its output dropped and its
# errors in the file LOG; if it fails, fails with "NAME: " and those errors.
quietly() {
  local name=$1 log=$2
  shift 2
  "$@" >/dev/null 2>"$log" || fail "$name: $(<"$log")"
}

# snapshot DIR: prints every entry under DIR (name, type, permission bits,
# modification time, size and link target; a file made and removed again
# still changes its folder's time), sorted, then the SHA-256 of every file.
# Two snapshots are the same text exactly when the tree stayed the same,
# name for name and byte for byte.
snapshot() {
  (cd "$1" && find . -printf '%p %y %M %T@ %s %l\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
