// The host-name library that the VerifyHostName tests put into their images
// as "*hcp.dll". It answers by the candidate name, so that one library shows
// every kind of answer.
#include <cstring>
#include <string>

#include "winshim/types.h"

namespace {

// Too small a buffer: 122 with the size needed, the end included; else the
// name and its length.
DWORD Answer(const std::string& text, char* buffer, DWORD size, DWORD* length) {
    if (size < text.size() + 1) {
        *length = static_cast<DWORD>(text.size() + 1);
        return 122;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return 0;
}

}  // namespace

extern "C" DWORD ResolveHostName(char* name, char* buffer, DWORD size, DWORD* length) {
    const std::string candidate = name;
    if (candidate == "alias") return Answer("printhost", buffer, size, length);
    // Longer than the first buffer of 32 characters.
    if (candidate == "longalias") return Answer("a-host-name-of-forty-characters-exactly", buffer, size, length);
    if (candidate == "same") return Answer("MYPC", buffer, size, length);
    if (candidate == "toosmall") {
        *length = 0;
        return 122;
    }
    if (candidate == "denied") return 5;
    if (candidate == "unknown") {
        *length = 0;
        return 0;
    }
    // Fills the whole buffer without an end and claims far more.
    if (candidate == "overlong") {
        std::memset(buffer, 'x', size);
        *length = 100000;
        return 0;
    }
    return 1722;
}
