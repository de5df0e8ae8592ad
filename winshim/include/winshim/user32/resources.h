// Resources of modules: the string tables of the system libraries that the
// layer provides itself.
#pragma once

#include "winshim/types.h"

extern "C" {
// Copies the string `uID` of the module into lpBuffer, cut to
// cchBufferMax - 1 characters and terminated; its length. 0 when the string is
// not there: ERROR_RESOURCE_NAME_NOT_FOUND for a built-in module without it,
// ERROR_RESOURCE_DATA_NOT_FOUND for the program and the image's libraries,
// which carry no resources; ERROR_INVALID_PARAMETER without a buffer.
// Built-in modules with strings: "newdev" (2040, the title of the
// found-new-hardware wizard), in English.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
}
