velt card -b 4
