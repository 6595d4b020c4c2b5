# Without -readonly the table may go inside the card, but never over one of
# its pictures, by its own name or by a second one (a hard link).
printf 'picture' >card/DCIM/IMG_0001.JPG
ln card/DCIM/IMG_0001.JPG other/x.csv
velt -o card/DCIM/IMG_0001.JPG card
echo "status $?"
velt -o card/DCIM/../DCIM/IMG_0001.JPG card
echo "status $?"
velt -o other/x.csv card
status=$?
find card other \( -type f -printf '%p %s bytes\n' \) -o \( -type l -printf '%p -> %l\n' \) -o -printf '%p %y\n' | LC_ALL=C sort
exit $status
