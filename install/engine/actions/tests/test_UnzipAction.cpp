/*
 * Tests UnzipAction against a zip archive that SetUp builds in the image with three entries: two
 * plain files and one, "../escape.txt", that climbs out of the destination. Each test runs an
 * action in one mode (EXTRACT, LIST, EXTRACTANDLIST, or an unknown one) and checks the files
 * written, the entries recorded in the uninstall log, the messages logged and the pending
 * deletions at restart. The fixture's log is cleared between runs inside a loop, so each check
 * sees only its own run.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "SetupActionFixture.h"
#include "UnzipAction.h"

using imagefiles::Exists;
using imagefiles::Get;
using setupactions::SetupActionTest;
using Strings = std::vector<std::string>;

namespace {

// An archive of the entries (name with "/", bytes) in the image.
void MakeZip(const std::string& windowsPath, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The archive is written at the host path behind the Windows path, and its parent folders are
    // made first because zipOpen64 does not create them.
    const std::string host = imagefiles::HostPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    zipFile zip = zipOpen64(host.c_str(), APPEND_STATUS_CREATE);
    // An ASSERT here returns only from MakeZip, so a failed build ends the helper while the test
    // goes on.
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2007;
        info.tmz_date.tm_mday = 1;
        ASSERT_EQ(zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        // An empty body skips the write, but the entry is still opened and closed, so it exists in
        // the archive with no bytes.
        if (!entry.second.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size())),
                      ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class UnzipActionTest : public SetupActionTest {
protected:
    void SetUp() override {
        // The "../" entry must never land outside the destination; the tests check that
        // C:\escape.txt never appears.
        MakeZip("C:\\dist\\pack.zip",
                {{"readme.txt", "read me"}, {"bin/tool.exe", "program"}, {"../escape.txt", "outside"}});
    }
};

TEST_F(UnzipActionTest, ExtractIntoTheFolderWithOrWithoutItsBackslash) {
    // Both spellings of the folder must yield the same file paths, e.g. "C:\dest" + "readme.txt"
    // gives "C:\dest\readme.txt", not "C:\destreadme.txt".
    for (const char* destination : {"C:\\dest\\", "C:\\dest"}) {
        SCOPED_TRACE(destination);
        GlobalUninstallLog().Clear();
        UnzipAction action({"extract", "C:\\dist\\pack.zip", destination});
        // The weight counts all three entries, the escaping one included; a missing archive gives
        // 0.
        EXPECT_EQ(action.weight, 3);
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(Get("C:\\dest\\readme.txt"), "read me");
        EXPECT_EQ(Get("C:\\dest\\bin\\tool.exe"), "program");
        EXPECT_FALSE(Exists("C:\\escape.txt"));
        EXPECT_FALSE(Exists("C:\\readme.txt"));
        // Only the two extracted files are recorded, with bin\tool.exe ahead of readme.txt and the
        // escaping entry absent.
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), (Strings{"C:\\dest\\bin\\tool.exe", "C:\\dest\\readme.txt"}));
    }
}

// The folders that the extraction makes, its own and those of the
// archive's entries, are listed with the files; folders that were there are
// not.
TEST_F(UnzipActionTest, TheFoldersItMakesAreListedWithItsFiles) {
    EXPECT_TRUE(UnzipAction({"EXTRACT", "C:\\dist\\pack.zip", "C:\\new\\deep"}).Perform());
    EXPECT_EQ(Recorded(UninstallLog::ItemMadeFolder), (Strings{"C:\\new", "C:\\new\\deep", "C:\\new\\deep\\bin"}));
    GlobalUninstallLog().Clear();
    // On the second run every folder is already there, so none is recorded as made.
    EXPECT_TRUE(UnzipAction({"EXTRACT", "C:\\dist\\pack.zip", "C:\\new\\deep"}).Perform());
    EXPECT_TRUE(Recorded(UninstallLog::ItemMadeFolder).empty());
}

TEST_F(UnzipActionTest, ListRecordsWithoutExtracting) {
    EXPECT_TRUE(UnzipAction({"LIST", "C:\\dist\\pack.zip", "C:\\dest\\"}).Perform());
    // A listing does not even create the destination folder.
    EXPECT_FALSE(Exists("C:\\dest"));
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), (Strings{"C:\\dest\\bin\\tool.exe", "C:\\dest\\readme.txt"}));
}

TEST_F(UnzipActionTest, ExtractAndListRecordsNothing) {
    EXPECT_TRUE(UnzipAction({"EXTRACTANDLIST", "C:\\dist\\pack.zip", "C:\\dest\\"}).Perform());
    EXPECT_EQ(Get("C:\\dest\\bin\\tool.exe"), "program");
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

TEST_F(UnzipActionTest, FailuresAndEquality) {
    UnzipAction missing({"EXTRACT", "C:\\dist\\none.zip", "C:\\dest\\"});
    EXPECT_EQ(missing.weight, 0);
    EXPECT_FALSE(missing.Perform());
    EXPECT_TRUE(Logged("UnzipAction::extractFiles: could not extract C:\\dist\\none.zip."));
    EXPECT_FALSE(UnzipAction({"LIST", "C:\\dist\\none.zip", "C:\\dest\\"}).Perform());
    EXPECT_TRUE(Logged("UnzipAction::listFiles: could not list the files of C:\\dist\\none.zip."));
    imagefiles::Put("C:\\blocked", "a file where the folder would be");
    EXPECT_FALSE(UnzipAction({"EXTRACT", "C:\\dist\\pack.zip", "C:\\blocked\\dest\\"}).Perform());
    EXPECT_TRUE(Logged("UnzipAction::extractFiles: could not create path C:\\blocked\\dest."));
    // An unknown mode fails and creates nothing.
    EXPECT_FALSE(UnzipAction({"UNPACK", "C:\\dist\\pack.zip", "C:\\unpacked\\"}).Perform());
    EXPECT_FALSE(Exists("C:\\unpacked"));

    // Equality ignores the mode, the case of both paths and the destination's trailing backslash,
    // but a different destination makes two actions unequal.
    UnzipAction a({"EXTRACT", "C:\\Dist\\Pack.zip", "C:\\Dest"});
    UnzipAction same({"LIST", "c:\\dist\\pack.ZIP", "c:\\dest\\"});
    UnzipAction other({"EXTRACT", "C:\\Dist\\Pack.zip", "C:\\Other\\"});
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&other));
}

// An extraction puts its files back: an earlier removal's deletions of
// them and of their folders no longer wait for the restart; a listing puts
// nothing back.
TEST_F(UnzipActionTest, WhatIsExtractedIsNotDeletedAtTheRestart) {
    // other.txt is not in the archive, so only it keeps waiting after an extraction; tool.exe, bin
    // and dest are all remade.
    const Strings waiting = {"C:\\dest\\bin\\tool.exe", "C:\\dest\\other.txt", "C:\\dest\\bin", "C:\\dest"};
    for (const char* mode : {"EXTRACT", "EXTRACTANDLIST", "LIST"}) {
        SCOPED_TRACE(mode);
        setupactions::WriteDeletionsAtRestart(waiting);
        EXPECT_TRUE(UnzipAction({mode, "C:\\dist\\pack.zip", "C:\\dest\\"}).Run());
        EXPECT_EQ(setupactions::DeletionsAtRestart(),
                  std::string(mode) == "LIST" ? waiting : Strings{"C:\\dest\\other.txt"});
    }
}

}  // namespace
