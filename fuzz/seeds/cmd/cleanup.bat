@echo off
rem a batch as this system leaves them
del /f /q C:\fz\a.txt
rd /s /q C:\fz\sub
erase C:\fz\*.tmp
echo done
exit 3
