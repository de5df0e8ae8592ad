#include "UninstallScript.h"

#include <cstdlib>
#include <memory>

#include <wx/app.h>
#include <wx/wupdlock.h>

#include "Action.h"
#include "ControlRegistry.h"
#include "CustomFactory.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "InstallEngine.h"
#include "NlsFile.h"
#include "PrinterComponent.h"
#include "ScanAction.h"
#include "ScriptBlock.h"
#include "ScriptCommands.h"
#include "ScriptControl.h"
#include "ScriptFormat.h"
#include "SystemPath.h"
#include "SystemVariables.h"
#include "Tokenizer.h"
#include "Tree.h"
#include "UninstallApp.h"
#include "UninstallLog.h"

namespace {

CStdString JoinWithDots(const std::vector<CStdString>& parts) {
    CStdString out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + parts[i];
    return out;
}

// The command event a language change queues to the top window.
const wxEventType kChangeLanguageEvent = 8010;

CStdString Resolved(UninstallScript& script, const CStdString& text) {
    CStdString out;
    script.ResolveString(text, out);
    return out;
}

// Each value fills the placeholders of its own segment of the format: the
// text from the start up to the "%" after the one that opens the segment.
// The text is never a printf format; what follows the last segment used is
// dropped.
CStdString FormatSegments(const CStdString& format, const std::vector<CStdString>& values) {
    CStdString rest = format;
    CStdString out;
    const size_t first = rest.find('%');
    size_t from = first == CStdString::npos ? 0 : first + 1;
    for (const CStdString& value : values) {
        size_t next = from <= rest.size() ? rest.find('%', from) : CStdString::npos;
        if (next == CStdString::npos) next = rest.size();
        out += FormatPlaceholders(rest.substr(0, next), {value});
        rest = rest.substr(next);
        from = 1;
    }
    return out;
}

// The non-empty keys of the section, in file order.
std::vector<CStdString> KeysOf(IniSection& section) {
    std::vector<CStdString> keys;
    CStdString key, value;
    section.Reset();
    for (; section.GetCurrentValue(key, value); section.Next())
        if (!key.empty()) keys.push_back(key);
    return keys;
}

CStdString ComponentText(const CStdString& name) { return NlsFile::GetString("Components." + name); }

}  // namespace

int UninstallScript::RunScript(const CStdString& action, std::vector<CStdString>& arguments) {
    const size_t n = arguments.size();
    const std::vector<CStdString>& a = arguments;
    if (action.EqualsNoCase("StartUninstall")) return StartUninstall(a);
    if (action.EqualsNoCase("ClearScript")) {
        m_app.GetInputScript().Clear();
    } else if (action.EqualsNoCase("WriteToScript")) {
        WriteToScript(a);
    } else if (action.EqualsNoCase("WriteTreeToScript")) {
        Tree* tree = (n == 1 || n == 2) ? dynamic_cast<Tree*>(FindControlWindow(a[0])) : nullptr;
        if (tree) {
            std::vector<CStdString> names;
            if (n == 2) Tokenizer(a[1].c_str(), '|', 0).GetAllTokens(names);
            // What the gathering or an earlier save left there must not
            // outlive the user's choice.
            ScriptControl::ClearTreeSections(m_app.GetInputScript(), *tree, tree->GetRootItem(), tree->GetRootName());
            ScriptControl::SaveTree(m_app.GetInputScript(), *tree, tree->GetRootItem(), tree->GetRootName(), names,
                                    true);
        }
    } else if (action.EqualsNoCase("SetVariable")) {
        if (n == 2) m_app.GetVariables()[a[0]] = Resolved(*this, a[1]);
    } else if (action.EqualsNoCase("FormatString")) {
        if (n != 4) return 1;
        CStdString text = Resolved(*this, a[0]);
        if (text.empty()) return 1;
        if (!a[1].empty()) text.Replace(a[1].c_str(), Resolved(*this, a[2]).c_str());
        m_app.GetVariables()[a[3]] = text;
    } else if (action.EqualsNoCase("FormatStringEx")) {
        if (n < 2) return 1;
        std::vector<CStdString> values;
        for (size_t i = 1; i + 1 < n; ++i) values.push_back(Resolved(*this, a[i]));
        m_app.GetVariables()[a[n - 1]] = FormatSegments(a[0], values);
    } else if (action.EqualsNoCase("ChangeLanguage")) {
        if (n == 1 && wxTheApp && wxTheApp->GetTopWindow()) {
            wxCommandEvent event(kChangeLanguageEvent, 0);
            event.SetString(Resolved(*this, a[0]).ToWxString());
            wxQueueEvent(wxTheApp->GetTopWindow(), event.Clone());
        }
    } else if (action.EqualsNoCase("TreeNodeCount")) {
        Tree* tree = n == 3 ? dynamic_cast<Tree*>(FindControlWindow(a[0])) : nullptr;
        if (tree) {
            CStdString path = a[1];
            const wxTreeItemId item = tree->FindItem(path, false);
            CStdString count;
            count.Format("%u", item.IsOk() ? static_cast<unsigned>(tree->GetChildrenCount(item, false)) : 0u);
            m_app.GetVariables()[a[2]] = count;
        }
    } else if (action.EqualsNoCase("PrinterBusy")) {
        if (n != 2) {
            GetDebugLog() << "ScriptControl::RunScript:PrinterBusy: Invalid parameters." << std::endl;
            return 1;
        }
        m_app.GetVariables()[a[1]] = PrinterComponent::IsQueueEmpty(Resolved(*this, a[0])) ? "false" : "true";
    } else if (action.EqualsNoCase("RunUnInstallAction")) {
        RunUnInstallAction(a);
    } else if (action.EqualsNoCase("PopulateUninstallTree")) {
        if (n > 2) return 1;
        ReadSectionLines("Uninstall");
        if (m_treeKeys.empty()) {
            m_app.GetInputScript().SetValue("Uninstall", "Uninstaller", "1");
            return 1;
        }
        if (Tree* tree = n >= 1 ? dynamic_cast<Tree*>(FindControlWindow(a[0])) : nullptr)
            PopulateTree(*tree, n == 2 ? a[1] : CStdString());
    } else {
        return -1;
    }
    return 1;
}

