// The .reg text format ("Windows Registry Editor Version 5.00", also the older
// "REGEDIT4"), read into and written from the registry of the image in use.
#pragma once

#include <string>

namespace winshim {

// Applies a .reg text to the registry. The text may be UTF-16LE with its
// byte-order mark, UTF-8, or (REGEDIT4) ANSI. Everything is applied in one
// transaction: on malformed input nothing changes and error names the line.
bool ImportRegText(const std::string& bytes, std::string& error);
bool ImportRegFile(const std::string& hostPath, std::string& error);

// The key (a full path such as "HKLM\Software\Vendor") and everything below
// it as .reg 5.00 text (UTF-8, CR LF line ends). False when it does not exist.
bool ExportRegKey(const std::string& keyPath, std::string& text, std::string& error);

// The same as UTF-16LE with a byte-order mark, as Windows writes .reg files.
std::string RegTextToUtf16File(const std::string& utf8Text);

}  // namespace winshim
