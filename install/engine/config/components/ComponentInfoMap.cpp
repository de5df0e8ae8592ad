/*
 * Builds the component table from install.map when constructed. Each dotted key registers every
 * part under its last segment, links each part to the next as a sub-component and gives the CIF
 * file name to the last part. AddProductAndDrivers adds the two special entries and evaluates from
 * the roots down, skipping the members of any unavailable component. CheckProductRequirements
 * wraps this for start-up and copies the requirement values into variables. The map owns the raw
 * pointers and frees each distinct one when it is destroyed.
 */
#include "ComponentInfoMap.h"

#include <memory>
#include <set>

#include "DebugLog.h"
#include "FileOp.h"
#include "IniFile.h"
#include "Tokenizer.h"

ComponentInfoMap::ComponentInfoMap() { CreatingMap(); }

ComponentInfoMap::~ComponentInfoMap() {
    // Two paths ending in the same part share one object.
    std::set<ComponentInfo*> distinct;
    // Null entries left by operator[] go into the set too; deleting null does nothing.
    for (auto& entry : entries) distinct.insert(entry.second);
    for (ComponentInfo* info : distinct) delete info;
}

ComponentInfo*& ComponentInfoMap::operator[](const CStdString& name) {
    // emplace keeps an existing entry. The returned reference stays valid when later entries are
    // inserted, since std::map does not move its nodes.
    return entries.emplace(name, nullptr).first->second;
}

void ComponentInfoMap::Set(const CStdString& name, ComponentInfo* info) {
    ComponentInfo*& slot = (*this)[name];
    ComponentInfo* old = slot;
    slot = info;
    // An empty slot, or the same object stored again, leaves nothing to free. The scan below keeps
    // an object that another name still holds.
    if (!old || old == info) return;
    for (auto& entry : entries)
        if (entry.second == old) return;  // still held under another name
    delete old;
}

ComponentInfo* ComponentInfoMap::Find(const CStdString& name) const {
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : found->second;
}

bool ComponentInfoMap::CreatingMap() {
    const PathObject path = ComponentInfo::ConfigFile("install.map");
    if (!FileOp::FileExists(path)) {
        GetDebugLog() << "ComponentInfoMap::CreatingMap: Map file does not exist: File = " << path.GetFullPath()
                      << std::endl;
        return false;
    }
    IniFile file(false);
    file.Read(path.GetFullPath());
    IniSection* section = file.GetSection("Components");
    if (!section || section->IsEmpty()) {
        GetDebugLog() << "ComponentInfoMap::CreatingMap: Missing 'Components' section in map file : File = "
                      << path.GetFullPath() << std::endl;
        return false;
    }
    CStdString key, value;
    // Keys are folded to upper case. A key with an empty value is skipped before it registers
    // anything. Example "A.B.C=c.cif": entries A ("A"), B ("A.B") and C ("A.B.C"); A gets
    // sub-component B, B gets C, and C gets cif file "c.cif". A later "X.C" finds the existing C,
    // keeps its full name and replaces its CIF file.
    for (bool more = section->Reset(); more && section->GetCurrentValue(key, value); section->Next()) {
        key.MakeUpper();
        if (value.empty()) continue;
        AddComponent(key);
        std::vector<CStdString> parts;
        Tokenizer(key.c_str(), '.', Tokenizer::TrimLeading).GetAllTokens(parts);
        if (parts.empty()) continue;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            ComponentInfo* parent = Find(parts[i]);
            if (parent) parent->AddSubComponent(parts[i + 1]);
        }
        if (ComponentInfo* last = Find(parts.back())) last->SetCifFile(value);
    }
    return true;
}

void ComponentInfoMap::AddComponent(const CStdString& name) {
    CStdString key = name;
    const int dot = name.ReverseFind(".");
    if (dot >= 0) {
        // Parents are registered first; each keeps its dotted prefix as its full name.
        AddComponent(name.Left(dot));
        key = name.Mid(dot + 1);
    }
    ComponentInfo*& slot = (*this)[key];
    if (slot) return;
    slot = new ComponentInfo;
    slot->SetName(name);
}

