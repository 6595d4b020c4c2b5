velt -gpu=maybe card
