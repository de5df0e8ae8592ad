:label
RMDIR/S/Q "C:\fz\sub"
del C:\fz
C:\fz\job
