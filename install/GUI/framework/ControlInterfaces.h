// What the framework's windows and operations ask of the framework's own
// controls beyond the toolkit's: each control class implements the interface
// of its kind, and is found by its run-time class name first.
#pragma once
#include "CStdString.h"

class BoxData;

// Check boxes and radio buttons.
class CheckControl {
public:
    virtual ~CheckControl() = default;
    virtual bool IsChecked() const = 0;
    virtual void SetChecked(bool on) = 0;
    virtual void SetLabelText(const CStdString& label) = 0;
};

// The framework's own buttons: the look of the window's default button, and
// the click that the Enter key gives.
class DefaultButtonControl {
public:
    virtual ~DefaultButtonControl() = default;
    virtual void ShowAsDefault(bool isDefault) = 0;
    virtual void Click() = 0;
};

// List boxes and combo boxes over a list source.
class BoxControl {
public:
    virtual ~BoxControl() = default;
    virtual BoxData* GetBoxData() = 0;
    virtual void Refill(bool refill) = 0;
};

// The tree: the stored path of the selected item, empty when it has no data.
class TreeSelectionControl {
public:
    virtual ~TreeSelectionControl() = default;
    virtual bool GetSelectedPath(CStdString& path) = 0;
};

// The language bitmap list.
class BitmapListControl {
public:
    virtual ~BitmapListControl() = default;
    virtual CStdString GetCurrentValue() = 0;
    // False when the list has no item of that name.
    virtual bool SelectItem(const CStdString& name) = 0;
    virtual bool SelectFirst() = 0;
};

// The grid.
class GridRowsControl {
public:
    virtual ~GridRowsControl() = default;
    virtual int GetRowCount() = 0;
    virtual bool AddRow(const CStdString& row) = 0;
};
