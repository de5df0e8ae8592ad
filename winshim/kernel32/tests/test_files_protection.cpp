// Windows' own files against programs' writes: Vista refuses them, as the
// files' owner TrustedInstaller does; 2000 and XP let them happen and put
// the original back at once, as Windows File Protection does, with a line
// in the journal; 95 to Me keep nothing.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "MachineImage.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"

namespace {

// The host file of a Windows path of drive C, each name found without
// regard to case.
std::string HostOf(const testsupport::MachineImage& image, const std::string& windowsPath) {
    // Start from the host folder that stands for drive C; only paths on drive C are handled.
    std::filesystem::path host = image.drive('c');
    // Drop the first three characters, the drive letter, colon and backslash, and walk what is
    // left. For example, "C:\WINDOWS\system32\expand.exe" is walked as "WINDOWS", then "system32",
    // then "expand.exe".
    std::istringstream names(windowsPath.substr(3));
    std::string name;
    while (std::getline(names, name, '\\')) {
        // If no entry matches, the name is kept as given. A missing file still yields a host path,
        // which the caller then finds absent with exists().
        std::string found = name;
        // With an error_code, a folder that does not exist gives an empty iteration instead of an
        // exception, so the rest of the names are appended unchanged.
        std::error_code ec;
        // If several entries differ only in case, the last one listed wins.
        for (const auto& entry : std::filesystem::directory_iterator(host, ec))
            if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) found = entry.path().filename();
        host /= found;
    }
    return host.string();
}

// A file that cannot be opened reads as an empty string. Callers can therefore compare a deleted
// or moved file against its non-empty original.
std::string Read(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Journal() { return Read(winshim::JournalPath()); }

// Counts the journal lines that report a restoration of this exact path text. The path must be
// written in the same case and form the journal uses, so it must match write.file.
size_t Restorations(const std::string& file) {
    const std::string line = "Windows File Protection: File replacement was attempted on the protected system file " +
                             file + ". This file was restored to the original version to maintain system stability.";
    const std::string journal = Journal();
    size_t count = 0;
    // The search restarts one character past each hit. The sentence is long and does not overlap
    // itself, so each journal line is counted once.
    for (size_t at = journal.find(line); at != std::string::npos; at = journal.find(line, at + 1)) ++count;
    return count;
}

// The share mode is 0 and the handle is closed before returning, even when the write fails. The
// third test shows that restoration happens at close, so it has already happened when this
// returns. The number of bytes written is not checked.
bool WriteWhole(const std::string& path, DWORD disposition, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) != 0;
    CloseHandle(h);
    return ok;
}

