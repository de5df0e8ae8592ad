// The monitor's resource data (language 1041): its dialog templates (102
// the status window, 130 the order pop-up, 131 the reminder, 132 the hidden
// main window), its strings and its bitmaps.
#pragma once

#include "MfcResources.h"

const mfc::ResourceData& MonitorResources();
