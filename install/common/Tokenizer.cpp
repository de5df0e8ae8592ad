#include "Tokenizer.h"

Tokenizer::Tokenizer(const char* text, char separator, int flags)
    : m_remaining(text), m_separator(separator), m_flags(flags) {}

bool Tokenizer::HasMoreTokens() const { return !m_remaining.empty(); }

bool Tokenizer::NextToken(CStdString& out) {
    out.clear();
    if (m_flags & TrimLeading) m_remaining.TrimLeft();
    if (m_remaining.empty()) return false;

    char quote = '\0';
    if (m_remaining[0] == '"' || m_remaining[0] == '\'') quote = m_remaining[0];

    int start = 0;
    if ((m_flags & Quoted) && quote) {
        size_t closing = m_remaining.find(quote, 1);
        if (closing != CStdString::npos) start = static_cast<int>(closing);
    }

    int sep = findSeparator(start);
    if (sep < 0) {
        // The last field keeps its trailing white space.
        out.swap(m_remaining);
        m_remaining.clear();
    } else {
        out = m_remaining.Left(sep);
        m_remaining = m_remaining.Mid(sep + 1);
        out.TrimRight();
    }

    if ((m_flags & Quoted) && quote && out.size() >= 2 && out.front() == quote && out.back() == quote)
        out = out.Mid(1, static_cast<int>(out.size()) - 2);

    m_remaining.TrimLeft();
    return true;
}

void Tokenizer::GetAllTokens(std::vector<CStdString>& out) {
    out.clear();
    CStdString token;
    while (HasMoreTokens()) {
        NextToken(token);
        out.push_back(token);
    }
}

int Tokenizer::findSeparator(int start) {
    size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    for (;;) {
        size_t pos = m_remaining.find(m_separator, from);
        if (pos == CStdString::npos) return -1;
        if (!(m_flags & BackslashEscape) || pos == 0 || m_remaining[pos - 1] != '\\') return static_cast<int>(pos);
        // Escaped: drop the backslash; the separator moves one place left.
        m_remaining.erase(pos - 1, 1);
        from = pos;
    }
}
