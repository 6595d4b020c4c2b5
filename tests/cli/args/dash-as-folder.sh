velt -
