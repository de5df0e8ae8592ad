/*
 * Small file and text helpers for tests: whole-file reads, existence checks, line splitting and
 * hex decoding.
 */
#include "FileUtil.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace testsupport {

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty range, so the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // A trailing "\n" adds no empty last line: "a\n\nb\n" gives "a", "", "b".
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SplitCrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string FromHex(const std::string& digits) {
    std::string bytes;
    // An odd last digit is skipped, and a pair that stoi cannot read throws.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace testsupport
