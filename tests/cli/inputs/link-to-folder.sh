velt cardlink
