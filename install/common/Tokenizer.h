// Splits one line of text into fields at a separator character.
#pragma once

#include <vector>

#include "CStdString.h"

class Tokenizer {
public:
    enum {
        Quoted = 0x01,          // a field in double or single quotes may hold the separator
        TrimLeading = 0x02,     // white space ahead of the first field is removed too
        BackslashEscape = 0x04  // a backslash right before a separator escapes it
    };

    Tokenizer(const char* text, char separator, int flags = 0);

    bool HasMoreTokens() const;
    bool NextToken(CStdString& out);
    void GetAllTokens(std::vector<CStdString>& out);

    // Index of the next separator at or after start in the remaining text,
    // -1 when there is none. Removes escaping backslashes on the way.
    int findSeparator(int start);

private:
    void skipBlanks();

    CStdString m_text;  // as given; what is left begins at m_pos
    size_t m_pos = 0;
    char m_separator;
    int m_flags;
};
