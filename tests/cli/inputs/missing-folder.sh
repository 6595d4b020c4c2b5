velt nowhere
