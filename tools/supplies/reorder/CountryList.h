// The entries of the order dialog's country list (list 1017): one per
// telephone number of "SUPPHONE.INI", with the user's entry selected.
#pragma once

#include <vector>

#include "CStdString.h"
#include "win32.h"

struct CountryList {
    std::vector<CStdString> entries;  // "name:  number"
    int selection = -1;               // none
};

CountryList BuildCountryList(const char* supphonePath, LANGID language);
