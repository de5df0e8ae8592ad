/*
 * Holds the base defaults: the progress sink stays null until SetGuiTransfer stores one.
 */
#include "InstallComponent.h"

InstallComponent::InstallComponent() : guiTransfer(nullptr) {}

InstallComponent::~InstallComponent() {
    actions.Clear();
    uninstallActions.Clear();
}

void InstallComponent::SetGuiTransfer(GuiTransfer* sink) { guiTransfer = sink; }

// Empty unless a derived component overrides it.
CStdString InstallComponent::GetSourceLocation() { return CStdString(); }
