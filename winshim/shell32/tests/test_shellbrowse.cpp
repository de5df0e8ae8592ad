// The folder browser over the image's network and the shell's allocator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileUtil.h"
#include "MachineImage.h"
#include "RegistryText.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/shell32/browse.h"
#include "winshim/testing.h"

namespace {

using testsupport::SetRegistryText;

// Two computers; the first shares one of its two printers.
void MakeNetwork(const testsupport::MachineImage& image) {
    // The browse lists below give ARCHIVE before PRINTHOST even though ARCHIVE is added second, so
    // the index checks in the tests depend on that listing order, not on insertion order.
    testsupport::AddNetworkComputer(image.root(), "PRINTHOST");
    testsupport::AddNetworkComputer(image.root(), "ARCHIVE");
    HKEY remote = nullptr;
    // An ASSERT failure inside a void helper returns from this helper only; the calling test keeps
    // running on a half-built network.
    ASSERT_EQ(RegConnectRegistryA("\\\\PRINTHOST", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    const std::string printers = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
    SetRegistryText(remote, printers + "Office Laser", "Name", "Office Laser");
    // Only Office Laser gets a Share Name, so the printer browse offers one item, named and pathed
    // by the share name rather than the printer name; Private has none and is never offered.
    SetRegistryText(remote, printers + "Office Laser", "Share Name", "LASER");
    SetRegistryText(remote, printers + "Private", "Name", "Private");
    RegCloseKey(remote);
}

// Rereads the whole journal file on each call, so a search sees every line written up to that
// moment.
std::string Journal() { return testsupport::ReadFileBytes(winshim::JournalPath()); }

struct Browsed {
    LPITEMIDLIST list = nullptr;
    std::string displayName;
};

// The name buffer starts as "unchanged" so a test can tell whether SHBrowseForFolderA wrote it; a
// null root is passed through as is.
Browsed Browse(UINT flags, LPCITEMIDLIST root = nullptr) {
    char name[MAX_PATH] = "unchanged";
    BROWSEINFOA info = {};
    info.pidlRoot = root;
    info.pszDisplayName = name;
    info.lpszTitle = "Choose";
    info.ulFlags = flags;
    Browsed out;
    out.list = SHBrowseForFolderA(&info);
    // Copied whether or not the call chose something, which is what lets the cancel cases check
    // the buffer.
    out.displayName = name;
    return out;
}

TEST(ShellBrowse, ItemsOfTheNetwork) {
    testsupport::MachineImage image("XP");
    MakeNetwork(image);
    const std::vector<winshim::BrowseItem> computers = winshim::NetworkBrowseItems(BIF_BROWSEFORCOMPUTER);
    ASSERT_EQ(computers.size(), 2u);
    EXPECT_EQ(computers[0].path, "\\\\ARCHIVE");
    EXPECT_EQ(computers[1].displayName, "PRINTHOST");
    const std::vector<winshim::BrowseItem> printers = winshim::NetworkBrowseItems(BIF_BROWSEFORPRINTER);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].path, "\\\\PRINTHOST\\LASER");
    EXPECT_EQ(printers[0].displayName, "LASER");
}

TEST(ShellBrowse, ChoicesByTheTestAnswerAndTheirItemLists) {
    testsupport::MachineImage image("XP");
    MakeNetwork(image);
    LPITEMIDLIST root = nullptr;
    // The network root names no file-system folder, so converting it to a path fails.
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root), S_OK);
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(SHGetPathFromIDListA(root, path));

    // The answer matches case-insensitively: "printhost" picks the computer, and the display name
    // comes back as stored, PRINTHOST.
    winshim::testing::SetBrowseForFolderAnswer("printhost");
    Browsed computer = Browse(BIF_BROWSEFORCOMPUTER, root);
    ASSERT_NE(computer.list, nullptr);
    EXPECT_EQ(computer.displayName, "PRINTHOST");
    EXPECT_FALSE(SHGetPathFromIDListA(computer.list, path));
    CoTaskMemFree(computer.list);

    // A printer is answered by its full share path, which is also what its item list converts back
    // to.
    winshim::testing::SetBrowseForFolderAnswer("\\\\PRINTHOST\\LASER");
    Browsed printer = Browse(BIF_BROWSEFORPRINTER, root);
    ASSERT_NE(printer.list, nullptr);
    EXPECT_EQ(printer.displayName, "LASER");
    ASSERT_TRUE(SHGetPathFromIDListA(printer.list, path));
    EXPECT_STREQ(path, "\\\\PRINTHOST\\LASER");
    CoTaskMemFree(printer.list);

    // Cancelled, and an answer that names nothing offered: no list, the name
    // buffer untouched.
    for (const char* answer : {"", "Private", "NOWHERE"}) {
        // "Private" is a real printer but lacks a share name, so it is treated like the unknown
        // "NOWHERE".
        winshim::testing::SetBrowseForFolderAnswer(answer);
        Browsed none = Browse(BIF_BROWSEFORPRINTER, root);
        EXPECT_EQ(none.list, nullptr) << answer;
        EXPECT_EQ(none.displayName, "unchanged") << answer;
    }
    winshim::testing::SetBrowseForFolderAnswer(nullptr);
    CoTaskMemFree(root);
    // Each browse is journalled with the quoted title, then the chosen path or the word cancelled.
    EXPECT_NE(Journal().find("SHBrowseForFolder \"Choose\": \\\\PRINTHOST\\LASER"), std::string::npos);
    EXPECT_NE(Journal().find("SHBrowseForFolder \"Choose\": cancelled"), std::string::npos);
}

TEST(ShellBrowse, ThePresenterShowsTheItemsAndWithoutOneTheBrowserCancels) {
    testsupport::MachineImage image("XP");
    MakeNetwork(image);
    std::vector<std::string> shown;
    // The presenter receives the title and the listed items, and returns the index of the one
    // chosen; 0 picks ARCHIVE.
    winshim::SetBrowseFolderPresenter([&shown](const std::string& title, const std::vector<winshim::BrowseItem>& items) {
        shown.push_back(title);
        for (const winshim::BrowseItem& item : items) shown.push_back(item.path);
        return 0;
    });
    Browsed chosen = Browse(BIF_BROWSEFORCOMPUTER);
    EXPECT_EQ(chosen.displayName, "ARCHIVE");
    EXPECT_EQ(shown, (std::vector<std::string>{"Choose", "\\\\ARCHIVE", "\\\\PRINTHOST"}));
    CoTaskMemFree(chosen.list);
    // With no presenter installed, the browse gives no list; a null BROWSEINFO also gives none.
    winshim::SetBrowseFolderPresenter(nullptr);
    EXPECT_EQ(Browse(BIF_BROWSEFORCOMPUTER).list, nullptr);
    EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
}

TEST(ShellBrowse, TheAllocatorWantsAPlaceForItself) {
    // The rest of the allocator is a conformance case.
    EXPECT_EQ(SHGetMalloc(nullptr), E_INVALIDARG);
}

}  // namespace