// Takes GetWindowsDirectoryA or GetSystemDirectoryA. It returns an empty string when the call
// fails (returns 0) or returns a length that does not fit, which means the buffer was too small.
std::string Folder(UINT (*get)(LPSTR, UINT)) {
    char buffer[MAX_PATH];
    const UINT length = get(buffer, sizeof buffer);
    return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// The three ways a version treats a write to its own files: kNot (allowed and kept), kRefused
// (denied outright) and kRestored (allowed, then undone).
enum class Kept { kNot, kRefused, kRestored };

TEST(WindowsFileProtection, EachWriteOfAFileOfWindowsAsItsWindowsKeepsIt) {
    const struct {
        const char* os;
        Kept kept;
    } versions[] = {{"98", Kept::kNot}, {"2000", Kept::kRestored}, {"XP", Kept::kRestored},
                    {"VISTA", Kept::kRefused}, {"VISTA64", Kept::kRefused}};
    for (const auto& version : versions) {
        SCOPED_TRACE(version.os);
        // A fresh image is made for each version before the folders are asked for, so Folder
        // reports that version's paths.
        testsupport::MachineImage image(version.os);
        const std::string windows = Folder(GetWindowsDirectoryA), system = Folder(GetSystemDirectoryA);
        // Source file for the copy and the replace-by-move writes.
        const std::string mine = "C:\\mine.bin";
        // Each entry pairs the Windows file to check with a lambda that performs one kind of
        // write. The lambdas capture the folder strings by reference.
        const struct {
            const char* what;
            std::string file;  // the file of Windows
            std::function<BOOL()> write;
        } writes[] = {
            {"open for writing", system + "\\expand.exe",
             [&] { return WriteWhole(system + "\\expand.exe", OPEN_EXISTING, "MZ mine") ? TRUE : FALSE; }},
            {"overwritten", system + "\\msiexec.exe",
             [&] { return WriteWhole(system + "\\msiexec.exe", CREATE_ALWAYS, "mine") ? TRUE : FALSE; }},
            {"copied over", windows + "\\Fonts\\tahoma.ttf",
             [&] { return CopyFileA(mine.c_str(), (windows + "\\Fonts\\tahoma.ttf").c_str(), FALSE); }},
            {"replaced by a move", windows + "\\inf\\ntprint.inf",
             [&] {
                 // The target is written in a different case from the listed file, so the
                 // protected file must be recognised without regard to case.
                 return MoveFileExA(mine.c_str(), (windows + "\\INF\\NTPRINT.INF").c_str(), MOVEFILE_REPLACE_EXISTING);
             }},
            {"moved away", windows + "\\Fonts\\marlett.ttf",
             [&] { return MoveFileExA((windows + "\\Fonts\\marlett.ttf").c_str(), "C:\\marlett.ttf", 0); }},
            {"deleted", system + "\\expand.exe", [&] { return DeleteFileA((system + "\\expand.exe").c_str()); }},
        };
        for (const auto& write : writes) {
            SCOPED_TRACE(write.what);
            // Recreated before every write because the replace-by-move consumes it; it is deleted
            // again at the end of the iteration.
            std::ofstream(HostOf(image, mine), std::ios::binary) << "mine";
            const std::string host = HostOf(image, write.file);
            // 95 to Me have no printer class INF.
            if (!std::filesystem::exists(host)) {
                // Only a version that keeps nothing may lack the file; a missing file under 2000,
                // XP or Vista fails here.
                EXPECT_EQ(version.kept, Kept::kNot);
                continue;
            }
            const std::string original = Read(host);
            // A non-empty original is what lets a later empty Read show that the file is gone.
            ASSERT_FALSE(original.empty());
            // The journal can already hold lines for this file (expand.exe is written twice), so
            // counts are compared with the value taken just before the write.
            const size_t before = Restorations(write.file);
            // Cleared so that the error read just after the call belongs to that call.
            SetLastError(0);
            const BOOL result = write.write();
            const DWORD error = GetLastError();
            std::ifstream there(host, std::ios::binary);
            // Presence is taken right after the write, while a delete or a move-away under 95 to
            // Me has left no file.
            const bool present = static_cast<bool>(there);
            there.close();
            switch (version.kept) {
                // Vista: the call fails with access denied, the bytes are untouched, and no
                // journal line is added.
                case Kept::kRefused:
                    EXPECT_FALSE(result);
                    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
                    EXPECT_EQ(Read(host), original);
                    EXPECT_EQ(Restorations(write.file), before);
                    break;
                // 2000 and XP: the call reports success, yet the original bytes are back and
                // exactly one restoration line is added.
                case Kept::kRestored:
                    EXPECT_TRUE(result);
                    EXPECT_EQ(Read(host), original);
                    EXPECT_EQ(Restorations(write.file), before + 1);
                    break;
                case Kept::kNot:
                    EXPECT_TRUE(result);
                    // Either the file is gone (deleted or moved away) or its contents differ from
                    // the original.
                    EXPECT_TRUE(!present || Read(host) != original);
                    EXPECT_EQ(Restorations(write.file), before);
                    // Put back by hand for the next write.
                    std::ofstream(host, std::ios::binary) << original;
                    break;
            }
            // Failures are ignored: after a move, mine.bin is already gone, and C:\marlett.ttf
            // exists only after the move-away.
            DeleteFileA(mine.c_str());
            DeleteFileA("C:\\marlett.ttf");
        }
        // Reading keeps nothing from happening, and a program's own file in
        // Windows' folders is the program's.
        HANDLE h = CreateFileA((system + "\\expand.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        // A read-only open of a protected file succeeds on every version, including Vista.
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
        // Two CREATE_ALWAYS writes in a row both succeed, and the second one's bytes stay.
        EXPECT_TRUE(WriteWhole(system + "\\acme.dll", CREATE_ALWAYS, "acme"));
        EXPECT_TRUE(WriteWhole(system + "\\acme.dll", CREATE_ALWAYS, "acme 2"));
        EXPECT_EQ(Read(HostOf(image, system + "\\acme.dll")), "acme 2");
        EXPECT_TRUE(DeleteFileA((system + "\\acme.dll").c_str()));
        // No restoration line is ever written for the program's own file.
        EXPECT_EQ(Journal().find("Windows File Protection: File replacement was attempted on the protected system file " +
                                 system + "\\acme.dll"),
                  std::string::npos);
    }
}

// A file of Windows renamed to another case of its own name is still the
// file: XP lets it be, Vista refuses it as any rename.
TEST(WindowsFileProtection, ANewCaseOfTheNameIsNoReplacement) {
    for (const char* os : {"XP", "VISTA"}) {
        SCOPED_TRACE(os);
        testsupport::MachineImage image(os);
        const std::string system = Folder(GetSystemDirectoryA);
        const std::string original = Read(HostOf(image, system + "\\expand.exe"));
        // Renames only to another case of the same name, in the same folder.
        const BOOL renamed = MoveFileExA((system + "\\expand.exe").c_str(), (system + "\\EXPAND.EXE").c_str(), 0);
        // Succeeds only on XP; Vista refuses it like any other rename.
        EXPECT_EQ(renamed != FALSE, std::string(os) == "XP");
        size_t files = 0;
        // Exactly one host entry may match the name without regard to case, so neither outcome
        // leaves a duplicate.
        for (const auto& entry : std::filesystem::directory_iterator(HostOf(image, system)))
            if (strcasecmp(entry.path().filename().c_str(), "expand.exe") == 0) ++files;
        EXPECT_EQ(files, 1u);
        EXPECT_EQ(Read(HostOf(image, system + "\\expand.exe")), original);
        // The journal holds no restoration line for this path, so a change of case alone is not
        // treated as a replacement.
        EXPECT_EQ(Restorations(system + "\\expand.exe"), 0u);
    }
}

// Windows File Protection puts the original back once the handle that
// changed the file closes: until then the program sees what it wrote.
TEST(WindowsFileProtection, TheOriginalComesBackWhenTheHandleCloses) {
    testsupport::MachineImage image("XP");
    const std::string file = Folder(GetSystemDirectoryA) + "\\expand.exe";
    const std::string original = Read(HostOf(image, file));
    // TRUNCATE_EXISTING empties the file as it opens. Together with the 4-byte write, this leaves
    // exactly "mine" on the host.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "mine", 4, &done, nullptr));
    // While the handle is open, the host shows the program's bytes and no journal line exists yet.
    EXPECT_EQ(Read(HostOf(image, file)), "mine");
    EXPECT_EQ(Restorations(file), 0u);
    CloseHandle(h);
    // Closing the handle puts the original back and adds the first journal line.
    EXPECT_EQ(Read(HostOf(image, file)), original);
    EXPECT_EQ(Restorations(file), 1u);
    // A handle that changed nothing puts nothing back.
    h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(Restorations(file), 1u);
}

}  // namespace
