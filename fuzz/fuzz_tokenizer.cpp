// The tokenizer: the first byte is the separator, the second the flags.
#include <cstdint>
#include <vector>

#include "Tokenizer.h"

// Inputs shorter than two bytes have no separator and flags byte, so they return before any
// tokenizer is built.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const char separator = static_cast<char>(data[0]);
    // Only the three known flag bits pass, so stray bits of the second byte never reach the
    // tokenizer.
    const int flags = data[1] & (Tokenizer::Quoted | Tokenizer::TrimLeading | Tokenizer::BackslashEscape);
    std::vector<CStdString> all;
    Tokenizer(text.c_str(), separator, flags).GetAllTokens(all);
    Tokenizer one(text.c_str(), separator, flags);
    CStdString token;
    // The count caps the loop at one step more than the text has characters, so a tokenizer that
    // never reports its end still stops.
    for (size_t n = 0; one.HasMoreTokens() && n <= text.size() + 1; ++n) one.NextToken(token);
    // Subtracting 128 from the flags byte gives starting values from -128 to 127, negative ones
    // included.
    Tokenizer(text.c_str(), separator, flags).findSeparator(static_cast<int>(data[1]) - 128);
    return 0;
}