int UninstallScript::StartUninstall(const std::vector<CStdString>& a) {
    const size_t n = a.size();
    if (n < 2 || n > 6) {
        GetDebugLog() << "ScriptControl::RunScript:StartUninstall: Invalid parameters." << std::endl;
        return 1;
    }
    const CStdString scriptControl = n >= 4 ? a[3] : CStdString();
    const CStdString secondGauge = n == 6 ? a[5] : CStdString();
    const bool wait = n == 5 && a[4].EqualsNoCase("wait");
    const CStdString status = n >= 3 ? a[2] : CStdString();
    if (!scriptControl.empty()) {
        const CStdString chosen = GetControlValue(FindControlId(scriptControl));
        SystemPath engine(SystemPathProgramDir, false);
        engine.SetName("engine.dll");
        bool failed = false;
        {
            InstallEngine library(engine);
            const PathObject path(chosen);
            if (chosen.empty() || !FileOp::FileExists(path)) {
                ShowScriptMessage(ResolveText("%Script.ScriptInvalid%"), ResolveText("%Script.ScriptInvalidTitle%"),
                                  kBoxOk | kBoxError);
                failed = true;
            } else if (!library.ValidateScript(path.GetFullPath())) {
                ShowScriptMessage(NlsFile::GetString("ScriptNoinstalloptions"),
                                  NlsFile::GetString("SelectExistingScript"), kBoxOk | kBoxError);
                failed = true;
            } else {
                m_app.GetInputScript().SetFileName(path.GetFullPath());
                m_app.GetInputScript().Read(path.GetFullPath());
            }
        }
        if (failed) {
            if (wxWindow* w = FindControlWindow(scriptControl)) w->SetFocus();
            return 0;
        }
    }
    m_app.RunEngine(a[0], a[1], status, secondGauge, wait, true);
    return 1;
}

void UninstallScript::WriteToScript(const std::vector<CStdString>& a) {
    if (a.empty()) {
        GetDebugLog() << "ScriptControl::RunScript:WriteToScript: Invalid parameters." << std::endl;
        return;
    }
    CStdString path;
    ResolveString(a[0], path);
    std::vector<CStdString> pieces;
    Tokenizer(path.c_str(), '.', 0).GetAllTokens(pieces);
    if (pieces.size() < 2) return;
    IniFile& script = m_app.GetInputScript();
    IniSection* current = nullptr;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        CStdString name;
        if (!ResolveString(pieces[i], name)) return;
        const size_t dot = name.rfind('.');
        if (dot != CStdString::npos) name = name.substr(dot + 1);
        if (current) current->AddValue(name, "1");
        IniSection* next = script.GetSection(name);
        if (!next) {
            if (name.empty()) return;
            next = new IniSection(name);
            script.AddSection(next);
        }
        current = next;
    }
    const CStdString raw = a.size() >= 2 ? a[1] : CStdString();
    CStdString value;
    if (!ResolveString(raw, value)) {
        GetDebugLog() << "ScriptControl::RunScript:WriteToScript: Unable to resolve script string : " << raw
                      << std::endl;
        return;
    }
    if (value.EqualsNoCase("true")) value = "1";
    else if (value.EqualsNoCase("false")) value = "0";
    CStdString key;
    if (ResolveString(pieces.back(), key)) current->AddValue(key, ResolveText(value));
}

