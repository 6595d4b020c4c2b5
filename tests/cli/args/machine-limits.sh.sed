s/this machine has [0-9.]* [KMGT]iB/this machine has @MEMORY@/
s/this machine allows [0-9]*/this machine allows @THREADS@/
