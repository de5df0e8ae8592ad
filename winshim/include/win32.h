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
#else
#include "winshim/types.h"
#include "winshim/errors.h"
#include "winshim/kernel.h"
#include "winshim/nls.h"
#include "winshim/security.h"
#include "winshim/registry.h"
#include "winshim/sysinfo.h"
#include "winshim/files.h"
#include "winshim/modules.h"
#include "winshim/setupapi.h"
#include "winshim/devices.h"
#include "winshim/network.h"
#include "winshim/sync.h"
#include "winshim/resources.h"
#include "winshim/help.h"
#include "winshim/winmain.h"
#include "winshim/process.h"
#include "winshim/globalmem.h"
#include "winshim/user.h"
#include "winshim/gdi.h"
#include "winshim/tokens.h"
#include "winshim/shutdown.h"
#include "winshim/com.h"
#include "winshim/wmi.h"
#include "winshim/shell.h"
#include "winshim/services.h"
#include "winshim/spooler.h"
#endif
#include "winshim/crt.h"
