// A script interpreter for the tests: it records the sections asked for, in
// order, and answers each as the test says (an enable section is found
// unless the test says otherwise).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "ChildWindow.h"
#include "ScriptHost.h"

class RecordingScript : public ScriptHost {
public:
    RecordingScript() { SetScriptHost(this); }
    ~RecordingScript() override { SetScriptHost(nullptr); }

    void RunEventSection(const CStdString& window, const CStdString& control, const CStdString& event) override {
        calls.push_back("section " + window + "." + control + "." + event);
    }
    bool RunInitSection(const CStdString& window) override {
        calls.push_back("section " + window + ".Init");
        return Answer(window + ".Init");
    }
    bool RunEnableControlsSection(const CStdString& window) override {
        calls.push_back("section " + window + ".EnableControls");
        return Answer(window + ".EnableControls");
    }
    void RunScript(ChildWindow* window) override {
        calls.push_back("run " + (window ? std::string(window->GetWindowName()) : std::string("-")));
    }
    CStdString ResolveString(const CStdString& text) override { return "[" + text + "]"; }

    // Only the calls that name a section.
    std::vector<std::string> Sections() const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("section ", 0) == 0) out.push_back(c.substr(8));
        return out;
    }
    int Count(const std::string& section) const {
        int n = 0;
        for (const std::string& s : Sections()) n += s == section;
        return n;
    }
    std::vector<std::string> calls;
    std::map<std::string, bool> answers;

private:
    bool Answer(const std::string& section) const {
        auto it = answers.find(section);
        return it == answers.end() ? true : it->second;
    }
};
