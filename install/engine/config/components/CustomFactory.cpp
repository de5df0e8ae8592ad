/*
 * Builds install components from a CIF file and makes the action object for each keyword of an
 * action line. doMake splits the requested name, brings the CIF's language and defines in line
 * with the engine script, then has createObject check the component's main section and build the
 * object. Five action lists are then filled through getActionList and readActionList, which follow
 * "GoToSection" lines recursively while a chain of open sections blocks loops. The removal flag
 * set by SetForRemoval changes only the requirement check: in removal mode, statements on the
 * install language count as met.
 */
#include "CustomFactory.h"

#include <cstdlib>
#include <functional>
#include <utility>

#include "BidiUnstAction.h"
#include "CabFileAction.h"
#include "CifExtReq.h"
#include "CifFile.h"
#include "CopyInfAction.h"
#include "DebugLog.h"
#include "EnvVariableAction.h"
#include "FileAction.h"
#include "FileOp.h"
#include "GenericComponent.h"
#include "IniFileAction.h"
#include "MonitorAction.h"
#include "MsiPackageInstallAction.h"
#include "MutexAction.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "PortAction.h"
#include "PostMessageAction.h"
#include "ProductIni.h"
#include "RebootAlertAction.h"
#include "RegisterFontsAction.h"
#include "RegistryAction.h"
#include "RunLibAction.h"
#include "RunProgramAction.h"
#include "ScanAction.h"
#include "ServiceAction.h"
#include "ShortcutAction.h"
#include "TextFileAction.h"
#include "Tokenizer.h"
#include "UninstallLog.h"
#include "UninstallerComponent.h"
#include "UnzipAction.h"
#include "WaitAction.h"
#include "WindowsMessageAction.h"

namespace {

using Maker = std::function<Action*(std::vector<CStdString>)>;

// Wraps a constructor of T that takes the token vector as a Maker; the vector is moved in, and the
// new Action goes to the caller.
template <typename T>
Maker Make() {
    return [](std::vector<CStdString> args) -> Action* { return new T(std::move(args)); };
}

// One row of the keyword table: the CIF word and the maker of its action.
struct Keyword {
    const char* word;
    Maker make;
};

// Built once, on the first call. makeAction takes the first case-insensitive match in this order,
// and KeywordNames reports this order. "Reboot" drops its arguments, and "RunProgramAsUser" builds
// the same type as "RunProgram" with a second argument of true.
const std::vector<Keyword>& Keywords() {
    static const std::vector<Keyword> table = {
        {"File", Make<FileAction>()},
        {"EnvVariable", Make<EnvVariableAction>()},
        {"IniFile", Make<IniFileAction>()},
        {"Monitor", Make<MonitorAction>()},
        {"MsiPackage", Make<MsiPackageInstallAction>()},
        {"Mutex", Make<MutexAction>()},
        {"Reboot", [](std::vector<CStdString>) -> Action* { return new RebootAlertAction(); }},
        {"RegisterFont", Make<RegisterFontsAction>()},
        {"RegistryEntry", Make<RegistryAction>()},
        {"RunProgram", Make<RunProgramAction>()},
        {"RunProgramAsUser",
         [](std::vector<CStdString> args) -> Action* { return new RunProgramAction(std::move(args), true); }},
        {"RunLibFunction", Make<RunLibAction>()},
        {"Scan", Make<ScanAction>()},
        {"Shortcut", Make<ShortcutAction>()},
        {"Service", Make<ServiceAction>()},
        {"TextFile", Make<TextFileAction>()},
        {"Unzip", Make<UnzipAction>()},
        {"CopyInf", Make<CopyInfAction>()},
        {"Port", Make<PortAction>()},
        {"PostMessage", Make<PostMessageAction>()},
        {"BidiUnst", Make<BidiUnstAction>()},
        {"Wait", Make<WaitAction>()},
        {"WindowsMessage", Make<WindowsMessageAction>()},
        {"CabFile", Make<CabFileAction>()},
    };
    return table;
}

// Splits at "," keeping blanks inside the entries, as the list keys are written.
std::vector<CStdString> SplitList(const CStdString& value) {
    std::vector<CStdString> out;
    if (value.empty()) return out;
    Tokenizer(value.c_str(), ',', Tokenizer::TrimLeading).GetAllTokens(out);
    return out;
}

// Drops GetValue's success flag, so callers judge only the returned text and treat an empty result
// as an absent key.
CStdString PlainValue(CifSection* section, const char* key) {
    CStdString value;
    section->GetValue(key, value);
    return value;
}

// The CIF version against the recorded one, part by part as numbers: true
// unless the recorded version is the newer.
bool VersionNotOlder(const CStdString& cifVersion, const CStdString& recorded) {
    // A component with no Version, or with none recorded, is never held back as older.
    if (cifVersion.empty() || recorded.empty()) return true;
    std::vector<CStdString> ours, theirs;
    Tokenizer(cifVersion.c_str(), '.').GetAllTokens(ours);
    Tokenizer(recorded.c_str(), '.').GetAllTokens(theirs);
    // Compares only the parts both versions have, each parsed with atoi, so a non-numeric part
    // counts as 0. Example: "2.10" against "2.9" gives 10 > 9, so true; a plain string comparison
    // would have said older.
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        const int a = std::atoi(ours[i].c_str());
        const int b = std::atoi(theirs[i].c_str());
        if (a != b) return a > b;
    }
    // Equal common parts: the longer or equally long CIF version wins, so "1.2.0" against "1.2" is
    // true but "1.2" against "1.2.1" is false.
    return ours.size() >= theirs.size();
}

}  // namespace

