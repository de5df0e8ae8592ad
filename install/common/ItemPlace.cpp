#include "ItemPlace.h"

#include <memory>
#include <vector>

#include "FolderGuard.h"
#include "OSInfo.h"
#include "Registry.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

// The string form of the running user's SID; empty when the token says none.
CStdString UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return CStdString();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    CStdString sid;
    char* text = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// The levels of a key path without empty ones, joined by "\".
CStdString JoinLevels(const CStdString& path) {
    std::vector<CStdString> levels;
    Tokenizer(path.c_str(), '\\').GetAllTokens(levels);
    CStdString joined;
    for (const CStdString& level : levels) {
        if (level.empty()) continue;
        if (!joined.empty()) joined += "\\";
        joined += level;
    }
    return joined;
}

bool StartsWith(const CStdString& text, const CStdString& head) {
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

}  // namespace

ItemPlace::ItemPlace() {
    const CStdString sid = UserSid();
    if (!sid.empty()) userKey = Fold("HKEY_USERS\\" + sid);
    const OSInfo os;
    wow64 = os.is64Bit();
    vista = os.isVista();
}

CStdString ItemPlace::Fold(CStdString text) {
    if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

namespace {

thread_local ItemPlace::PathMemo* g_pathMemo = nullptr;

}  // namespace

ItemPlace::PathMemo::PathMemo() : outer(g_pathMemo) { g_pathMemo = this; }

ItemPlace::PathMemo::~PathMemo() { g_pathMemo = outer; }

CStdString ItemPlace::OfPath(const CStdString& path) {
    if (g_pathMemo) {
        const auto known = g_pathMemo->places.find(path);
        if (known != g_pathMemo->places.end()) return known->second;
    }
    const CStdString full = FolderGuard::LongFullPath(path);
    CStdString place = full.empty() ? "?" + Fold(path) : OfFull(full);
    if (g_pathMemo) g_pathMemo->places.emplace(path, place);
    return place;
}

CStdString ItemPlace::OfFull(const CStdString& full) { return Fold(FolderGuard::WithoutTrailingSeparator(full, 1)); }

CStdString ItemPlace::OfKey(const CStdString& root, const CStdString& key) const {
    const CStdString full = Registry::FullKeyPath(root, key);
    if (full.empty()) return "?" + Fold(root + "," + key);
    CStdString place = Fold(JoinLevels(full));
    static const CStdString kCurrentUser = "HKEY_CURRENT_USER";
    if (!userKey.empty() && StartsWith(place, kCurrentUser) &&
        (place.size() == kCurrentUser.size() || place[kCurrentUser.size()] == '\\'))
        place = userKey + place.Mid(static_cast<int>(kCurrentUser.size()));
    if (wow64) {
        // The 32-bit view of the machine's software and of its classes, and
        // on Vista of the user's classes: the name of the view's node leads
        // where the name without it leads for this (32-bit) program. The view
        // has no node below its node: named again there (also after the
        // link SOFTWARE\Wow6432Node\Classes), it is still the view's key.
        std::vector<CStdString> views = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432NODE",
                                         "HKEY_LOCAL_MACHINE\\SOFTWARE\\CLASSES\\WOW6432NODE"};
        if (vista && !userKey.empty()) views.push_back(userKey + "\\SOFTWARE\\CLASSES\\WOW6432NODE");
        for (bool led = true; led;) {
            led = false;
            for (const CStdString& viewKey : views) {
                if (StartsWith(place, viewKey) &&
                    (place.size() == viewKey.size() || place[viewKey.size()] == '\\')) {
                    place = place.Left(static_cast<int>(viewKey.size() - CStdString("\\WOW6432NODE").size())) +
                            place.Mid(static_cast<int>(viewKey.size()));
                    led = true;
                    break;
                }
            }
        }
    }
    return place;
}

CStdString ItemPlace::OfValue(const CStdString& root, const CStdString& key, const CStdString& valueName) const {
    return OfKey(root, key) + "\n" + Fold(valueName);
}

void ItemPlace::SplitRegistryItem(const CStdString& item, CStdString& root, CStdString& key, CStdString& valueName) {
    Tokenizer tokens(item.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading);
    root.clear();
    key.clear();
    valueName.clear();
    tokens.NextToken(root);
    tokens.NextToken(key);
    tokens.NextToken(valueName);
}

CStdString ItemPlace::OfRegistryItem(const CStdString& item, bool isValue) const {
    CStdString root, key, valueName;
    SplitRegistryItem(item, root, key, valueName);
    return isValue ? OfValue(root, key, valueName) : OfKey(root, key);
}

bool ItemPlace::IsInside(const CStdString& place, const CStdString& container) {
    return place.size() > container.size() && StartsWith(place, container) &&
           (place[container.size()] == '\\' || place[container.size()] == '\n');
}

KeptItems::Answer KeptItems::At(const CStdString& place) const {
    if (kept.count(place)) return Stays;
    // What lies inside begins with the place and a separator: a line break
    // before a value's name, "\\" before a name below it.
    for (const char* mark : {"\n", "\\"}) {
        const auto next = kept.lower_bound(place + mark);
        if (next != kept.end() && StartsWith(*next, place + mark)) return Holds;
    }
    return Goes;
}
