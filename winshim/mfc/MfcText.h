// The class library's string and the one place where its text crosses into
// the toolkit: bytes of the resources' code page both ways.
#pragma once

#include <string>

#include "win32.h"

class wxString;

class CString : public std::string {
public:
    CString() = default;
    CString(const char* text) : std::string(text ? text : "") {}  // NOLINT: as the class library's
    CString(const std::string& text) : std::string(text) {}        // NOLINT
    CString(const char* text, size_t n) : std::string(text, n) {}
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
    // printf-style; the arguments are plain C types.
    void Format(const char* format, ...);
    // The string of the program's resources; FALSE when it has none.
    BOOL LoadString(UINT id);
    int Find(const char* text, int start = 0) const;
    CString Left(int n) const;
    CString Mid(int start) const;
    void Replace(const char* from, const char* to);
};

namespace mfc {

wxString ToWx(const std::string& text);
std::string FromWx(const wxString& text);
// A UTF-8 text of the resources in their code page.
std::string FromUtf8(const char* text);

}  // namespace mfc