// A linear, case-insensitive search of the keyword table. An unknown keyword gives null, which
// readActionList logs as an invalid action name and which ends that list.
Action* CustomFactory::makeAction(CStdString keyword, std::vector<CStdString> args) {
    for (const Keyword& entry : Keywords())
        if (keyword.EqualsNoCase(entry.word)) return entry.make(std::move(args));
    return nullptr;
}

std::vector<CStdString> CustomFactory::KeywordNames() {
    std::vector<CStdString> names;
    for (const Keyword& entry : Keywords()) names.emplace_back(entry.word);
    return names;
}

InstallComponent* CustomFactory::doMake(const CStdString& name, CifFile* cif) {
    if (!cif || !cif->IsValid()) return nullptr;

    CStdString rest = name;
    CStdString instance;
    // Example: "Suite.Printer#2" gives rest "Suite.Printer" and instance "2", then component
    // "Printer" after the last dot. Without "#", the instance falls back to the component name.
    const int hash = name.ReverseFind("#");
    if (hash >= 0) {
        rest = name.Left(hash);
        instance = name.Mid(hash + 1);
    }
    const int dot = rest.ReverseFind(".");
    const CStdString component = dot < 0 ? rest : rest.Mid(dot + 1);
    if (instance.empty()) instance = component;

    // Without an input script the component has no language of its own and
    // the defines see no script.
    const CStdString language = EngineScript ? EngineScript->GetValue(component, "Language") : CStdString();
    // A change of language drops the defines, so the block below rereads the file for the new
    // language.
    if (!cif->GetLanguage().EqualsNoCase(language.c_str())) cif->ReleaseDefines();
    cif->SetLanguage(language);
    if (!cif->AreDefinesReady()) {
        // Reading adds to what the object holds: start from nothing, or every
        // change of language would repeat each entry once more.
        cif->Clear();
        cif->Read(cif->GetFileName());
        // If the defines cannot be set up, no component is made.
        if (!cif->InitDefines(EngineScript)) {
            GetDebugLog() << "CustomFactory.Make: could not initialize cif: " << cif->GetFileName() << std::endl;
            return nullptr;
        }
    }
    // Set before createObject, which reads the sections and the install directory for this name.
    cif->SetComponentName(name);

    GenericComponent* object = createObject(name, component, cif, instance);
    if (!object) {
        GetDebugLog() << "CustomFactory::doMake: Could not create object for component " << name << std::endl;
        return nullptr;
    }
    // All five lists are read even after one failed, so each fault is logged.
    bool ok = getActionList(object->actions, component, "_Actions", cif, true);
    ok = getActionList(object->cleanupActions, component, "_Cleanup", cif, true) && ok;
    ok = getActionList(object->preInstallActions, component, "_PreInstall", cif, true) && ok;
    ok = getActionList(object->postInstallActions, component, "_PostInstall", cif, true) && ok;
    ok = getActionList(object->uninstallActions, component, "_Uninstall", cif, true,
                       &object->namedByUninstallLines) &&
         ok;
    // Any list failing discards the whole component, along with the actions already added to its
    // sets.
    if (!ok) {
        GetDebugLog() << "CustomFactory::doMake: Fatal error making action lists for component " << name << std::endl;
        delete object;
        return nullptr;
    }
    return object;
}

