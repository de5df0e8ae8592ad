// Facts about the computer as a whole, and acting on it: memory, free disk
// space, processor clock, the administrator test and the restart of Windows.
// None of them logs; failures give neutral values.
#pragma once

// Total physical memory in MB (fractions dropped); computed once per process.
int GetPhysicalMemoryMB();

// MB available to the caller on the drive of path (fractions dropped); 0 when
// the space cannot be found (no such drive ...). Not cached.
int GetFreeDiskSpaceMB(const char* path);

// The processor clock in MHz, from WMI, else from the registry when WMI says
// 0; -1 when WMI cannot be reached, and then the next call tries again.
// A value once found is kept for the process.
int GetCpuSpeedMHz();

// True on the Windows 9x family, else when the calling thread's (or the
// process's) token lists the Administrators group, whatever the group's
// attributes.
bool IsAdministrator();

// Asks Windows to restart, closing applications without asking them. On the
// NT family the shutdown privilege is enabled first; elsewhere Windows is
// given 2 s first. Nothing happens when Windows refuses.
void RebootSystem();
