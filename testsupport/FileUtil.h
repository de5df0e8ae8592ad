#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// Splits at "\r\n"; a final part without its line end is returned too.
std::vector<std::string> SplitCrLfLines(const std::string& bytes);
// Splits at "\n", a "\r" before it dropped; a final part without its line
// end is returned too.
std::vector<std::string> SplitLines(const std::string& text);
// The bytes that pairs of hexadecimal digits spell ("0d0a" -> CR LF).
std::string FromHex(const std::string& digits);

}  // namespace testsupport
