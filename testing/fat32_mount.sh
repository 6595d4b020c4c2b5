#!/usr/bin/env bash
# A FAT32 file system for tests that need a real case-insensitive card:
#
#   testing/fat32_mount.sh mount DIR [MIB]   makes DIR/fat32.img (MIB MiB,
#       default 64, at least 33 for FAT32), mounts it on DIR/mnt and prints
#       that mount point, its only output on stdout
#   testing/fat32_mount.sh unmount DIR       unmounts DIR/mnt; the image stays
#
# It mounts with the kernel's vfat driver where the kernel has one (as root),
# otherwise through FUSE with Debian's fusefat, read-write ("-o rw+") and with
# its own inode numbers ("-o use_ino"), so that a folder has one identity
# under every spelling of its name. Either way it fails with status 1 and a
# line on stderr that gives the reason of each way it tried. Needs dosfstools
# (mkfs.vfat), and for FUSE fusefat and /dev/fuse; scripts/setup.sh installs
# the packages.
set -uo pipefail

fail() {
  echo "fat32_mount: $*" >&2
  exit 1
}

# mounted DIR: whether DIR is a mount point now, and prints its type.
mounted() {
  local dir
  dir=$(realpath -e "$1" 2>/dev/null) || return 1
  awk -v d="$dir" '$2 == d { t = $3 } END { if (t == "") exit 1; print t }' /proc/self/mounts
}

mount_image() {
  local dir=$1 mib=${2:-64}
  [[ $mib =~ ^[0-9]+$ ]] && ((mib >= 33)) || fail "the size must be a whole number of MiB, at least 33, not '$mib'"
  command -v mkfs.vfat >/dev/null || fail "mkfs.vfat not found (Debian package dosfstools)"
  mkdir -p "$dir/mnt" || fail "cannot make $dir/mnt"
  local img=$dir/fat32.img mnt
  mnt=$(realpath -e "$dir/mnt")
  [[ -z $(mounted "$mnt") ]] || fail "$mnt is already a mount point"
  rm -f "$img"
  truncate -s "${mib}M" "$img" || fail "cannot make $img"
  local out
  out=$(mkfs.vfat -F 32 -n VELTCARD "$img" 2>&1) || fail "mkfs.vfat -F 32 failed: $out"

  # The kernel's driver, where there is one.
  local kernel
  if ! grep -qw vfat /proc/filesystems && ! modprobe -q vfat 2>/dev/null; then
    kernel="the kernel has no vfat driver (not in /proc/filesystems, modprobe vfat failed)"
  elif ((EUID != 0)); then
    kernel="mounting with the kernel's vfat driver needs root"
  elif out=$(mount -t vfat -o loop,uid=0,gid=0,fmask=0022,dmask=0022 "$img" "$mnt" 2>&1); then
    echo "$mnt"
    return 0
  else
    kernel="mount -t vfat failed: ${out//$'\n'/ }"
  fi

  # FUSE.
  local fuse
  if ! command -v fusefat >/dev/null; then
    fuse="fusefat not found (Debian package fusefat)"
  elif [[ ! -c /dev/fuse ]]; then
    fuse="/dev/fuse is missing (no FUSE in this kernel or container)"
  elif ! command -v fusermount >/dev/null && ! command -v fusermount3 >/dev/null; then
    fuse="fusermount not found (Debian package fuse or fuse3)"
  else
    # fusefat reports the volume's layout on stdout: keep it for a failure.
    if out=$(fusefat -o rw+,use_ino,entry_timeout=0,attr_timeout=0 "$img" "$mnt" 2>&1) && [[ $(mounted "$mnt") == fuse.fusefat ]]; then
      echo "$mnt"
      return 0
    fi
    fuse="fusefat -o rw+,use_ino,entry_timeout=0,attr_timeout=0 failed: $(grep -iE 'fuse:|error|fail|denied|permit' <<<"$out" | tr '\n' ' ')"
    [[ $fuse == *': ' ]] && fuse+="no mount appeared"
  fi
  fail "cannot mount $img: $kernel; $fuse"
}

unmount_image() {
  local mnt type out
  mnt=$(realpath -e "$1/mnt" 2>/dev/null) || fail "$1/mnt does not exist"
  type=$(mounted "$mnt") || fail "$mnt is not mounted"
  if [[ $type == fuse.* ]]; then
    if command -v fusermount >/dev/null; then
      out=$(fusermount -u "$mnt" 2>&1)
    else
      out=$(fusermount3 -u "$mnt" 2>&1)
    fi
  else
    out=$(umount "$mnt" 2>&1)
  fi
  local rc=$?
  ((rc == 0)) || fail "cannot unmount $mnt: $out"
  # FUSE's file system process ends after the kernel lets go.
  for _ in $(seq 50); do
    mounted "$mnt" >/dev/null || return 0
    sleep 0.1
  done
  fail "$mnt is still mounted after unmounting"
}

case ${1:-} in
  mount) (($# == 2 || $# == 3)) || fail "usage: fat32_mount.sh mount DIR [MIB]"; mount_image "$2" "${3:-}" ;;
  unmount) (($# == 2)) || fail "usage: fat32_mount.sh unmount DIR"; unmount_image "$2" ;;
  *) fail "usage: fat32_mount.sh mount DIR [MIB] | unmount DIR" ;;
esac
