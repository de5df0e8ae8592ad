// Global memory (kernel32): fixed blocks are addressed by their pointer,
// movable ones by a handle that GlobalLock turns into a pointer. The
// clipboard takes and gives its data this way.
#pragma once

#include "winshim/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GMEM_SHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

extern "C" {
HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Null on success; the handle itself, with ERROR_INVALID_HANDLE, for one that
// is not a block.
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
// Counts locks of a movable block.
LPVOID WINAPI GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with NO_ERROR when the last lock
// goes, FALSE with ERROR_NOT_LOCKED when it was not locked.
BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
// 0 with ERROR_INVALID_HANDLE for a handle that is not a block.
SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
// The handle of a block from its pointer.
HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
}
