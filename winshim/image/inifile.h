// A minimal INI reader and writer for the layer's own files (machine.ini).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace winshim::detail {

class SimpleIni {
public:
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;

    // Section and key names compare without regard to ASCII case.
    std::string Get(const std::string& section, const std::string& key, const std::string& def = "") const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    std::vector<std::string> Sections() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    Section* Find(const std::string& name);
    const Section* Find(const std::string& name) const;
    std::vector<Section> m_sections;
};

bool EqualsNoCaseAscii(const std::string& a, const std::string& b);

}  // namespace winshim::detail
