# A real FAT32 card, which finds names in any letter case: the table's folder
# spelled in small letters is still the card's DCIM/100CAM. A run that
# cannot mount the card fails with the reason.
fat32=$(dirname "$0")/../../../testing/fat32_mount.sh
mnt=$(bash "$fat32" mount fat) || exit 1
trap 'bash "$fat32" unmount fat' EXIT
mkdir -p "$mnt/DCIM/100CAM"
printf 'picture' >"$mnt/DCIM/100CAM/IMG_0001.JPG"
velt -readonly -o "$mnt/dcim/100cam/x.csv" "$mnt/DCIM"
status=$?
(cd "$mnt" && find . \( -type f -printf '%p %s bytes\n' \) -o -printf '%p %y\n' | LC_ALL=C sort)
exit $status
