# A folder the user may not write to, for the user nobody (the owner, root,
# may write anywhere): the run fails before the model is loaded, and the
# earlier table there stays.
mkdir -p card/DCIM && : >card/DCIM/IMG_0001.JPG
mkdir ro && printf 'earlier\n' >ro/old.csv && chmod 555 ro
chmod o+x ..
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
as_nobody velt -o ro/x.csv card
echo "status $?"
as_nobody velt -readonly -o ro/old.csv card
status=$?
find ro \( -type f -printf '%p %s bytes\n' \) -o -printf '%p %y\n' | LC_ALL=C sort
exit $status
