// The program's text type: a byte string in the ANSI code page with the
// formatting, sub-string, trimming, search and case-insensitive comparison
// members that the rest of the program relies on.
#pragma once

#include <cstdarg>
#include <locale>
#include <string>

class wxString;

// Case-insensitive comparison of two C strings: only A-Z fold, and the result
// is the difference of the first differing lowered bytes taken as signed
// chars, so bytes from 0x80 up sort before ASCII. Null counts as empty.
int ssicmp(const char* a, const char* b);

// Case-insensitive collation of two byte ranges (unsigned bytes, shorter
// first), returned with the operands exchanged: positive when a sorts before
// b, negative when b sorts before a.
int ssicoll(const char* a, int lengthA, const char* b, int lengthB);

class CStdString : public std::string {
public:
    using std::string::string;

    CStdString() = default;
    CStdString(const CStdString&) = default;
    CStdString(CStdString&&) noexcept = default;
    // Values below 0x10000 (null or a resource identifier) give an empty text.
    CStdString(const char* text);
    CStdString(const std::string& text) : std::string(text) {}
    CStdString(std::string&& text) noexcept : std::string(std::move(text)) {}

    CStdString& operator=(const CStdString&) = default;
    CStdString& operator=(CStdString&&) noexcept = default;
    CStdString& operator=(const std::string& text);
    CStdString& operator=(const char* text);
    CStdString& operator=(char c);

    CStdString& operator+=(const CStdString& text);
    CStdString& operator+=(const std::string& text);
    CStdString& operator+=(const char* text);
    CStdString& operator+=(char c);

    // printf-style formatting; output beyond 43008 characters is cut.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    CStdString Left(int count) const;
    CStdString Right(int count) const;
    CStdString Mid(int first, int count) const;
    CStdString Mid(int first) const;
    // Returns the new length.
    int Delete(int index, int count = 1);

    CStdString& TrimLeft();
    CStdString& TrimRight();
    CStdString& TrimLeft(char c);
    CStdString& TrimRight(char c);
    CStdString& TrimRight(const char* set);

    CStdString& MakeUpper();
    CStdString& MakeLower();
    CStdString& ToUpper(const std::locale& loc = std::locale());
    CStdString& ToLower(const std::locale& loc = std::locale());

    int Find(const char* sub, int start = 0) const;
    int ReverseFind(const char* sub, int start = -1) const;
    int Replace(const char* sub, const char* replacement);
    int Replace(char oldChar, char newChar);

    int CompareNoCase(const char* other) const;
    // Positive when this text sorts before other (the sign is reversed).
    int CollateNoCase(const char* other) const;
    bool EqualsNoCase(const char* other) const;

    // Extends the text with NULs to at least minLength characters and returns
    // a writable pointer to them.
    char* GetBuf(int minLength = -1);
    char* GetBufferSetLength(int length);

    // The one crossing between our text and the GUI toolkit's strings, both
    // ways, in the code page of the language in use (the machine's ANSI code
    // page before a language is loaded).
    wxString ToWxString() const;
    static CStdString FromWxString(const wxString& text);
};

CStdString operator+(const CStdString& a, const CStdString& b);
CStdString operator+(const CStdString& a, const char* b);
CStdString operator+(const char* a, const CStdString& b);
CStdString operator+(char a, const CStdString& b);
CStdString operator+(const CStdString& a, char b);

// Comparator of the case-insensitive maps keyed by text. It is true when b
// sorts before a, so such maps iterate in descending case-insensitive order;
// code that walks them depends on that order.
struct StdStringLessNoCase {
    bool operator()(const CStdString& a, const CStdString& b) const;
};
