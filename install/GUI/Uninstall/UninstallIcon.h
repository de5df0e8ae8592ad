// The picture the uninstaller's main window shows as its icon.
#pragma once
#include <wx/icon.h>

wxIcon UninstallIcon();
