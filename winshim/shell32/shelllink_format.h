// The binary form of a shell link file (".lnk"): a 0x4C-byte header with the
// class id of the link object, the location of the target (LinkInfo), the
// texts (StringData) and a terminal block. Texts are kept here in the ANSI
// code page; the file holds them in UTF-16 (as the NT family writes them) or
// in the ANSI code page (as Windows 95, 98 and Me write them).
#pragma once

#include <string>

#include "winshim/types.h"

namespace winshim::detail {

// LinkFlags of the header.
constexpr DWORD kHasLinkTargetIDList = 0x00000001;
constexpr DWORD kHasLinkInfo = 0x00000002;
constexpr DWORD kHasName = 0x00000004;
constexpr DWORD kHasRelativePath = 0x00000008;
constexpr DWORD kHasWorkingDir = 0x00000010;
constexpr DWORD kHasArguments = 0x00000020;
constexpr DWORD kHasIconLocation = 0x00000040;
constexpr DWORD kIsUnicode = 0x00000080;

constexpr DWORD kLinkHeaderSize = 0x4C;

struct ShellLinkData {
    // What the header tells of the target when the link was made.
    DWORD fileAttributes = 0;
    FILETIME creationTime{};
    FILETIME accessTime{};
    FILETIME writeTime{};
    DWORD fileSize = 0;
    int iconIndex = 0;
    int showCommand = 1;  // SW_SHOWNORMAL
    WORD hotkey = 0;
    // The target: "C:\dir\file" on a drive, "\\server\share\dir\file" on a
    // share. Empty: no LinkInfo.
    std::string targetPath;
    UINT driveType = 3;  // DRIVE_FIXED
    DWORD driveSerial = 0;
    std::string volumeLabel;
    std::string description;
    std::string relativePath;
    std::string workingDirectory;
    std::string arguments;
    std::string iconLocation;
};

// The file's bytes; texts in UTF-16 when unicode, else as they are.
std::string EncodeShellLink(const ShellLinkData& link, bool unicode, UINT codePage);

// False when the bytes are not a shell link or end too early.
bool DecodeShellLink(const std::string& bytes, UINT codePage, ShellLinkData& out);

// The link's LinkFlags as the encoder sets them for these data.
DWORD ShellLinkFlags(const ShellLinkData& link, bool unicode);

// The target relative to the folder of the link file (".\name",
// "..\dir\name"); empty when they lie on different volumes.
std::string RelativeTargetPath(const std::string& linkFile, const std::string& target);

}  // namespace winshim::detail
