// Upper case in the machine's code page, as file and registry names compare.
#include <gtest/gtest.h>

#include <string>

#include "FactsImage.h"
#include "win32.h"

namespace {

using winshim_tests::FactsImage;
using winshim_tests::FactsOf;

std::string Upper(std::string text, DWORD count) {
    EXPECT_EQ(CharUpperBuffA(&text[0], count), count);
    return text;
}

TEST(TextCase, UpperCaseInTheMachinesCodePage) {
    const struct {
        UINT codePage;
        std::string text, upper;
    } cases[] = {
        {1252, "lib.dll", "LIB.DLL"},
        {1252, "gr\xFC\xDF" "e\\\xFC" "ber.dll", "GR\xDC\xDF" "E\\\xDC" "BER.DLL"},  // ß has no upper case of one letter
        {1252, "\xE9t\xE9 \xFF", "\xC9T\xC9 \x9F"},                             // ÿ -> Ÿ at 0x9F
        {1251, "\xE4\xF0\xE0\xE9\xE2\xE5\xF0", "\xC4\xD0\xC0\xC9\xC2\xC5\xD0"},  // драйвер
        {932, "a\x82\xA0" "b", "A\x82\xA0" "B"},                                 // あ stays, its bytes whole
        {932, "\x82\x81", "\x82\x60"},                                            // full-width a -> A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        winshim::MachineFacts facts = FactsOf("XP");
        facts.ansiCodePage = c.codePage;
        FactsImage image(facts);
        EXPECT_EQ(Upper(c.text, static_cast<DWORD>(c.text.size())), c.upper);
    }
}

TEST(TextCase, OnlyTheCountGivenChanges) {
    EXPECT_EQ(Upper("abc", 2), "ABc");
    EXPECT_EQ(Upper("", 0), "");
    SetLastError(0);
    EXPECT_EQ(CharUpperBuffA(nullptr, 3), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
