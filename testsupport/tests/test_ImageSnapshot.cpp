/*
 * Checks that a snapshot of the image in use records both keys and files and diffs to nothing
 * against itself. It also checks that the diff names every kind of change: a file removed, added,
 * or changed in content, size or attributes, a folder added, a value changed, and a key added or
 * removed. Each test makes its own XP image, so what it writes starts from a fresh machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "win32.h"

namespace {

using Texts = std::vector<std::string>;

void PutFile(const testsupport::MachineImage& image, const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(image.drive('c')) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Unlike SetRegistryText, this also fails the test when the value cannot be written.
void SetString(HKEY root, const char* key, const char* name, const char* data) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                             static_cast<DWORD>(std::strlen(data) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(opened);
}

TEST(ImageSnapshot, AFreshImageEqualsItself) {
    testsupport::MachineImage image("XP");
    const testsupport::ImageSnapshot first = testsupport::TakeSnapshot();
    EXPECT_FALSE(first.keys.empty());
    EXPECT_FALSE(first.files.empty());
    EXPECT_TRUE(first.files.count("C:\\WINDOWS\\SYSTEM32"));
    // Two snapshots in a row with nothing done between them must diff to no lines.
    EXPECT_EQ(testsupport::DiffSnapshots(first, testsupport::TakeSnapshot()), Texts{});
}

TEST(ImageSnapshot, NamesEveryKindOfChange) {
    testsupport::MachineImage image("XP");
    PutFile(image, "Acme/same.txt", "abc");
    PutFile(image, "Acme/gone.txt", "x");
    PutFile(image, "Acme/content.txt", "abc");
    PutFile(image, "Acme/size.txt", "abc");
    PutFile(image, "Acme/flags.txt", "abc");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme", "Kept", "1");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme", "Changed", "old");
    SetString(HKEY_CURRENT_USER, "Software\\Acme\\Gone", "Value", "1");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    ASSERT_TRUE(DeleteFileA("C:\\Acme\\gone.txt"));
    // content.txt keeps its three bytes while one of them changes, and size.txt grows by one, so
    // the diff must tell a content change from a size change.
    PutFile(image, "Acme/content.txt", "abd");
    PutFile(image, "Acme/size.txt", "abcd");
    // Only the attributes change here; the content stays "abc".
    ASSERT_TRUE(SetFileAttributesA("C:\\Acme\\flags.txt", FILE_ATTRIBUTE_READONLY));
    PutFile(image, "Acme/New/new.txt", "n");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme", "Changed", "new");
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Added", "", "v");
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Acme\\Gone"), ERROR_SUCCESS);
    // The layer's own facts are no part of the machine.
    SetString(HKEY_LOCAL_MACHINE, "SYSTEM\\WinShim\\Probe", "Value", "1");

    const Texts diff = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
    // The HKEY_CURRENT_USER key shows up under HKEY_USERS with a user part in its path that the
    // test does not fix, so only that line's start and its tail are checked.
    std::string user;
    for (const std::string& line : diff)
        if (line.find("HKEY_USERS") != std::string::npos) user = line;
    EXPECT_EQ(user.substr(0, 12), "- key HKEY_U");
    EXPECT_NE(user.find("\\Software\\Acme\\Gone"), std::string::npos);
    Texts rest;
    for (const std::string& line : diff)
        if (line != user) rest.push_back(line);
    // The other lines come with registry changes before file changes. same.txt, the Kept value and
    // the layer's own key must not appear.
    EXPECT_EQ(rest, (Texts{
                        "~ key HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme: - \"Changed\"=\"old\"",
                        "~ key HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme: + \"Changed\"=\"new\"",
                        "+ key HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Added",
                        "~ file C:\\Acme\\content.txt (content)",
                        "~ file C:\\Acme\\flags.txt (attributes)",
                        "- file C:\\Acme\\gone.txt",
                        "+ folder C:\\Acme\\New",
                        "+ file C:\\Acme\\New\\new.txt",
                        "~ file C:\\Acme\\size.txt (size content)",
                    }));
}

}  // namespace
