#include "Tokenizer.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

Tokenizer::Tokenizer(const char* text, char separator, int flags)
    : m_text(text), m_separator(separator), m_flags(flags) {}

bool Tokenizer::HasMoreTokens() const { return m_pos < m_text.size(); }

void Tokenizer::skipBlanks() {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
}

bool Tokenizer::NextToken(CStdString& out) {
    out.clear();
    if (m_flags & TrimLeading) skipBlanks();
    if (m_pos >= m_text.size()) return false;

    char quote = '\0';
    if (m_text[m_pos] == '"' || m_text[m_pos] == '\'') quote = m_text[m_pos];

    size_t from = m_pos;
    if ((m_flags & Quoted) && quote) {
        const size_t closing = m_text.find(quote, m_pos + 1);
        if (closing != CStdString::npos) from = closing;
    }

    // The text stays as it was given and the field is copied out of it in
    // pieces, an escaping backslash left out between them: a line of many
    // fields or escapes costs its length, not its length for every field.
    size_t copied = m_pos;
    for (;;) {
        const size_t sep = m_text.find(m_separator, from);
        if (sep == CStdString::npos) {
            // The last field keeps its trailing white space.
            out.append(m_text, copied, CStdString::npos);
            m_pos = m_text.size();
            break;
        }
        if ((m_flags & BackslashEscape) && sep > m_pos && m_text[sep - 1] == '\\') {
            // Escaped: the backslash goes, the separator is part of the field.
            out.append(m_text, copied, sep - 1 - copied);
            copied = sep;
            from = sep + 1;
            continue;
        }
        out.append(m_text, copied, sep - copied);
        m_pos = sep + 1;
        out.TrimRight();
        break;
    }

    if ((m_flags & Quoted) && quote && out.size() >= 2 && out.front() == quote && out.back() == quote)
        out = out.Mid(1, static_cast<int>(out.size()) - 2);

    skipBlanks();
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
    size_t from = m_pos + (start < 0 ? 0 : static_cast<size_t>(start));
    for (;;) {
        const size_t pos = from < m_text.size() ? m_text.find(m_separator, from) : CStdString::npos;
        if (pos == CStdString::npos) return -1;
        if (!(m_flags & BackslashEscape) || pos == m_pos || m_text[pos - 1] != '\\')
            return static_cast<int>(pos - m_pos);
        // Escaped: drop the backslash; the separator moves one place left.
        m_text.erase(pos - 1, 1);
        from = pos;
    }
}
