/*
 * Answers driver-list questions from the install record: HasDriverList reads the product's own
 * special values for one driver, and DriversOfOtherProducts scans every section for the lists of
 * other products still installed.
 */
#include "HasDriverList.h"

#include <cstdlib>

#include "UninstallLog.h"

namespace {

// Index 0 is the new list (mode 1) and index 1 the old one (mode 0).
const char* const kLists[] = {"DriverListNew", "DriverList"};

// atoi gives 0 for empty or non-numeric text, so a value like "2" lists the driver while "0" or ""
// does not.
bool Lists(const CStdString& value) { return std::atoi(value.c_str()) > 0; }

}  // namespace

bool HasDriverList(const CStdString& driverName, UninstallLog& record, int mode) {
    if ((mode == 1 || mode == -1) && Lists(record.GetSpecial(kLists[0], driverName))) return true;
    if ((mode == 0 || mode == -1) && Lists(record.GetSpecial(kLists[1], driverName))) return true;
    return false;
}

std::map<std::string, CStdString> DriversOfOtherProducts(UninstallLog& record) {
    std::map<std::string, CStdString> drivers;
    const CStdString own = record.GetProductKey();
    // A product that has gone keeps nothing: an earlier removal left its
    // lists behind when it took its last component.
    std::map<std::string, bool> installed;
    for (IniSection* section : record.GetSections()) {
        // A product's list is the section "<list>_Special,<product key>".
        const CStdString name = section->GetName();
        const int comma = name.Find(",");
        if (comma < 0) continue;
        const CStdString product = name.Mid(comma + 1);
        if (product.empty() || product.EqualsNoCase(own.c_str())) continue;
        bool isList = false;
        for (const char* list : kLists)
            if (name.Left(comma).EqualsNoCase((CStdString(list) + "_Special").c_str())) isList = true;
        if (!isList) continue;
        // Each product is asked once: emplace inserts false for a new lowered key, and only then
        // does the install test fill it, so "ABC" and "abc" share one answer.
        const auto known = installed.emplace(CStdString(product).MakeLower(), false);
        if (known.second) known.first->second = record.IsProductInstalled(product);
        if (!known.first->second) continue;
        CStdString driver, value;
        for (bool more = section->Reset(); more && section->GetCurrentValue(driver, value); section->Next())
            if (Lists(value)) drivers.emplace(CStdString(driver).MakeLower(), product);
    }
    return drivers;
}
