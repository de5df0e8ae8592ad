/*
 * Copies the text once, character by character, putting the next value in place of each
 * placeholder whose form matches while values remain.
 */
#include "ScriptFormat.h"

#include <cctype>
#include <cstring>

CStdString FormatPlaceholders(const CStdString& text, const std::vector<CStdString>& values, const char* markers) {
    CStdString out;
    size_t next = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // strchr also finds the terminating NUL, so a NUL inside the text must be kept from
        // counting as a marker.
        if (!std::strchr(markers, c) || c == '\0') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '-' || text[j] == '.'))
            ++j;
        if (j < text.size() && text[j] == 'l') ++j;
        if (j < text.size() && std::strchr("sdiu", text[j]) && next < values.size()) {
            out += values[next++];
            i = j + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}
