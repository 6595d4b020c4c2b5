#!/usr/bin/env bash
# What tests may rely on for a card mounted by testing/fat32_mount.sh: one
# identity (device and inode) for a folder and a file under every spelling
# of their names, files that can be written, replaced by rename and read
# back byte for byte, and hard and symbolic links refused. Also that
# unmounting leaves a consistent file system in the image. Prints one line per check;
# status 1 at the first that fails.
#   bash testing/fat32_mount_test.sh [JPEG]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
jpeg=${1:-$here/../fuzz/corpus/load/ycbcr420.jpg}
tmp=$(mktemp -d)
mnt=
cleanup() {
  [[ -n $mnt ]] && bash "$here/fat32_mount.sh" unmount "$tmp" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }

mnt=$(bash "$here/fat32_mount.sh" mount "$tmp") || fail "mount: see above"
ok "mounted on $mnt ($(awk -v d="$mnt" '$2 == d { print $3 }' /proc/self/mounts))"

mkdir -p "$mnt/DCIM/100CAM" || fail "mkdir DCIM/100CAM"
upper=$(stat -c '%d:%i' "$mnt/DCIM/100CAM") || fail "stat DCIM/100CAM"
lower=$(stat -c '%d:%i' "$mnt/dcim/100cam") || fail "stat dcim/100cam"
mixed=$(stat -c '%d:%i' "$mnt/Dcim/100Cam") || fail "stat Dcim/100Cam"
[[ $upper == "$lower" && $upper == "$mixed" ]] ||
  fail "folder identities differ: DCIM/100CAM $upper, dcim/100cam $lower, Dcim/100Cam $mixed"
[[ $upper != $(stat -c '%d:%i' "$mnt/DCIM") && $upper != $(stat -c '%d:%i' "$mnt") ]] ||
  fail "a folder shares its identity with its parent or the root"
ok "DCIM/100CAM, dcim/100cam and Dcim/100Cam are one folder ($upper)"

cp "$jpeg" "$mnt/DCIM/100CAM/IMG_0001.JPG" || fail "copy a JPEG in"
cmp -s "$jpeg" "$mnt/dcim/100cam/img_0001.jpg" || fail "the JPEG read back under lower case differs"
[[ $(stat -c '%d:%i' "$mnt/DCIM/100CAM/IMG_0001.JPG") == $(stat -c '%d:%i' "$mnt/dcim/100cam/img_0001.jpg") ]] ||
  fail "file identities differ between the spellings"
ok "a JPEG copied in reads back whole, one identity under both spellings"

printf 'a,b\n' > "$mnt/dcim/100cam/.x.csv.tmp" || fail "write a file"
mv "$mnt/dcim/100cam/.x.csv.tmp" "$mnt/DCIM/100CAM/x.csv" || fail "rename a file"
[[ $(<"$mnt/DCIM/100CAM/X.CSV") == a,b ]] || fail "the renamed file reads back wrong"
ok "files can be written and renamed"

ln "$mnt/DCIM/100CAM/x.csv" "$mnt/DCIM/100CAM/y.csv" 2>/dev/null && fail "a hard link was made"
ln -s x.csv "$mnt/DCIM/100CAM/z.csv" 2>/dev/null && fail "a symbolic link was made"
ok "hard and symbolic links are refused"

bash "$here/fat32_mount.sh" unmount "$tmp" || fail "unmount"
mnt=
[[ -z $(ls -A "$tmp/mnt") ]] || fail "the mount point is not empty after unmounting"
out=$(fsck.fat -n "$tmp/fat32.img" 2>&1) || fail "fsck.fat -n finds the image damaged: $out"
ok "unmounted; fsck.fat -n finds the image clean"
