// TONERMON: the supplies status monitor.
#include "CMonitorApp.h"

namespace {
CMonitorApp theApp;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) { return AfxWinMain(commandLine); }