void UninstallScript::RunUnInstallAction(const std::vector<CStdString>& a) {
    if (a.size() < 3) return;
    std::vector<CStdString> args;
    for (size_t i = 2; i < a.size(); ++i) args.push_back(Resolved(*this, a[i]));
    if (a[1].EqualsNoCase("RunLibFunction")) {
        std::vector<CStdString> pieces;
        Tokenizer(a.back().c_str(), '|', 0).GetAllTokens(pieces);
        CStdString joined;
        for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? "|" : "") + Resolved(*this, pieces[i]);
        args.back() = joined;
    }
    CustomFactory factory;
    std::unique_ptr<Action> performed(factory.makeAction(a[1], args));
    m_app.GetVariables()[a[0]] = performed && performed->Run() ? "true" : "false";
}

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

void UninstallScript::ReadSectionLines(const CStdString& name) {
    IniSection* section = m_app.GetInputScript().GetSection(name);
    if (!section) return;
    for (const CStdString& key : KeysOf(*section)) m_treeKeys.push_back(key);
}

void UninstallScript::PopulateTree(Tree& tree, const CStdString& linkText) {
    // Laid out and drawn once, when the last item is in, rather than after
    // each of thousands of items.
    wxWindowUpdateLocker frozen(&tree);
    IniFile& script = m_app.GetInputScript();
    // A part that the record lists below several components shows under
    // each, and is chosen or kept in all of them at once.
    tree.SetNamesakesLinked(true);
    for (const CStdString& key : m_treeKeys) {
        // Each key is one item by its name: a component's name may hold dots.
        const wxTreeItemId item =
            tree.AddChildItem(tree.GetRootItem(), key, ComponentText(key), linkText, true, false, false);
        if (item.IsOk()) {
            CStdStringList requiredBy;
            m_app.GetInstallRecord().GetRequiredBy(key, requiredBy);
            for (const CStdString& name : requiredBy) tree.AddItemDependency(item, name);
        }
        if (IniSection* section = script.GetSection(key)) AddPrinterItems(tree, item, *section, key, linkText);
    }
    ScanAction scan{std::vector<CStdString>()};
    if (scan.IsScannerPresent()) {
        tree.AddItem("scanner", ComponentText("scanner"), linkText, true, false, false);
        GetDebugLog() << "UninstallScript::PopulateTree: scanner found." << std::endl;
    } else {
        GetDebugLog() << "UninstallScript::PopulateTree: scanner NOT found." << std::endl;
    }
}

void UninstallScript::AddPrinterItems(Tree& tree, const wxTreeItemId& item, IniSection& section,
                                      const CStdString& key, const CStdString& linkText) {
    IniFile& script = m_app.GetInputScript();
    const bool printers = key.EqualsNoCase("Printers");
    const bool drivers = key.EqualsNoCase("Drivers");
    // Three levels and no deeper: a package whose page script shows deeper
    // parts adds them itself, each once. A part below the last level follows
    // the item shown above it (the engine takes a part whole or keeps it
    // with everything below).
    for (const CStdString& k : KeysOf(section)) {
        wxTreeItemId added;
        CStdString parts;
        if (!printers && !drivers) {
            added = tree.AddChildItem(item, k, ComponentText(k), linkText, true, false, false);
            // The section of this entry's parts: a component's own (never one
            // by a dotted path, which a component named with dots may share).
            parts = PartsSection(k);
        } else {
            parts = key + (printers ? ".Printer#" : ".Driver#");
            added = tree.AddItem(parts, k, linkText, true, false, false);
            if (TreeData* data = added.IsOk() ? tree.GetItemData(added) : nullptr) {
                data->saveName = k;
                if (!PrinterComponent::IsQueueEmpty(k)) {
                    tree.SetCheckState(added, Tree::StateUnavailable);
                    tree.EnableItem(added, false);
                }
            }
        }
        if (!added.IsOk()) continue;
        wxTreeItemId last = added;
        if (IniSection* nested = parts.empty() ? nullptr : script.GetSection(parts)) {
            for (const CStdString& child : KeysOf(*nested)) {
                const wxTreeItemId below =
                    tree.AddChildItem(added, child, ComponentText(child), linkText, true, false, false);
                if (below.IsOk()) last = below;
            }
        }
        ExpandHolder(tree, tree.GetItemParent(last));
    }
}

void UninstallScript::ExpandHolder(Tree& tree, const wxTreeItemId& holder) {
    if (!holder.IsOk() || tree.GetChildrenCount(holder, false) == 0) return;
    if ((holder == tree.GetRootItem() && tree.HasFlag(wxTR_HIDE_ROOT)) || tree.IsExpanded(holder)) return;
    tree.Expand(holder);
}