void ComponentInfoMap::AddProductAndDrivers() {
    ProductStatus* product = new ProductStatus;
    product->SetName("PRODUCT");
    // Set frees any object install.map had already put under this name.
    Set("PRODUCT", product);
    ComponentInfo* drivers = new ComponentInfo;
    drivers->SetName("DRIVERS");
    Set("DRIVERS", drivers);

    // Parents first, whatever their names: a component under one that
    // cannot be installed stays unevaluated.
    std::set<CStdString> children;
    // Roots are the entries that no entry lists as a sub-component.
    for (auto& entry : entries)
        if (entry.second)
            for (const CStdString& sub : entry.second->subComponents) children.insert(sub);
    std::map<CStdString, bool> done;
    for (auto& entry : entries)
        if (!children.count(entry.first)) Evaluate(entry.first, done);
}

void ComponentInfoMap::Evaluate(const CStdString& name, std::map<CStdString, bool>& done) {
    // The entry is marked before any recursion, so a name reached twice, or through a cycle, is
    // evaluated once.
    if (done[name]) return;
    done[name] = true;
    ComponentInfo* info = Find(name);
    if (!info) return;
    // A group that install.map names only as a prefix has nothing of its own
    // to check: it never blocks its members and is available through them.
    const bool group = info->cifFile.empty() && !info->subComponents.empty() &&
                       !info->fullName.EqualsNoCase("DRIVERS") && !info->fullName.EqualsNoCase("PRODUCT");
    if (!group) {
        info->SetComponentInfo();
        if (!info->available) return;
    }
    for (const CStdString& sub : info->subComponents) {
        Evaluate(sub, done);
        ComponentInfo* child = Find(sub);
        if (group && child && child->available) info->available = true;
    }
}

bool CheckProductRequirements(ComponentInfoMap* components, VariablesMap* variables) {
    // Owns a map made here and frees it on return, so the product pointer must not outlive this
    // call.
    std::unique_ptr<ComponentInfoMap> temporary;
    if (!components) {
        temporary = std::make_unique<ComponentInfoMap>();
        components = temporary.get();
    }
    components->AddProductAndDrivers();
    bool adminRights = true;
    // All other non-null entries must need rights for the product to need them: one component with
    // adminRightsRequired false makes the product's false.
    for (const auto& entry : components->GetEntries())
        if (!entry.first.EqualsNoCase("PRODUCT") && entry.second)
            adminRights = adminRights && entry.second->adminRightsRequired;
    ProductStatus* product = dynamic_cast<ProductStatus*>(components->Find("PRODUCT"));
    if (!product) return true;
    product->adminRightsRequired = adminRights;
    // The return value is always true; the outcome is left in product->status.
    product->CheckStatus();
    if (!variables) return true;
    static const struct {
        const char* variable;
        int part;  // 0 minimum, 1 acceptable, 2 recommended
        const char* requirement;
    } kVariables[] = {
        {"SYSREQ_CPU", 2, "ProcessorSpeed"},      {"SYSREQ_MEMORY", 2, "Memory"},
        {"SYSREQ_SPACE", 2, "DiskSpace"},         {"SYSREQ_CPUMIN", 0, "ProcessorSpeed"},
        {"SYSREQ_MEMORYMIN", 0, "Memory"},        {"SYSREQ_SPACEMIN", 0, "DiskSpace"},
        {"SYSREQ_CPUACCEPT", 1, "ProcessorSpeed"}, {"SYSREQ_MEMORYACCEPT", 1, "Memory"},
        {"SYSREQ_SPACEACCEPT", 1, "DiskSpace"},
    };
    // Each variable gets decimal text, or empty when the requirement or the part is missing. For
    // example, SYSREQ_MEMORY holds the recommended Memory value.
    for (const auto& v : kVariables) {
        (*variables)[v.variable] = v.part == 0   ? product->GetMinimum(v.requirement)
                                   : v.part == 1 ? product->GetAcceptable(v.requirement)
                                                 : product->GetRecommended(v.requirement);
    }
    return true;
}
