// The one header through which code reaches the Windows API. On Windows it is
// the system's own; on Linux it is the stand-in layer.
#pragma once

#ifdef _WIN32
// WinSock 2 must come before windows.h, which would bring the old WinSock.
#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <winnetwk.h>
#include <lmerr.h>
#include <lzexpand.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <winsafer.h>
#include <wbemidl.h>
#include <winsvc.h>
#include <winspool.h>
#include <sfc.h>
#else
#include "winshim/types.h"
#include "winshim/errors.h"
#include "winshim/kernel.h"
#include "winshim/nls.h"
#include "winshim/advapi32/security.h"
#include "winshim/registry.h"
#include "winshim/sysinfo.h"
#include "winshim/kernel32/files.h"
#include "winshim/modules.h"
#include "winshim/setupapi.h"
#include "winshim/setupapi/devices.h"
#include "winshim/setupapi/oeminf.h"
#include "winshim/setupapi/infinfo.h"
#include "winshim/network/network.h"
#include "winshim/kernel32/sync.h"
#include "winshim/user32/resources.h"
#include "winshim/user32/help.h"
#include "winshim/programs/winmain.h"
#include "winshim/process.h"
#include "winshim/kernel32/globalmem.h"
#include "winshim/user32/user.h"
#include "winshim/user32/screen_dc.h"
#include "winshim/user32/window_state.h"
#include "winshim/user32/text_case.h"
#include "winshim/advapi32/tokens.h"
#include "winshim/user32/shutdown.h"
#include "winshim/ole32/com.h"
#include "winshim/ole32/wmi.h"
#include "winshim/shell32/shell.h"
#include "winshim/advapi32/services.h"
#include "winshim/winspool/spooler.h"
#include "winshim/kernel32/profile.h"
#include "winshim/kernel32/osversion.h"
#include "winshim/kernel32/winexec.h"
#include "winshim/gdi32/gdi.h"
#include "winshim/sfc/sfc.h"
#endif
#include "winshim/msvcrt/crt.h"
