velt -=x card
