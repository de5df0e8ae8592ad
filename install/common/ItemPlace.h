// Where an item of an install record leads, as one text that every spelling
// of the item gives, so that items of different records compare by what
// they would remove rather than by how their makers wrote them.
//
// A file, folder or link is its long full path as the removal's guard
// resolves it (FolderGuard: short names expanded, "." and ".." and "/"
// resolved, trailing dots and blanks dropped, the literal-path prefix
// removed, this computer's shares led to its own folders), upper case as
// Windows compares names in the machine's code page. A registry key is its
// path from the top of the registry: "HKCR" is the classes key of the
// machine that its writes reach, "HKCU" the user's own key under
// HKEY_USERS, and on a 64-bit Windows the 32-bit view ("Wow6432Node") is
// the same key as the one the package named: the package's programs are
// 32-bit, and the registry leads both names of HKLM\SOFTWARE, of the
// classes and on Vista of the user's classes into that view (a shared key
// of both views is one key under both names too). A
// value is its key's place, a line break and its name.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "CStdString.h"

class ItemPlace {
public:
    // Reads once what every key place needs: the user's key and whether
    // Windows keeps a 32-bit view.
    ItemPlace();

    // Upper case as the file system and the registry compare names.
    static CStdString Fold(CStdString text);
    // A path's place; an item that leads nowhere ("\\\\\\share") is its
    // folded text behind a "?", equal only to the same spelling.
    static CStdString OfPath(const CStdString& path);
    // The place of a long full path, as a walk of the folders meets it.
    static CStdString OfFull(const CStdString& full);
    // A key's place (root a name such as "HKLM", or "HKEY_LOCAL_MACHINE");
    // an unknown root gives the folded text behind a "?".
    CStdString OfKey(const CStdString& root, const CStdString& key) const;
    CStdString OfValue(const CStdString& root, const CStdString& key, const CStdString& valueName) const;
    // Root, key and value name of a registry item as the removal reads it
    // (fields split at ",", quotes and leading blanks trimmed; missing ones
    // empty).
    static void SplitRegistryItem(const CStdString& item, CStdString& root, CStdString& key, CStdString& valueName);
    // The place of a registry item "ROOT,key" (isValue false) or
    // "ROOT,key,name".
    CStdString OfRegistryItem(const CStdString& item, bool isValue) const;

    // Whether place lies inside the folder or key container (not container
    // itself).
    static bool IsInside(const CStdString& place, const CStdString& container);

    // While one lives on this thread, OfPath gives a text that it resolved
    // before the place it gave then, without asking the disk again: for a
    // run of questions during which nothing is made or removed (the places
    // of a whole record's items, where many name one file).
    class PathMemo {
    public:
        PathMemo();
        ~PathMemo();
        PathMemo(const PathMemo&) = delete;
        PathMemo& operator=(const PathMemo&) = delete;

    private:
        friend class ItemPlace;
        std::unordered_map<std::string, CStdString> places;
        PathMemo* outer;
    };

private:
    CStdString userKey;  // "HKEY_USERS\\<SID>", folded
    bool wow64 = false;
    bool vista = false;
};

// What a folder's or a key's removal must leave, because another component
// lists it: each place stays with everything inside it, and every folder or
// key that holds one stays too. The removal asks about each entry as its
// walk meets it.
class KeptItems {
public:
    enum Answer {
        Goes,   // neither kept nor holding anything kept
        Holds,  // a folder or key that holds something kept: its walk goes on, it stays
        Stays   // kept, with all inside it
    };
    explicit KeptItems(const ItemPlace& places) : places(places) {}

    void Add(const CStdString& place) { kept.insert(place); }
    bool empty() const { return kept.empty(); }

    // A file or folder at its long full path.
    Answer AtPath(const CStdString& full) const { return At(ItemPlace::OfFull(full)); }
    Answer AtKey(const CStdString& root, const CStdString& key) const { return At(places.OfKey(root, key)); }
    bool KeepsValue(const CStdString& root, const CStdString& key, const CStdString& valueName) const {
        return kept.count(places.OfValue(root, key, valueName)) != 0;
    }

private:
    Answer At(const CStdString& place) const;

    const ItemPlace& places;
    std::set<CStdString> kept;
};
