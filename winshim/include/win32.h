// The one header through which code reaches the Windows API. On Windows it is
// the system's own; on Linux it is the stand-in layer.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <setupapi.h>
#include <lzexpand.h>
#include <winsvc.h>
#include <winspool.h>
#include <shellapi.h>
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
#include "winshim/sync.h"
#include "winshim/services.h"
#include "winshim/spooler.h"
#include "winshim/shellexec.h"
#endif
#include "winshim/crt.h"