GenericComponent* CustomFactory::createObject(const CStdString& fullName, CStdString component, CifFile* cif,
                                              const CStdString& instanceName) {
    // The main section is looked up by the bare component name, not by the full or instance name.
    CifSection* main = cif->getSection(component);
    if (!main) {
        GetDebugLog() << "CustomFactory::createObject: Could not find main section for component " << component
                      << ", CIF=" << cif->GetFileName() << std::endl;
        return nullptr;
    }
    // Evaluated before the action lists are read: the statements that hold
    // lend their labels to the component's action lines.
    if (CifExtReq* requirements = cif->GetExtReq(component, "_ExtReq")) {
        if (!requirements->isValid()) {
            GetDebugLog() << "CustomFactory::createObject: External requirements are invalid for component "
                          << component << std::endl;
            return nullptr;
        }
        // Zero means satisfied. Outside removal mode, any other result rules the component out. In
        // removal mode, the component goes on only if the requirements hold once the language
        // statements are taken as met.
        if (requirements->IsExtReqSatisfied() != 0) {
            if (!removal || !RequirementsHoldBesideLanguage(cif, component)) {
                GetDebugLog() << "CustomFactory::createObject: External requirements not satisfied for component "
                              << component << std::endl;
                return nullptr;
            }
            GetDebugLog() << "CustomFactory::createObject: the install language " << GetCurrentLanguage()
                          << " does not meet the requirements of component " << component
                          << "; its removal does not depend on it." << std::endl;
        }
    }

    const CStdString sourceLocation = PlainValue(main, "SourceLocation");
    // An empty SourceLocation skips the check; otherwise the directory must exist.
    if (!sourceLocation.empty()) {
        PathObject folder;
        folder.SetDir(sourceLocation);
        if (!FileOp::DirectoryExists(folder, false)) {
            GetDebugLog() << "CustomFactory::createObject: Component " << component
                          << " source location does not exist: " << sourceLocation << std::endl;
            return nullptr;
        }
    }

    const CStdString version = PlainValue(main, "Version");
    const CStdString oemCommonText = PlainValue(main, "OEMCommon");
    // OEMCommon is true for "TRUE" or "1", in any case.
    const bool oemCommon = oemCommonText.EqualsNoCase("TRUE") || oemCommonText.EqualsNoCase("1");
    CStdString logText;
    // Logging is on by default and is turned off only by a Log key present with the value "FALSE".
    const bool logIt = !(main->GetValue("Log", logText) && logText.EqualsNoCase("FALSE"));
    CStdString placeholderText;
    // Unlike OEMCommon, only "TRUE" sets PlaceHolder; "1" leaves it false.
    const bool placeholder = main->GetValue("PlaceHolder", placeholderText) && placeholderText.EqualsNoCase("TRUE");
    CStdString requiresText;
    main->GetLabelledValue("Requires", requiresText);
    std::vector<CStdString> platform = SplitList(PlainValue(main, "Platform"));

    // With no Platform list the component fits anywhere. Otherwise one entry must equal an OS tag,
    // compared with == rather than with the case-insensitive comparisons used elsewhere.
    if (!platform.empty()) {
        std::vector<CStdString> tags;
        OSInfo().getOSTags(tags);
        bool fits = false;
        for (const CStdString& entry : platform)
            for (const CStdString& tag : tags)
                if (entry == tag) fits = true;
        if (!fits) {
            GetDebugLog() << "CustomFactory::createObject: Component " << component
                          << " cannot run on this platform." << std::endl;
            return nullptr;
        }
    }

    const CStdString installDir = cif->GetInstallDir(fullName);
    GenericComponent* object = nullptr;
    // The "Uninstaller" component, matched in any case, gets the derived type, built from the same
    // facts.
    if (component.EqualsNoCase("Uninstaller"))
        object = new UninstallerComponent(instanceName, version, sourceLocation, installDir, oemCommon,
                                          SplitList(requiresText), platform, SplitList(PlainValue(main, "SubComponents")),
                                          SplitList(PlainValue(main, "GroupComponents")),
                                          SplitList(PlainValue(main, "Templates")));
    else
        object = new GenericComponent(instanceName, version, sourceLocation, installDir, oemCommon,
                                      SplitList(requiresText), platform, SplitList(PlainValue(main, "SubComponents")),
                                      SplitList(PlainValue(main, "GroupComponents")),
                                      SplitList(PlainValue(main, "Templates")));
    // A full name is kept only when a "#instance" differs from the component name; GetDisplayName
    // then shows the instance name instead of the user text.
    if (!instanceName.EqualsNoCase(component.c_str())) object->SetFullName(fullName);
    object->logIt = logIt;
    object->placeholder = placeholder;

    CStdString productKey;
    ProductIni::GetProductKey(productKey);
    // A look only: folding the journal of the install that runs would write
    // the record whole for every component it makes.
    UninstallLog record(2);
    record.Peek();
    record.SetProductKey(productKey);
    // The recorded version is looked up under the instance name, so each instance is versioned on
    // its own.
    object->versionOk = VersionNotOlder(version, record.GetSpecial(instanceName, "Version"));
    return object;
}

