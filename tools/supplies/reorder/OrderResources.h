// The reorder program's resource data (language 1041): its order dialog
// template 102, its strings and its bitmaps.
#pragma once

#include "MfcResources.h"

const mfc::ResourceData& OrderResources();
