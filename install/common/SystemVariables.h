// Built-in variables: facts of the running system named between two '$'
// signs in texts of the configuration, scripts and language files.
#pragma once

#include "CStdString.h"

// The value of a built-in variable (name without regard to case), computed
// afresh on each call; empty for any other name.
CStdString GetSystemVariable(const CStdString& name);

// The text with every $NAME$ replaced by its value. After each replacement
// the search starts again at the beginning, so a '$' that a value brings in
// pairs like any other.
CStdString ExpandSystemVariables(const CStdString& text);
