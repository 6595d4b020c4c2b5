# A link outside the card that leads to a picture on it: writing the table
# there would replace the picture.
ln -s "$PWD/card/DCIM/IMG_0001.JPG" other/out.csv
printf 'picture' >card/DCIM/IMG_0001.JPG
velt -readonly -o other/out.csv card
status=$?
find card other \( -type f -printf '%p %s bytes\n' \) -o \( -type l -printf '%p -> %l\n' \) -o -printf '%p %y\n' | LC_ALL=C sort
exit $status
