// Takes the place of the library's IsWow64 in the test programs while the
// layer lacks GetModuleHandleA and GetProcAddress. It answers as IsWow64 does
// on a system without "IsWow64Process". Linked after the library, it is
// passed over as soon as the library holds the real one.
#include "OSInfo.h"

bool IsWow64() { return false; }
