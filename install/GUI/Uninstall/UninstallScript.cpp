#include "UninstallScript.h"

#include <cstdlib>

#include "ControlRegistry.h"
#include "NlsFile.h"
#include "ScriptBlock.h"
#include "SystemVariables.h"
#include "UninstallApp.h"

namespace {

CStdString JoinWithDots(const std::vector<CStdString>& parts) {
    CStdString out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + parts[i];
    return out;
}

}  // namespace

int UninstallScript::RunScript(const CStdString&, std::vector<CStdString>&) { return -1; }

ScriptBlock* UninstallScript::CreateBlock(ScriptSection* section) {
    m_restartAnswer = m_app.GetEngineRebootAnswer();
    return new ScriptBlock(section, -1, &m_restartAnswer, &m_app.GetVariables(), nullptr);
}

bool UninstallScript::ResolveString(const CStdString& input, CStdString& output) {
    const bool result = ResolveReference(input, output);
    output = ResolveText(ExpandSystemVariables(output));
    return result;
}

bool UninstallScript::ResolveReference(const CStdString& input, CStdString& output) {
    output = input;
    if (input.empty()) return true;
    if (input[0] == '#') {
        const CStdString rest = input.substr(1);
        CStdString name = rest;
        int levels = 0;
        CStdString tail;
        const size_t colon = rest.rfind(':');
        if (colon != CStdString::npos) {
            name = rest.substr(0, colon);
            const CStdString after = rest.substr(colon + 1);
            const size_t dot = after.find('.');
            levels = std::atoi(after.substr(0, dot).c_str());
            if (dot != CStdString::npos) tail = after.substr(dot);
        }
        if (!FindControlWindow(name)) return false;
        CStdString value = GetControlValue(FindControlId(name));
        for (int i = 0; i < levels; ++i) {
            const size_t dot = value.rfind('.');
            if (dot == CStdString::npos) value.clear();
            else value.erase(dot);
        }
        output = value + tail;
        return true;
    }
    if (input[0] == '@') {
        std::vector<CStdString> pieces = SplitAt(input.substr(1), '.');
        for (CStdString& piece : pieces) ResolveString(piece, piece);
        const CStdString joined = JoinWithDots(pieces);
        const size_t dot = joined.rfind('.');
        if (dot == CStdString::npos) return false;
        CStdString section, key;
        if (ResolveString(joined.substr(0, dot), section) && ResolveString(joined.substr(dot + 1), key)) {
            const size_t last = section.rfind('.');
            if (last != CStdString::npos) section = section.substr(last + 1);
            output = m_app.GetInputScript().GetValue(section, key);
        }
        return true;
    }
    if (input[0] == '!') {
        std::vector<CStdString> pieces = SplitAt(input, '.');
        if (pieces.size() <= 1) {
            VariablesMap& variables = m_app.GetVariables();
            auto it = variables.find(input.substr(1));
            output = it == variables.end() ? CStdString() : it->second;
            return true;
        }
        for (CStdString& piece : pieces) ResolveString(piece, piece);
        output = JoinWithDots(pieces);
    }
    return true;
}
