# Settings that cannot work on this machine are refused before anything is
# loaded, with what they need and what the machine has (masked: it differs
# between machines).
velt -b 100000 -j 3 card
echo "status $?"
velt -j 100000000 card
echo "status $?"
velt -s 1000000 -j 1 card
echo "status $?"
velt -t 1000000000 -j 1 -s 2 card
echo "status $?"
velt -b 0x7fffffffffffffff -j 1 card
