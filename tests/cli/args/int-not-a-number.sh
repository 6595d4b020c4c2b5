velt -j abc card
