velt -j 1_000 card
