/*
 * Lists the Windows versions a machine can be built for and builds the profile of one: the name
 * matches without regard to ASCII case, is stored in the list's spelling, and the profile starts
 * with one fixed drive C.
 */
#include "machine_profiles.h"

#include "inifile.h"

namespace winshim {

const std::vector<std::string>& KnownOperatingSystems() {
    static const std::vector<std::string> names = {"95",   "98",   "98SE", "ME",    "NT4",    "2000",
                                                   "XP",   "2003", "XP64", "VISTA", "VISTA64"};
    return names;
}

const char* DefaultOperatingSystem() { return "XP"; }

namespace detail {

bool BuildMachineProfile(const std::string& os, MachineProfile& out, std::string& error) {
    for (const std::string& name : KnownOperatingSystems()) {
        if (!EqualsNoCaseAscii(name, os)) continue;
        MachineProfile p;
        p.facts.os = name;
        p.facts.drives.push_back(DriveFacts{'C', "fixed", 40960, 20480, "SYSTEM"});
        out = p;
        return true;
    }
    error = "unknown Windows version: " + os;
    return false;
}

}  // namespace detail
}  // namespace winshim