bool CustomFactory::RequirementsHoldBesideLanguage(CifFile* cif, const CStdString& component) {
    CifSection* section = cif->getSection(component + "_ExtReq");
    if (!section) return false;
    // The raw text tells which statements ask for the language; the
    // resolved one is what is evaluated.
    std::vector<CStdString> statements;
    bool asksLanguage = false;
    CStdString key, raw, resolved;
    // Walks every statement in order, reading each twice: raw through the IniSection base and
    // resolved through the CifSection override.
    for (bool more = section->Reset(); more && section->IniSection::GetCurrentValue(key, raw); section->Next()) {
        section->GetCurrentValue(key, resolved);
        CStdString lowered = raw;
        lowered.MakeLower();
        // Lowered so that "$Language$" in any case counts.
        const bool language = lowered.Find("$language$") >= 0;
        // Statements without the language, and those of type 3, go through unchanged.
        if (!language || CifExtReq::getStatementType(resolved) == 3) {
            statements.push_back(resolved);
            continue;
        }
        // A comparison that holds, with the statement's own message and
        // label, so that the list keeps its sequence.
        std::vector<CStdString> fields;
        Tokenizer(resolved.c_str(), ',', Tokenizer::TrimLeading | Tokenizer::BackslashEscape).GetAllTokens(fields);
        // The first three fields are replaced with a comparison that always holds. Example: fields
        // ["fr","EQ","en","msg","L1"] become "1, EQ, 1, msg, L1".
        CStdString holding = "1, EQ, 1";
        for (size_t i = 3; i < fields.size(); ++i) {
            CStdString field = fields[i];
            // The tokenizer removed the backslash escapes, so commas inside a field are escaped
            // again to stay one field when CifExtReq parses the rebuilt line.
            field.Replace(",", "\\,");
            holding += ", " + field;
        }
        statements.push_back(holding);
        asksLanguage = true;
    }
    // If no statement named the language, the original failure stands.
    if (!asksLanguage) return false;
    CifExtReq withoutLanguage(statements);
    return withoutLanguage.isValid() && withoutLanguage.IsExtReqSatisfied() == 0;
}

bool CustomFactory::getActionList(ActionSet& set, const CStdString& component, const CStdString& section,
                                  CifFile* cif, bool suffixMode, std::vector<std::pair<int, CStdString>>* named) {
    // Each list starts with an empty chain of open sections.
    std::vector<CStdString> chain;
    return readActionList(set, component, section, cif, suffixMode, chain, named);
}

bool CustomFactory::NamedByDeleteLine(const std::vector<CStdString>& tokens, int& itemType, CStdString& name) {
    // Needs at least three tokens, "Delete" second and a non-empty name third. Example:
    // ["Service","Delete","MySvc"] gives ItemService and "MySvc"; a "Port" line gives ItemPort,
    // and any other first token gives false.
    if (tokens.size() < 3 || !tokens[1].EqualsNoCase("Delete") || tokens[2].empty()) return false;
    if (tokens[0].EqualsNoCase("Service"))
        itemType = UninstallLog::ItemService;
    else if (tokens[0].EqualsNoCase("Port"))
        itemType = UninstallLog::ItemPort;
    else
        return false;
    name = tokens[2];
    return true;
}

