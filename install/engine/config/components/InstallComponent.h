// The interface of an installable unit of the product: its install and
// uninstall action sets, its progress sink, and the operations that the
// install engine calls on a tree of components.
#pragma once

#include "ActionSet.h"
#include "CStdString.h"
#include "SortedList.h"

class GuiTransfer;

class InstallComponent {
public:
    InstallComponent();
    // Destroys the two sets and their actions.
    virtual ~InstallComponent();
    InstallComponent(const InstallComponent&) = delete;
    InstallComponent& operator=(const InstallComponent&) = delete;

    virtual void SetGuiTransfer(GuiTransfer* sink);
    virtual int CountInstallActions() = 0;
    virtual int CountUninstallActions() = 0;
    virtual bool Install() = 0;
    virtual bool Uninstall() = 0;
    // Whether the component may be installed as it stands; no caller of the
    // engine asks it yet.
    virtual bool IsInstallable() = 0;
    // The component takes ownership of the child.
    virtual void AddSubComponent(InstallComponent* child) = 0;
    virtual InstallComponent* FindSubComponent(const CStdString& name, bool recursive) = 0;
    virtual CStdString GetName() = 0;
    virtual CStdString GetSourceLocation();
    virtual void Dump() = 0;
    // Adds the names of the components that this one and its children need.
    virtual void CollectRequired(SortedList<CStdString>& out) = 0;

    ActionSet actions;
    ActionSet uninstallActions;

protected:
    GuiTransfer* guiTransfer;
};
