/*
 * Three list sources that build their own items. ComputerBoxData accepts remote computers one at a
 * time. It compares each entry by its resolved dotted address against the local machine and the
 * computers already listed. ManufacturerBoxData reloads the DriversIni manufacturer list whenever
 * items are set. PrinterBoxData remembers its manufacturers and a model filter. On Fill, it
 * rebuilds one entry per model and driver stream from DriversIni. Every method that changes a
 * source first asks RefusedWhileFilling and returns when it refuses.
 */
#include "ListSources.h"

#include <algorithm>
#include <cctype>

#include "DriversIni.h"
#include "MessageDialog.h"
#include "NetComputer.h"
#include "NlsFile.h"

namespace {

// Returns the text before the first c, or the whole text when c is absent. For example,
// UpTo("srv.lan", '.') gives "srv".
CStdString UpTo(const CStdString& text, char c) {
    const size_t at = text.find(c);
    return at == CStdString::npos ? text : CStdString(text.substr(0, at));
}

// The dotted address of a computer entry ("name|more" or "1.2.3.4|more"):
// a name is resolved; empty when it cannot be.
CStdString AddressOf(const CStdString& entry) {
    const CStdString host = UpTo(entry, '.');
    const bool named = host.empty() || std::any_of(host.begin(), host.end(), [](char c) {
                           return std::isalpha(static_cast<unsigned char>(c)) != 0;
                       });
    if (!named) return UpTo(entry, '|');
    CStdString address;
    // If resolving fails, the address is empty.
    if (!NetComputer::RomoteHost(UpTo(entry, '|'), address)) address.clear();
    return address;
}

}  // namespace

void ComputerBoxData::AddItem(const CStdString& entry) {
    if (RefusedWhileFilling("AddItem")) return;
    const CStdString local = NetComputer::GetLocalMachineIP();
    const CStdString address = AddressOf(entry);
    // Addresses are compared without regard to case. The local computer is refused with an error
    // box.
    if (address.EqualsNoCase(local.c_str())) {
        MessageDialog box(nullptr, ResolveText("%AddRemoteError%").ToWxString(),
                          ResolveText("%AddRemoteErrorTitle%").ToWxString(), wxOK | wxICON_ERROR, wxDefaultPosition);
        box.ShowModal();
        return;
    }
    // Every listed entry is resolved again on each add. A duplicate is dropped without a message.
    for (const wxString& listed : GetItems())
        if (AddressOf(CStdString::FromWxString(listed)).EqualsNoCase(address.c_str())) return;
    AppendItem(entry.ToWxString());
}

// The list is loaded as soon as the source is built.
ManufacturerBoxData::ManufacturerBoxData() { LoadManufacturers(); }

void ManufacturerBoxData::SetItems(const wxArrayString&) {
    if (RefusedWhileFilling("SetItems")) return;
    LoadManufacturers();
}

void ManufacturerBoxData::LoadManufacturers() {
    // Items are cleared first, so a reload replaces the list.
    ClearItems();
    std::vector<CStdString> names;
    DriversIni::GetManufacturers(names);
    for (const CStdString& name : names) AppendItem(name.ToWxString());
}

void PrinterBoxData::AddItem(const CStdString& manufacturer) {
    if (RefusedWhileFilling("AddItem")) return;
    // The list is replaced, not added to, so only the last manufacturer given is kept for the next
    // Fill.
    m_manufacturers.Clear();
    m_manufacturers.Add(manufacturer.ToWxString());
}

void PrinterBoxData::Fill() {
    // A copy is needed because FillForManufacturers clears m_manufacturers before it loops over
    // its argument. Passing the member itself would loop over an emptied array.
    const wxArrayString manufacturers = m_manufacturers;
    FillForManufacturers(manufacturers);
}

void PrinterBoxData::SetParameters(const std::vector<CStdString>& parameters) {
    if (RefusedWhileFilling("SetParameters")) return;
    m_included.clear();
    m_excluded.clear();
    for (const CStdString& p : parameters) {
        if (p.empty()) continue;
        // For example, "~HP" adds "HP" to the exclusions, a lone "~" is ignored, and "LaserJet"
        // adds an included name.
        if (p[0] == '~') {
            if (p.size() > 1) m_excluded.push_back(p.Mid(1));
        } else {
            m_included.push_back(p);
        }
    }
}

void PrinterBoxData::FillForManufacturers(const wxArrayString& manufacturers) {
    ClearItems();
    m_manufacturers.Clear();
    std::vector<CStdString> entries;
    // With no manufacturers, DriversIni is asked with an empty manufacturer name.
    if (manufacturers.empty()) {
        AddManufacturerModels(entries, CStdString());
    } else {
        for (const wxString& m : manufacturers) {
            // The manufacturers are recorded again, so a later Fill lists the same ones.
            m_manufacturers.Add(m);
            AddManufacturerModels(entries, CStdString::FromWxString(m));
        }
    }
    for (const CStdString& e : entries) AppendItem(e.ToWxString());
}

void PrinterBoxData::AddManufacturerModels(std::vector<CStdString>& out, const CStdString& manufacturer) {
    std::vector<CStdString> models;
    DriversIni::GetModels(models, manufacturer);
    // The display key is the stream name followed by "Display". For example, stream "PCL" with
    // index 1 reads "PCLDisplay" and names the entry "Printer1".
    const auto entry = [&out](const CStdString& model, const CStdString& stream, int index) {
        CStdString display, driver, key, printer;
        key.Format("%sDisplay", stream.c_str());
        DriversIni::GetModelValueForThisOS(display, model, key);
        DriversIni::GetDriverName(model, stream, driver);
        printer.Format("%s%d", "Printer", index);
        out.push_back(model + "|" + display + "|" + stream + "|" + driver + "|" + printer);
    };
    for (const CStdString& model : models) {
        // Inclusion matches the whole model name without regard to case. Exclusion matches any
        // substring with case, and it applies to included models too.
        if (!m_included.empty() &&
            std::none_of(m_included.begin(), m_included.end(),
                         [&model](const CStdString& m) { return m.EqualsNoCase(model.c_str()); }))
            continue;
        if (std::any_of(m_excluded.begin(), m_excluded.end(),
                        [&model](const CStdString& f) { return model.find(f) != CStdString::npos; }))
            continue;
        CStdString inf;
        // Only the model's default stream is used, as Printer0, and only if it has an inf.
        if (m_singleDriver) {
            CStdString stream;
            DriversIni::GetDefaultDriver(stream, model);
            if (DriversIni::GetStreamInf(model, stream, inf)) entry(model, stream, 0);
            continue;
        }
        std::vector<CStdString> streams;
        DriversIni::GetSupportedStreams(model, streams);
        CStdString defaultStream;
        DriversIni::GetDefaultDriver(defaultStream, model);
        // The default stream is moved to the front so it gets Printer0. For example, {PS, PCL}
        // with default PCL becomes {PCL, PS}, giving PCL Printer0 and PS Printer1.
        const auto at = std::find(streams.begin(), streams.end(), defaultStream);
        if (at != streams.end()) {
            streams.erase(at);
            streams.insert(streams.begin(), defaultStream);
        }
        int n = 0;
        // n counts only streams that have an inf, so the printer numbers have no gaps.
        for (const CStdString& s : streams)
            if (DriversIni::GetStreamInf(model, s, inf)) entry(model, s, n++);
    }
}
