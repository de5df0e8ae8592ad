// The door through which a program adds its own commands, string references
// and block context to the GUI script interpreter. The program owns the one
// instance for the whole run.
#pragma once
#include <vector>

#include "CStdString.h"

class ScriptBlock;
class ScriptSection;

class ScriptExtension {
public:
    // 0: the command is the program's and failed (the interpreter drops the
    // rest of its run); 1: performed; anything else: not the program's.
    virtual int RunScript(const CStdString& action, std::vector<CStdString>& arguments) = 0;
    // The value of a script string reference; false when it has none.
    virtual bool ResolveString(const CStdString& input, CStdString& output) = 0;
    // The block that parses and decides the section, bound to the program's
    // context; the caller owns it. Null: a plain block.
    virtual ScriptBlock* CreateBlock(ScriptSection* section) = 0;

protected:
    ~ScriptExtension() = default;
};
