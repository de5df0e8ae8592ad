// OEM INF copies into the system's INF folder.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"
#include "test_files_support.h"

namespace {

using conformance::kUntouchedError;

// Folds letters to lower case. Each char goes through unsigned char so that bytes above 127 never
// reach tolower as negative values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The temp path without its trailing backslash, so that callers can append "\\name". The string's
// length is the count GetTempPathA returned.
std::string TempFolder() {
    char buffer[MAX_PATH] = {};
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    std::string folder(buffer, n);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

// The Windows directory's "inf" subfolder. The tests compare it with the copy's folder without
// regard to case.
std::string InfFolder() {
    char buffer[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
    return std::string(buffer, n) + "\\inf";
}

bool WriteWholeText(const std::string& path, const std::string& text) { return files_support::WriteWhole(path, text); }

// Returns whatever ReadWhole leaves in a string that starts out empty.
std::string ReadText(const std::string& path) {
    std::string text;
    files_support::ReadWhole(path, text);
    return text;
}

// A small printer-class INF with one model. The model text is both the description and the install
// section, so two calls with different models give files that differ in content.
std::string Inf(const char* model) {
    return std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
                       "ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\nProvider=%Maker%\r\n\r\n"
                       "[Manufacturer]\r\n%Maker%=Models\r\n\r\n[Models]\r\n\"") +
           model + "\"=" + model + ",QXLASER\r\n\r\n[Strings]\r\nMaker=\"Test Maker\"\r\n";
}

// Whether the name is "oem" followed by digits and ".inf", any case.
bool IsOemInfName(const std::string& name) {
    // Eight characters is the least length: "oem", at least one digit, ".inf". For "OEM12.inf" the
    // loop checks indices 3 and 4, which are '1' and '2'.
    const std::string lower = Lower(name);
    if (lower.size() < 8 || lower.compare(0, 3, "oem") != 0 || lower.compare(lower.size() - 4, 4, ".inf") != 0)
        return false;
    for (size_t i = 3; i < lower.size() - 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return false;
    return true;
}

// Each case starts with qxlaser.inf written to the temp folder. Copy records every path the API
// reports in copies_, and TearDown deletes those copies and their .PNF companions before the
// source.
class OemInf : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = TempFolder();
        source_ = folder_ + "\\qxlaser.inf";
        ASSERT_TRUE(WriteWholeText(source_, Inf("Laser 100")));
    }
    void TearDown() override {
        for (const std::string& copy : copies_) {
            DeleteFileA(copy.c_str());
            // The companion has the copy's name with its four-character ".inf" replaced by ".PNF".
            DeleteFileA((copy.substr(0, copy.size() - 4) + ".PNF").c_str());
        }
        DeleteFileA(source_.c_str());
    }

    // Copies the INF; the call's result, its error and the path it gave.
    BOOL Copy(const std::string& inf, DWORD style, std::string& path, DWORD& error) {
        // Zeroed so that the text read back is terminated even when the call wrote nothing.
        char buffer[MAX_PATH];
        std::memset(buffer, 0, sizeof buffer);
        DWORD required = 0;
        PSTR component = nullptr;
        SetLastError(kUntouchedError);
        // SPOST_PATH with folder_ names the folder the INF came from as its source media.
        BOOL ok = SetupCopyOEMInfA(inf.c_str(), folder_.c_str(), SPOST_PATH, style, buffer, sizeof buffer, &required,
                                   &component);
        error = GetLastError();
        // The buffer tells nothing after another failure.
        path = ok || error == ERROR_FILE_EXISTS ? buffer : "";
        if (!path.empty()) {
            // required counts the terminating zero. component must point into the same buffer,
            // just past the last backslash, where the file name begins.
            EXPECT_EQ(required, path.size() + 1);
            EXPECT_EQ(component, buffer + path.rfind('\\') + 1);
            // A copy reported twice is recorded twice and is just deleted twice in TearDown.
            copies_.push_back(path);
        }
        return ok;
    }

    std::string folder_;
    std::string source_;
    std::vector<std::string> copies_;
};

TEST_F(OemInf, ANewInfIsCopiedIntoTheInfFolder) {
    std::string path;
    DWORD error = 0;
    ASSERT_TRUE(Copy(source_, SP_COPY_NOOVERWRITE, path, error)) << error;
    const size_t cut = path.rfind('\\');
    ASSERT_NE(cut, std::string::npos);
    // Only the folder is compared here. The name given to the copy is checked by a case of its
    // own.
    EXPECT_EQ(Lower(path.substr(0, cut)), Lower(InfFolder()));
    EXPECT_EQ(ReadText(path), Inf("Laser 100"));
    // The source must stay in place after copying.
    EXPECT_EQ(ReadText(source_), Inf("Laser 100"));

    // Another INF gets a name of its own.
    const std::string other = folder_ + "\\qxother.inf";
    ASSERT_TRUE(WriteWholeText(other, Inf("Laser 200")));
    std::string otherPath;
    EXPECT_TRUE(Copy(other, SP_COPY_NOOVERWRITE, otherPath, error)) << error;
    // Different contents must give two distinct copies rather than one overwritten file.
    EXPECT_NE(Lower(otherPath), Lower(path));
    EXPECT_EQ(ReadText(otherPath), Inf("Laser 200"));
    DeleteFileA(other.c_str());
}

TEST_F(OemInf, TheCopyIsNamedOemAndANumber) {
    SKIP_ON_WINE("the copy keeps the INF's own name");
    std::string path;
    DWORD error = 0;
    ASSERT_TRUE(Copy(source_, SP_COPY_NOOVERWRITE, path, error)) << error;
    // For example, "oem7.inf" passes and "qxlaser.inf" does not.
    EXPECT_TRUE(IsOemInfName(path.substr(path.rfind('\\') + 1))) << path;
}

TEST_F(OemInf, TheCopyHasItsPrecompiledCompanion) {
    SKIP_ON_WINE("no precompiled INF is written beside the copy");
    std::string path;
    DWORD error = 0;
    ASSERT_TRUE(Copy(source_, SP_COPY_NOOVERWRITE, path, error)) << error;
    EXPECT_NE(GetFileAttributesA((path.substr(0, path.size() - 4) + ".PNF").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OemInf, AnIdenticalInfAlreadyThereIsNamedInsteadOfCopied) {
    std::string first, again;
    DWORD error = 0;
    ASSERT_TRUE(Copy(source_, SP_COPY_NOOVERWRITE, first, error)) << error;
    // A second copy of identical content under SP_COPY_NOOVERWRITE fails with ERROR_FILE_EXISTS,
    // yet still names the copy already there.
    EXPECT_FALSE(Copy(source_, SP_COPY_NOOVERWRITE, again, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(Lower(again), Lower(first));
    // Without the style the same INF is the answer.
    EXPECT_TRUE(Copy(source_, 0, again, error)) << error;
    // No new file appears, because the name is the same as the first copy's.
    EXPECT_EQ(Lower(again), Lower(first));
}

TEST_F(OemInf, AMissingSourceIsNotCopied) {
    std::string path;
    DWORD error = 0;
    // Here the error is not ERROR_FILE_EXISTS, so Copy leaves the path empty and records nothing
    // for TearDown.
    EXPECT_FALSE(Copy(folder_ + "\\missing.inf", SP_COPY_NOOVERWRITE, path, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(OemInf, ASmallBufferIsToldTheSizeNeeded) {
    char buffer[4];
    DWORD required = 0;
    SetLastError(kUntouchedError);
    EXPECT_FALSE(SetupCopyOEMInfA(source_.c_str(), folder_.c_str(), SPOST_PATH, SP_COPY_NOOVERWRITE, buffer,
                                  sizeof buffer, &required, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A 4-byte buffer cannot hold any path. "\\oem0.inf" alone is 9 characters, and the
    // terminating zero makes the size needed more than the folder's length plus 9.
    EXPECT_GT(required, static_cast<DWORD>(InfFolder().size() + 9));
}

// The original name of an INF and its catalog as SetupAPI tells them
// ("NAME CATALOG", lower case), else "error N" of the call that failed.
std::string Original(const std::string& inf) {
    // Two calls. The first, with a null buffer of size 0, only learns the size. The second fills a
    // buffer of exactly that size.
    DWORD required = 0;
    SetLastError(kUntouchedError);
    if (!SetupGetInfInformationA(inf.c_str(), INFINFO_INF_NAME_IS_ABSOLUTE, nullptr, 0, &required))
        return "error " + std::to_string(GetLastError());
    std::vector<BYTE> buffer(required);
    // The byte buffer is viewed as SP_INF_INFORMATION, because the structure's variable data
    // follows its fixed header in the same block.
    auto* info = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
    if (!SetupGetInfInformationA(inf.c_str(), INFINFO_INF_NAME_IS_ABSOLUTE, info, required, &required))
        return "error " + std::to_string(GetLastError());
    EXPECT_EQ(info->InfCount, 1u);
    EXPECT_EQ(info->InfStyle, static_cast<DWORD>(INF_STYLE_WIN4));
    SP_ORIGINAL_FILE_INFO_A original;
    std::memset(&original, 0, sizeof original);
    original.cbSize = sizeof original;
    if (!SetupQueryInfOriginalFileInformationA(info, 0, nullptr, &original))
        return "error " + std::to_string(GetLastError());
    // An INF that names no catalog gives an empty catalog name. That is why the expected text for
    // qxlaser.inf ends in a space.
    return Lower(original.OriginalInfName) + " " + Lower(original.OriginalCatalogName);
}

// A copy in the INF folder names the INF it was copied from, whatever name
// it was given; an INF never copied names itself.
TEST_F(OemInf, ACopyNamesTheInfItWasCopiedFrom) {
    // Mixed-case names show that Original lower-cases what SetupAPI reports.
    const std::string other = folder_ + "\\QxOther.inf";
    ASSERT_TRUE(WriteWholeText(other, "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nCatalogFile=QxOther.cat\r\n"));
    // The catalog that it names goes with it.
    const std::string catalog = folder_ + "\\QxOther.cat";
    ASSERT_TRUE(WriteWholeText(catalog, "catalog"));
    std::string path, otherPath;
    DWORD error = 0;
    // A copy that an earlier case left there names itself just the same.
    ASSERT_TRUE(Copy(source_, SP_COPY_NOOVERWRITE, path, error) || error == ERROR_FILE_EXISTS) << error;
    ASSERT_TRUE(Copy(other, SP_COPY_NOOVERWRITE, otherPath, error) || error == ERROR_FILE_EXISTS) << error;
    // The copy still names qxlaser.inf even though it was given a name of its own.
    EXPECT_EQ(Original(path), "qxlaser.inf ");
    // The catalog named in the source's CatalogFile line travels with the copy and is reported in
    // lower case.
    EXPECT_EQ(Original(otherPath), "qxother.inf qxother.cat");
    // The source was never copied, so it names itself.
    EXPECT_EQ(Original(source_), "qxlaser.inf ");
    DeleteFileA(other.c_str());
    DeleteFileA(catalog.c_str());
}

TEST_F(OemInf, InfInformationRefusals) {
    // The first sizing call fails on the missing file. Its error, ERROR_FILE_NOT_FOUND, is 2.
    EXPECT_EQ(Original(folder_ + "\\missing.inf"), "error 2");
    DWORD required = 0;
    ASSERT_TRUE(SetupGetInfInformationA(source_.c_str(), INFINFO_INF_NAME_IS_ABSOLUTE, nullptr, 0, &required));
    // More than the bare header is needed, since the INF's data follows it.
    ASSERT_GT(required, static_cast<DWORD>(sizeof(SP_INF_INFORMATION)));
    std::vector<BYTE> buffer(required);
    auto* info = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
    SetLastError(kUntouchedError);
    // One byte short gives ERROR_INSUFFICIENT_BUFFER. A null RequiredSize is accepted here and in
    // the next call.
    EXPECT_FALSE(SetupGetInfInformationA(source_.c_str(), INFINFO_INF_NAME_IS_ABSOLUTE, info, required - 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(SetupGetInfInformationA(source_.c_str(), INFINFO_INF_NAME_IS_ABSOLUTE, info, required, nullptr));
    SP_ORIGINAL_FILE_INFO_A original;
    std::memset(&original, 0, sizeof original);
    // cbSize must match the structure exactly. One byte too many is refused as a bad user buffer.
    original.cbSize = sizeof original + 1;
    SetLastError(kUntouchedError);
    EXPECT_FALSE(SetupQueryInfOriginalFileInformationA(info, 0, nullptr, &original));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
}

}  // namespace
