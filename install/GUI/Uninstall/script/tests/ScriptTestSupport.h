// What the script tests share: an extension that records the commands
// offered to it and resolves "!name" to a variable and any other text to
// itself, and helpers to load a script and run its sections.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "ScriptBlock.h"
#include "ScriptControl.h"
#include "ScriptExtension.h"
#include "ScriptSection.h"

class RecordingExtension : public ScriptExtension {
public:
    int RunScript(const CStdString& action, std::vector<CStdString>& arguments) override {
        std::string line = action;
        for (const CStdString& a : arguments) line += "|" + a;
        offered.push_back(line);
        auto it = answers.find(CStdString(action).ToLower());
        return it == answers.end() ? -1 : it->second;
    }
    bool ResolveString(const CStdString& input, CStdString& output) override {
        output = input;
        if (!input.empty() && input[0] == '!') {
            auto it = variables.find(input.substr(1));
            output = it == variables.end() ? CStdString() : it->second;
        }
        return !(input.size() > 1 && input[0] == '?');
    }
    ScriptBlock* CreateBlock(ScriptSection* section) override {
        return new ScriptBlock(section, -1, &restart, &variables, withComponents ? &components : nullptr);
    }

    std::vector<std::string> offered;
    std::map<CStdString, int> answers;  // lower-case command name -> answer
    VariablesMap variables;
    bool restart = false;
    bool withComponents = false;
    ComponentStatusTable components;
};

// Loads the script text as the file C:\scripts\test.cgf with the extension
// (or none) registered; the interpreter is shut down with the object.
class ScriptFixture {
public:
    explicit ScriptFixture(const std::string& text, ScriptExtension* extension, BaseApp* app = nullptr) {
        imagefiles::Put("C:\\scripts\\test.cgf", text);
        loaded = ScriptControl::Initialize(app, extension, "C:\\scripts\\test.cgf");
    }
    ~ScriptFixture() { ScriptControl::Shutdown(); }
    // The pending actions that parsing the section chose, joined by " ; ".
    static std::string Chosen(const std::string& section) {
        ScriptControl::parseSection(section);
        std::vector<CStdString> actions;
        ScriptControl::TakePendingActions(actions);
        std::string out;
        for (const CStdString& a : actions) out += (out.empty() ? "" : " ; ") + a;
        return out;
    }
    bool loaded = false;
};
