// Reports registry keys and values that the supplies programs write to the
// package's install-log library "TAVLOG.DLL", so that an uninstall can remove
// them.
#pragma once

// The library's entry points: a component name and an entry text.
typedef void (*TavlogAddFn)(const char* component, const char* entry);

// The component that reports are made under: "ToolsStallvane" for the monitor,
// "ToolsKestrane" for the reorder program.
void SetInstallLogComponent(const char* component);
const char* InstallLogComponent();

// root: "hklm" or "hkcu"; key: below the root, without a leading "\";
// value: the value written, or null when a whole key was created. A library
// or an entry point that is missing means that nothing is reported.
void RecordInstallLog(const char* root, const char* key, const char* value);
