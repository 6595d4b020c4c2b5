s/"created":"[^"]*"/"created":"@CREATED@"/
