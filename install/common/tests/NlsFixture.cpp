/*
 * Copies the language-text fixture from the test data folder into C:\Setup\Config\NLS of the image
 * through imagefiles::Put, and rewrites the image's machine facts in place. ChangeFacts reads the
 * facts, lets the caller edit them, writes them back and then resets the layer state, so later
 * calls work from the new facts. Wide converts a code page's bytes to UTF-16 with
 * MultiByteToWideChar, first asking for the size and then filling the text.
 */
#include "NlsFixture.h"

#include <gtest/gtest.h>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "win32.h"

namespace nlsfixture {

namespace {

const char* const kAllFiles[] = {"en.nls",  "de.nls",     "ja.nls",  "zh_HK.nls",   "ru.nls",
                                 "el.nls",  "Common.nls", "OEM.nls", "LangConv.ini"};

}  // namespace

PathObject Folder() {
    PathObject folder;
    folder.SetDir(kFolder);
    return folder;
}

void Install(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string bytes = testsupport::ReadFileBytes(std::string(COMMON_TEST_DATA "/nls/") + name);
        if (bytes.empty()) bytes = "[Global]\r\nTitle=" + name + "\r\n";
        imagefiles::Put(std::string(kFolder) + "\\" + name, bytes);
    }
}

void InstallAll() { Install(std::vector<std::string>(std::begin(kAllFiles), std::end(kAllFiles))); }

void ChangeFacts(const std::function<void(winshim::MachineFacts&)>& change) {
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(winshim::ImageRoot(), facts));
    change(facts);
    ASSERT_TRUE(winshim::WriteMachineFacts(winshim::ImageRoot(), facts));
    winshim::ResetLayerState();
}

std::u16string Wide(const std::string& text, unsigned codePage) {
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // MultiByteToWideChar also returns zero for an empty input, so an empty text gives the marker
    // rather than an empty result.
    if (n <= 0) return u"<not convertible>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

}  // namespace nlsfixture
