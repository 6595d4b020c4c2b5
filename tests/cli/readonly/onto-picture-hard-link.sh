# A second name, outside the card, of a picture on it.
printf 'picture' >card/DCIM/IMG_0001.JPG
ln card/DCIM/IMG_0001.JPG other/out.csv
velt -readonly -o other/out.csv card
status=$?
find card other \( -type f -printf '%p %s bytes, %n links\n' \) -o -printf '%p %y\n' | LC_ALL=C sort
exit $status
