#include "CountryList.h"

#include "PhoneBook.h"

namespace {

// The text before the first "," (all of it without one); with a comma the
// taken part and the comma leave the list, without one the list stays, so
// that its last item repeats.
CStdString TakeFirst(CStdString& list, bool& more) {
    const int comma = list.Find(",");
    more = comma >= 0;
    if (!more) return list;
    const CStdString first = list.Left(comma);
    list = list.Mid(comma + 1);
    return first;
}

}  // namespace

CountryList BuildCountryList(const char* supphonePath, LANGID language) {
    CountryList list;
    const CStdString languageKey = LanguageKey(language);
    int fallback = -1;
    for (const CStdString& key : GetPhoneKeys(supphonePath)) {
        if (key == "default") continue;
        CStdString numbers = GetPhoneNumbers(supphonePath, key.c_str());
        CStdString names = GetCountryNames(supphonePath, key.c_str());
        bool more = true;
        while (more) {
            const CStdString number = TakeFirst(numbers, more);
            bool moreNames = false;
            const CStdString name = TakeFirst(names, moreNames);
            list.entries.push_back(name + ":  " + number);
            const int index = static_cast<int>(list.entries.size()) - 1;
            if (key.EqualsNoCase(languageKey.c_str())) list.selection = index;
            if (key == "0x0409") fallback = index;
        }
    }
    if (list.selection < 0) list.selection = fallback;
    return list;
}
