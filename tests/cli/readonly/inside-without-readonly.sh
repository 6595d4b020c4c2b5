velt -o card/x.csv card
