velt -x card
