velt
