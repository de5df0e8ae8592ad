// Upper case of ANSI text in the machine's code page (CharUpperBuffA).
#include <string>

#include "conformance.h"

namespace {

std::string Upper(std::string text, DWORD count) {
    EXPECT_EQ(CharUpperBuffA(&text[0], count), count);
    return text;
}

TEST(TextCase, LettersOfCodePage1252) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are in code page 1252";
    EXPECT_EQ(Upper("lib.dll", 7), "LIB.DLL");
    EXPECT_EQ(Upper("gr\xFC\xDF" "e\\\xFC" "ber.dll", 14), "GR\xDC\xDF" "E\\\xDC" "BER.DLL");
    EXPECT_EQ(Upper("\xE9t\xE9 \xFF", 5), "\xC9T\xC9 \x9F");
    EXPECT_EQ(Upper("abc", 2), "ABc");
}

}  // namespace
