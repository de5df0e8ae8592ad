// Items compare by where they lead: every spelling of a key gives one place,
// and a tree's removal knows what it must leave inside.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ImageFiles.h"
#include "ItemPlace.h"
#include "MachineImage.h"
#include "win32.h"

namespace {

// One spelling of a registry key: the root is kept as text, so that unknown roots such as "HKXX"
// reach ItemPlace just as written.
struct Key {
    const char* root;
    const char* key;
};

TEST(ItemPlace, KeysThroughTheirRootsAndViews) {
    // Each case names the machine image's OS, two spellings and whether ItemPlace must give them
    // one place, so one pair of spellings can be expected equal on one OS and different on
    // another.
    const struct {
        const char* os;
        Key a, b;
        bool same;
    } cases[] = {
        {"XP", {"HKCR", ".shx\\ShellNew"}, {"HKLM", "SOFTWARE\\Classes\\.shx\\ShellNew"}, true},
        {"XP", {"HKEY_CLASSES_ROOT", ".shx"}, {"hklm", "software\\classes\\.SHX\\"}, true},
        {"XP", {"HKLM", "SOFTWARE\\\\Acme\\"}, {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Acme"}, true},
        {"XP", {"HKLM", "SOFTWARE\\Acme"}, {"HKLM", "SOFTWARE\\Acme2"}, false},
        {"XP", {"HKLM", "SOFTWARE\\Acme"}, {"HKCU", "SOFTWARE\\Acme"}, false},
        // Without a 32-bit view the key below Wow6432Node is a key of its own.
        {"XP", {"HKLM", "SOFTWARE\\Wow6432Node\\Acme"}, {"HKLM", "SOFTWARE\\Acme"}, false},
        {"XP64", {"HKLM", "SOFTWARE\\Wow6432Node\\Acme"}, {"HKLM", "SOFTWARE\\Acme"}, true},
        {"VISTA64", {"HKCR", "Wow6432Node\\CLSID\\{1}"}, {"HKLM", "SOFTWARE\\Classes\\CLSID\\{1}"}, true},
        {"VISTA64", {"HKLM", "SOFTWARE\\Wow6432NodeX\\Acme"}, {"HKLM", "SOFTWARE\\Acme"}, false},
        {"VISTA64", {"HKLM", "SYSTEM\\Wow6432Node\\Acme"}, {"HKLM", "SYSTEM\\Acme"}, false},
        // An unknown root compares by its text alone.
        {"XP", {"HKXX", "Acme"}, {"hkxx", "ACME"}, true},
        {"XP", {"HKXX", "Acme"}, {"HKLM", "Acme"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.a.root + "," + c.a.key + " / " + c.b.root + "," + c.b.key);
        // Each case builds its own image first and only then the ItemPlace, so the places are
        // computed while that OS's image is in place.
        testsupport::MachineImage image(c.os);
        const ItemPlace places;
        EXPECT_EQ(places.OfKey(c.a.root, c.a.key) == places.OfKey(c.b.root, c.b.key), c.same);
        // A value compares by its key's place and its name in any case.
        EXPECT_EQ(places.OfValue(c.a.root, c.a.key, "Val") == places.OfValue(c.b.root, c.b.key, "VAL"), c.same);
        // A value's place never equals its key's place; the IsInside test below writes a value's
        // place as the key's place, a newline and the name.
        EXPECT_NE(places.OfValue(c.a.root, c.a.key, "Val"), places.OfKey(c.a.root, c.a.key));
    }
}

// Maps the root texts used in the pairs table to predefined handles; every other text, "HKLM"
// included, falls to HKEY_LOCAL_MACHINE, which covers the table since it uses only HKLM, HKCR and
// HKCU.
HKEY RootKey(const char* root) {
    const std::string name = root;
    if (name == "HKCR") return HKEY_CLASSES_ROOT;
    if (name == "HKCU") return HKEY_CURRENT_USER;
    return HKEY_LOCAL_MACHINE;
}

// Two spellings are one place exactly when the registry leads them to one
// key: a key made under the first is there under the second.
TEST(ItemPlace, KeysAreOnePlaceWhereTheRegistryLeadsThemToOneKey) {
    // Each pair is checked in both directions: made under one spelling, sought under the other.
    const struct {
        Key a, b;
    } pairs[] = {
        {{"HKLM", "SOFTWARE\\Wow6432Node\\V\\View"}, {"HKLM", "SOFTWARE\\V\\View"}},
        {{"HKCR", "Wow6432Node\\CLSID\\{1}"}, {"HKLM", "SOFTWARE\\Classes\\CLSID\\{1}"}},
        {{"HKLM", "SOFTWARE\\Wow6432Node\\Classes\\Acme.Doc"}, {"HKCR", "Acme.Doc"}},
        {{"HKCU", "Software\\Classes\\Wow6432Node\\Acme.Doc"}, {"HKCU", "Software\\Classes\\Acme.Doc"}},
        {{"HKLM", "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\Acme"},
         {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\Acme"}},
        {{"HKLM", "SYSTEM\\Wow6432Node\\Acme"}, {"HKLM", "SYSTEM\\Acme"}},
        {{"HKCU", "Software\\Wow6432Node\\Acme"}, {"HKCU", "Software\\Acme"}},
        // The view's node named again below its node.
        {{"HKLM", "SOFTWARE\\Wow6432Node\\Wow6432Node\\V"}, {"HKLM", "SOFTWARE\\V"}},
        {{"HKCR", "Wow6432Node\\Acme.Doc"}, {"HKLM", "SOFTWARE\\Classes\\Wow6432Node\\Wow6432Node\\Acme.Doc"}},
        {{"HKLM", "SOFTWARE\\Wow6432Node\\Classes\\Wow6432Node\\Acme.Doc"}, {"HKCR", "Acme.Doc"}},
        {{"HKCU", "Software\\Classes\\Wow6432Node\\wow6432node\\Acme.Doc"}, {"HKCU", "Software\\Classes\\Acme.Doc"}},
    };
    // Every OS and every order gets a fresh image, so the key sought can be found only through the
    // key made in that same round.
    for (const char* os : {"XP", "XP64", "VISTA64"}) {
        for (const auto& p : pairs) {
            for (const auto& [made, sought] : {std::make_pair(p.a, p.b), std::make_pair(p.b, p.a)}) {
                SCOPED_TRACE(std::string(os) + " " + made.root + "," + made.key + " / " + sought.root + "," +
                             sought.key);
                testsupport::MachineImage image(os);
                const ItemPlace places;
                HKEY key = nullptr;
                // The registry itself is the judge: a key is created under the first spelling and
                // then opened under the second.
                ASSERT_EQ(RegCreateKeyExA(RootKey(made.root), made.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                          nullptr),
                          ERROR_SUCCESS);
                RegCloseKey(key);
                // oneKey is true only when opening the second spelling succeeds, i.e. the registry
                // led both spellings to one key; ItemPlace must answer equal in exactly that case.
                const bool oneKey =
                    RegOpenKeyExA(RootKey(sought.root), sought.key, 0, KEY_READ, &key) == ERROR_SUCCESS;
                if (oneKey) RegCloseKey(key);
                EXPECT_EQ(places.OfKey(made.root, made.key) == places.OfKey(sought.root, sought.key), oneKey);
            }
        }
    }
}

TEST(ItemPlace, TheUsersKeyIsItsKeyUnderTheUsers) {
    testsupport::MachineImage image;
    const ItemPlace places;
    // The current user's key is placed under HKEY_USERS: the 11-character prefix "HKEY_USERS\\",
    // then sid, then the key path.
    const CStdString user = places.OfKey("HKCU", "Software\\Acme");
    ASSERT_EQ(user.Left(11), "HKEY_USERS\\");
    // sid is the text between the prefix and "\\SOFTWARE"; for "HKEY_USERS\\X\\SOFTWARE\\ACME" it
    // would be "X". Finding the upper-case "\\SOFTWARE" in the place of "Software\\Acme" shows the
    // key path is written in upper case.
    const CStdString sid = user.Mid(11, user.Find("\\SOFTWARE") - 11);
    EXPECT_EQ(places.OfKey("HKU", sid + "\\software\\acme"), user);
    // .DEFAULT is another key below HKEY_USERS, so its key is not the user's.
    EXPECT_NE(places.OfKey("HKU", ".DEFAULT\\Software\\Acme"), user);
}

TEST(ItemPlace, RegistryItemsAsTheRecordWritesThem) {
    testsupport::MachineImage image;
    const ItemPlace places;
    // The record's text has spaces after the commas and a quoted value name; true makes it a
    // value's place, false at the next line a key's.
    EXPECT_EQ(places.OfRegistryItem("HKCR, .shx\\ShellNew, \"NullFile\"", true),
              places.OfValue("HKLM", "SOFTWARE\\Classes\\.shx\\ShellNew", "nullfile"));
    EXPECT_EQ(places.OfRegistryItem("HKLM,SOFTWARE\\Acme", false), places.OfKey("HKLM", "software\\acme"));
}

TEST(ItemPlace, InsideAFolderOrAKey) {
    // IsInside is strict: a place is not inside itself, and the container's text must be followed
    // by a backslash or, for a value, a newline, so "C:\\AB" and "C:\\A B\\C" are outside "C:\\A".
    EXPECT_TRUE(ItemPlace::IsInside("C:\\A\\B", "C:\\A"));
    EXPECT_TRUE(ItemPlace::IsInside("HKEY_USERS\\X\nVAL", "HKEY_USERS\\X"));
    EXPECT_FALSE(ItemPlace::IsInside("C:\\A", "C:\\A"));
    EXPECT_FALSE(ItemPlace::IsInside("C:\\AB", "C:\\A"));
    EXPECT_FALSE(ItemPlace::IsInside("C:\\A B\\C", "C:\\A"));
}

TEST(ItemPlace, WhatATreesRemovalLeaves) {
    testsupport::MachineImage image;
    imagefiles::MakeFolder("C:\\Tree\\Kept");
    const ItemPlace places;
    // KeptItems answers Stays for a place that was added, Holds for a folder or key with a kept
    // item somewhere below it, and Goes for everything else.
    KeptItems kept(places);
    EXPECT_TRUE(kept.empty());
    // Added with other case and a trailing backslash, yet it still matches "C:\\Tree\\Kept" below.
    kept.Add(ItemPlace::OfPath("C:\\TREE\\kept\\"));
    // Neither Deep nor Er is made on the image, but both hold this file and so are answered Holds.
    kept.Add(ItemPlace::OfPath("C:\\Tree\\Deep\\Er\\file.dll"));
    // A kept value makes its key and every key above it Holds, also through the other spelling of
    // HKCR under HKLM; a key below the value's key, such as Deeper, still Goes.
    kept.Add(places.OfValue("HKCR", ".acme\\Sub", "Val"));
    kept.Add(places.OfKey("HKLM", "SOFTWARE\\Acme\\Kept"));
    const struct {
        const char* full;
        KeptItems::Answer answer;
    } paths[] = {
        {"C:\\Tree", KeptItems::Holds},          {"C:\\Tree\\Kept", KeptItems::Stays},
        {"C:\\Tree\\Deep", KeptItems::Holds},    {"C:\\Tree\\Deep\\Er\\FILE.DLL", KeptItems::Stays},
        {"C:\\Tree\\Deep\\Er2", KeptItems::Goes}, {"C:\\Tree\\Kept Too", KeptItems::Goes},
        {"C:\\Tre", KeptItems::Goes},
    };
    for (const auto& p : paths) EXPECT_EQ(kept.AtPath(p.full), p.answer) << p.full;
    EXPECT_EQ(kept.AtKey("HKLM", "SOFTWARE\\Classes\\.acme"), KeptItems::Holds);
    EXPECT_EQ(kept.AtKey("HKCR", ".acme\\Sub"), KeptItems::Holds);
    EXPECT_EQ(kept.AtKey("HKCR", ".acme\\Sub\\Deeper"), KeptItems::Goes);
    EXPECT_EQ(kept.AtKey("HKLM", "SOFTWARE\\Acme"), KeptItems::Holds);
    EXPECT_EQ(kept.AtKey("HKLM", "SOFTWARE\\Acme\\KEPT"), KeptItems::Stays);
    // KeepsValue matches the value's name in any case and through either spelling of the key.
    EXPECT_TRUE(kept.KeepsValue("HKLM", "SOFTWARE\\Classes\\.acme\\Sub", "VAL"));
    EXPECT_FALSE(kept.KeepsValue("HKLM", "SOFTWARE\\Classes\\.acme\\Sub", "Other"));
}

}  // namespace

namespace {

// Within a memo a path is resolved once; past it, the disk is asked again.
TEST(ItemPlace, APathMemoResolvesEachTextOnce) {
    // The 8.3 short name resolves to the long folder's place only while the folder exists, which
    // is what shows whether an answer was kept or asked for again.
    testsupport::MachineImage image("XP");
    ASSERT_TRUE(CreateDirectoryA("C:\\Acme Long Folder", nullptr));
    const CStdString shortName = "C:\\ACMELO~1\\a.txt";
    const CStdString place = ItemPlace::OfPath(shortName);
    ASSERT_EQ(place, ItemPlace::OfPath("C:\\Acme Long Folder\\a.txt"));
    {
        ItemPlace::PathMemo memo;
        EXPECT_EQ(ItemPlace::OfPath(shortName), place);
        ASSERT_TRUE(RemoveDirectoryA("C:\\Acme Long Folder"));
        // The folder is gone, but the outer memo still gives its earlier answer.
        EXPECT_EQ(ItemPlace::OfPath(shortName), place);
        {
            ItemPlace::PathMemo inner;
            // A new inner memo starts empty and asks the disk, which no longer knows the short
            // name.
            EXPECT_NE(ItemPlace::OfPath(shortName), place);
        }
        // Once the inner memo ends, the outer memo's answer is back.
        EXPECT_EQ(ItemPlace::OfPath(shortName), place);
    }
    // With no memo left, the path is resolved from the disk again.
    EXPECT_NE(ItemPlace::OfPath(shortName), place);
}

}  // namespace
