// What the script does to a control it names: set its value, count, clear or
// extend its items, remove a row, limit its length. The control's registry
// value follows what it shows. A name without a control does nothing.
#pragma once
#include "CStdString.h"

void SetControlValue(const CStdString& name, const CStdString& value);
int GetControlItemCount(const CStdString& name);
void ClearControlItems(const CStdString& name);
void RemoveListBoxItem(const CStdString& name, const CStdString& row, bool refill);
void SetEditBoxMaxSize(const CStdString& name, const CStdString& length);
void AddControlValue(const CStdString& name, const CStdString& value, bool refill);
