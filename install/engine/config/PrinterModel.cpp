/*
 * A PrinterModel keeps its attributes in a map plus the order in which keys were first set, which
 * ToIniSection writes out. PrinterModelList owns the models and indexes them by folded name for
 * lookup with an optional manufacturer.
 */
#include "PrinterModel.h"

#include "Tokenizer.h"

// A missing key and an empty value look the same to callers.
void PrinterModel::GetAttribute(CStdString& value, const CStdString& key) const {
    auto found = m_attributes.find(key);
    if (found == m_attributes.end())
        value.clear();
    else
        value = found->second;
}

// Overwriting keeps the key's original position.
void PrinterModel::SetAttribute(const CStdString& key, const CStdString& value) {
    auto found = m_attributes.find(key);
    if (found == m_attributes.end()) {
        m_keyOrder.push_back(key);
        m_attributes.emplace(key, value);
    } else {
        found->second = value;
    }
}

void PrinterModel::SetQualifiedAttribute(const CStdString& name, const CStdString& value, const CStdString& first,
                                         const CStdString& second) {
    // Example: ("DefaultDriver", "ps", "", "X64") sets "DefaultDriver.X64" to "PS"; the platform
    // part is used as given.
    CStdString key = name;
    if (!first.empty()) key += "." + CStdString(first).MakeUpper();
    if (!second.empty()) key += "." + second;
    SetAttribute(key, CStdString(value).MakeUpper());
}

void PrinterModel::AddStream(const CStdString& stream) {
    CStdString streams;
    GetAttribute(streams, "Streams");
    if (streams.empty()) {
        SetAttribute("Streams", stream);
        return;
    }
    // Whole entries only: "PCL" is a stream of its own beside "PCL6".
    std::vector<CStdString> entries;
    Tokenizer(streams.c_str(), ',', Tokenizer::TrimLeading).GetAllTokens(entries);
    for (const CStdString& entry : entries)
        if (entry.EqualsNoCase(stream.c_str())) return;
    SetAttribute("Streams", streams + "," + stream);
}

void PrinterModel::SetSingleDefaultDriver() {
    int count = 0;
    CStdString stream;
    // Every key holding "Name" after its first character counts, platform forms included. Thus
    // PSName plus PSName.X64 gives no default, while a lone PCL6Name gives "PCL".
    for (const CStdString& key : m_keyOrder) {
        const int at = key.Find("Name", 1);
        if (at < 1) continue;
        ++count;
        stream = key.Left(at);
    }
    if (count != 1 || stream.empty()) return;
    stream.MakeUpper();
    if (stream.Find("PCL") == 0) stream = "PCL";
    SetAttribute("DefaultDriver", stream);
}

IniSection* PrinterModel::ToIniSection() const {
    IniSection* section = new IniSection(m_name);
    // Each ordered key was added to the map by SetAttribute, so the find succeeds.
    for (const CStdString& key : m_keyOrder) section->AddValue(key, m_attributes.find(key)->second);
    return section;
}

PrinterModel* PrinterModel::Find(const PrinterModelList& models, const CStdString& name,
                                 const CStdString& manufacturer) {
    return models.Find(name, manufacturer);
}

PrinterModel* PrinterModelList::Add(const CStdString& name, const CStdString& manufacturer) {
    m_models.push_back(std::make_unique<PrinterModel>(name, manufacturer));
    PrinterModel* model = m_models.back().get();
    // One name may list several manufacturers' models; Find with an empty manufacturer returns the
    // first one added.
    m_byName[FoldedName(name)].push_back(model);
    return model;
}

PrinterModel* PrinterModelList::Find(const CStdString& name, const CStdString& manufacturer) const {
    auto found = m_byName.find(FoldedName(name));
    if (found == m_byName.end()) return nullptr;
    for (PrinterModel* model : found->second)
        if (manufacturer.empty() || model->GetManufacturer().EqualsNoCase(manufacturer.c_str())) return model;
    return nullptr;
}
