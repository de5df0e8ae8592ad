// Entry of the setup launcher.
#include "SetupProxy.h"
#include "win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int) { return RunSetupProxy(lpCmdLine); }