bool CustomFactory::readActionList(ActionSet& set, const CStdString& component, const CStdString& section,
                                   CifFile* cif, bool suffixMode, std::vector<CStdString>& chain,
                                   std::vector<std::pair<int, CStdString>>* named) {
    CStdStringList lines(0), heldBack(0);
    CStdString taken;
    // taken receives the section actually read. heldBack, asked for only when named is given,
    // receives the lines a condition keeps from running here.
    if (!cif->GetActions(component, section, lines, suffixMode, &taken, named ? &heldBack : nullptr)) return false;
    // Only the section actually read is on the chain: a "_64" list may go on
    // to the plain list of the same component.
    chain.push_back(taken);

    const auto tokensOf = [](const CStdString& line) {
        std::vector<CStdString> tokens;
        // Quoted keeps a quoted comma inside one token, and TrimLeading drops leading blanks from
        // each token.
        Tokenizer(line.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading).GetAllTokens(tokens);
        return tokens;
    };
    if (named) {
        // A Delete line speaks for its item also where a condition keeps it
        // from running here: the item is left to that condition.
        for (const CStdStringList* list : {&lines, &heldBack})
            for (const CStdString& line : *list) {
                int itemType = 0;
                CStdString name;
                if (NamedByDeleteLine(tokensOf(line), itemType, name)) named->emplace_back(itemType, name);
            }
    }

    bool ok = true;
    for (const CStdString& line : lines) {
        const std::vector<CStdString> tokens = tokensOf(line);
        // The first token is the keyword and the rest are its arguments. A line with no tokens has
        // an empty keyword, which matches no entry and ends the list as invalid.
        const CStdString keyword = tokens.empty() ? CStdString() : tokens.front();
        std::vector<CStdString> args(tokens.empty() ? tokens.begin() : tokens.begin() + 1, tokens.end());
        const CStdString first = args.empty() ? CStdString() : args[0];
        const CStdString second = args.size() < 2 ? CStdString() : args[1];

        // The target name is read literally (suffix mode off), and named is passed on, so Delete
        // lines there also count. The recursive result is ignored: a failing target does not fail
        // this list, but the actions it added stay in the set.
        if (keyword.EqualsNoCase("GoToSection")) {
            bool onChain = false;
            for (const CStdString& visited : chain)
                if (visited.EqualsNoCase(first.c_str())) onChain = true;
            // A loop is logged and skipped, not treated as an error.
            if (onChain) {
                GetDebugLog() << "CustomFactory::getActionList: GoToSection " << first
                              << " leads back into a section being read, not followed; Component=" << component
                              << ", Section=" << section << ", CIF=" << cif->GetFileName() << std::endl;
                continue;
            }
            readActionList(set, component, first, cif, false, chain, named);
            continue;
        }
        Action* action = nullptr;
        // "Service, Create, X" builds its arguments from section X, not from the line. If that
        // fails, both this message and the invalid-action message below are logged.
        if (keyword.EqualsNoCase("Service") && first.EqualsNoCase("Create")) {
            action = makeServiceAction(component, second, cif);
            if (!action)
                GetDebugLog() << "CustomFactory::getActionList: Create service failed for " << second
                              << ", Component=" << component << ", Section=" << section
                              << ", CIF=" << cif->GetFileName() << std::endl;
        } else {
            action = makeAction(keyword, args);
        }
        // The first bad line stops the list and returns false; the actions added before it stay in
        // the set.
        if (!action) {
            GetDebugLog() << "CustomFactory::getActionList: Invalid action name "
                          << keyword
                          << ", Component=" << component << ", Section=" << section << ", CIF=" << cif->GetFileName()
                          << std::endl;
            ok = false;
            break;
        }
        set.Add(action);
    }
    // Matches the push above, so the chain holds only the open path. Example: A going to B twice
    // reads B twice, but A to B back to A is refused.
    chain.pop_back();
    return ok;
}

ServiceAction* CustomFactory::makeServiceAction(const CStdString&, const CStdString& sectionName, CifFile* cif) {
    if (sectionName.empty()) return nullptr;
    CifSection* section = cif->getSection(sectionName);
    if (!section) {
        GetDebugLog() << "CustomFactory::makeServiceAction: Service section does not exist, Section=" << sectionName
                      << std::endl;
        return nullptr;
    }
    // Positional arguments: "Create" and then the seven key values in this order, with an empty
    // string for any missing key.
    std::vector<CStdString> args = {"Create"};
    for (const char* key :
         {"DisplayName", "DesiredAccess", "ServiceType", "StartType", "BinaryPath", "Description", "Dependencies"})
        args.push_back(PlainValue(section, key));
    return new ServiceAction(std::move(args));
}
