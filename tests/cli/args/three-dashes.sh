velt ---x card
