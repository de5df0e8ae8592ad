// One script section turned into statements. Parsing decides every "if" of
// the section at once; executing hands the chosen statement's actions to the
// pending actions that the interpreter performs later.
#pragma once
#include <vector>

#include "CStdString.h"
#include "ComponentStatus.h"
#include "InstallGuiApp.h"

class ScriptSection;

class ScriptStatement {
public:
    CStdString condition;  // empty: always chosen
    bool hasCondition = true;  // false for an "if" without a condition word: never chosen
    std::vector<CStdString> actions;
};

class ScriptBlock {
public:
    // Blocks nest a few levels in any real script; a section nesting them
    // deeper is refused before the parse exhausts the stack.
    static constexpr int kMaxBlockDepth = 64;

    // startLine -1: the whole section. The context pointers may be null.
    ScriptBlock(ScriptSection* section, int startLine, bool* restartAnswer, VariablesMap* variables,
                ComponentStatusTable* components);
    ~ScriptBlock();
    ScriptBlock(const ScriptBlock&) = delete;
    ScriptBlock& operator=(const ScriptBlock&) = delete;

    // The index of the line where parsing stopped; -1 without a section or
    // when its blocks nest deeper than kMaxBlockDepth.
    int Parse();
    // Appends the actions of the first statement whose condition holds.
    void Execute(std::vector<CStdString>& target);
    bool evalCondition(const CStdString& condition);

    const std::vector<ScriptStatement*>& GetStatements() const { return m_statements; }

    static void splitStatement(const CStdString& line, std::vector<CStdString>& words);
    // "Name(args)" to "Name,args" ("Name" without arguments); false when the
    // text is not of that form.
    static bool parseAction(const CStdString& text, CStdString& action);
    // Operators "eq", "ne", "lt", "gt", "includes", "begins", "ends".
    static bool compareStrings(CStdString left, CStdString right, const CStdString& op);
    static bool compareNumbers(int left, const CStdString& op, int right);

    bool FindInstalledModel(CStdString& model);
    bool FindSinglePrinterOfModel(const CStdString& model, CStdString& printer);

private:
    // Conditions on windows, controls, trees and variables; false in known
    // when the name is none of them.
    bool evalWindowCondition(const CStdString& name, const std::vector<CStdString>& args, bool& known);
    // Conditions on the system.
    bool evalSystemCondition(const CStdString& name, const std::vector<CStdString>& args, bool& known);
    void StoreVariable(const CStdString& name, const CStdString& value);

    bool CheckValue(const std::vector<CStdString>& args);
    bool IsWindowActive(const std::vector<CStdString>& args);
    bool CheckVariable(const std::vector<CStdString>& args);
    bool PromptMessage(const std::vector<CStdString>& args);
    bool IniSectionKeyExists(const std::vector<CStdString>& args);
    bool CheckMutex(const std::vector<CStdString>& args);
    bool CompareFileVer(const std::vector<CStdString>& args);
    bool IsDirectoryValid(const std::vector<CStdString>& args);
    bool ValidateComputer(const std::vector<CStdString>& args);

    ScriptSection* m_section;
    int m_startLine;
    int m_depth = 0;  // how many "if" blocks enclose this one
    std::vector<ScriptStatement*> m_statements;
    bool* m_restartAnswer;
    VariablesMap* m_variables;
    ComponentStatusTable* m_components;
};

// "Name" and its arguments from an action text, split at every "," (no
// quoting): the first part is the name.
void SplitActionText(const CStdString& action, CStdString& name, std::vector<CStdString>& arguments);
// The fields of a text split at the separator (tokenizer without quoting).
std::vector<CStdString> SplitAt(const CStdString& text, char separator);
// The text resolved through the program's extension; the output starts
// empty, as every command and condition starts it.
CStdString ResolvedArgument(const CStdString& text);
