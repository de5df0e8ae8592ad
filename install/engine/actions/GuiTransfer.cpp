/*
 * Defines the process-wide progress sink, null until a host sets it.
 */
#include "GuiTransfer.h"

GuiTransfer* GlobalGuiTransfer = nullptr;

GuiTransfer::~GuiTransfer() = default;
