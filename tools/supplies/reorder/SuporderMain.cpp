// SUPORDER: the supplies reorder program.
#include "COrderWinApp.h"

namespace {
COrderWinApp theApp;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) { return AfxWinMain(commandLine); }
