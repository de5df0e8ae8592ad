/*
 * Exercises TextFile's reading and writing in its two encodings, DetectTextEncoding's check of the
 * leading bytes, and FindFile's walk over directory entries. Every case runs on files that the
 * imagefiles helpers place first. Reading and writing are driven from tables that give the bytes,
 * the encoding and the lines or bytes expected. A TextFile is opened, used and closed in that
 * order, and a failed Open leaves it closed and ready to open again. FindFile is read by testing
 * its more flag, taking the current entry, then calling Next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FindFile.h"
#include "ImageFiles.h"
#include "TextFile.h"
#include "win32.h"

using imagefiles::LogCapture;
using imagefiles::Utf16Le;
using Lines = std::vector<std::string>;

namespace {

// Every line that ReadString gives, checking that the end stays the end.
Lines ReadAll(TextFile& file) {
    Lines lines;
    CStdString line;
    while (file.ReadString(line)) lines.push_back(line);
    // When ReadString returns false it must also have emptied the line, and a further call must
    // keep returning false.
    EXPECT_TRUE(line.empty());
    EXPECT_FALSE(file.ReadString(line));
    return lines;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    // From the case names, 1 marks an ANSI file and 2 a UTF-16 file that begins with its byte
    // order mark.
    int encoding;  // detected
    Lines lines;
};

TEST(TextFile, ReadsLinesOfBothEncodingsWithDetection) {
    // In the carriage return case, "a\r\r\n" loses only the CR directly before LF, giving "a\r",
    // and the lone CR in "b\rc\n" is not a line end. In the NUL case the line is cut at the zero
    // byte, so "cd" never appears. A UTF-16 character outside the code page becomes "?", while the
    // others map to single ANSI bytes.
    const ReadCase cases[] = {
        {"crlf", "a\r\nb\r\n", 1, {"a", "b"}},
        {"bare line feeds, last line unended", "a\nb", 1, {"a", "b"}},
        {"empty line inside", "a\r\n\r\nb\r\n", 1, {"a", "", "b"}},
        {"one carriage return removed", "a\r\r\nb\rc\n", 1, {"a\r", "b\rc"}},
        {"line ends at its first NUL", std::string("ab\0cd\r\nx\n", 9), 1, {"ab", "x"}},
        {"empty file", "", 1, {}},
        {"one byte", "x", 1, {"x"}},
        {"ANSI bytes pass unchanged", "caf\xE9\r\n", 1, {"caf\xE9"}},
        {"utf-16 crlf", Utf16Le(u"a\r\nb\r\n"), 2, {"a", "b"}},
        {"utf-16 bare line feeds", Utf16Le(u"x\n\ny"), 2, {"x", "", "y"}},
        {"utf-16 to the ANSI code page", Utf16Le(u"caf\u00e9=\u20ac\r\n"), 2, {"caf\xE9=\x80"}},
        {"utf-16 without an ANSI form", Utf16Le(u"\u4e2d\r\n"), 2, {"?"}},
        {"utf-16 last odd byte ignored", Utf16Le(u"a\nb") + "c", 2, {"a", "b"}},
        {"utf-16 mark alone", Utf16Le(u""), 2, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::Put("C:\\text\\read.txt", c.bytes);
        EXPECT_EQ(DetectTextEncoding("C:\\text\\read.txt"), c.encoding);
        TextFile file;
        // Encoding 0 asks Open to detect the encoding, which must match what DetectTextEncoding
        // reported.
        ASSERT_TRUE(file.Open("C:\\text\\read.txt", TextFile::ModeRead, 0));
        EXPECT_EQ(file.GetEncoding(), c.encoding);
        EXPECT_EQ(ReadAll(file), c.lines);
        EXPECT_TRUE(file.Close());
        // Close keeps the encoding that was in use.
        EXPECT_EQ(file.GetEncoding(), c.encoding);
    }
}

// Only FF FE at the start counts: a lone FF, the reversed FE FF and an empty file all give 1,
// while a missing file or an empty path gives 0. The upper-case FEFF.TXT path shows that the
// lookup ignores case.
TEST(TextFile, DetectsTheByteOrderMarkOnly) {
    imagefiles::Put("C:\\text\\ff.txt", "\xFF");
    imagefiles::Put("C:\\text\\fffe.txt", "\xFF\xFE");
    imagefiles::Put("C:\\text\\feff.txt", "\xFE\xFFxy");
    imagefiles::Put("C:\\text\\empty.txt", "");
    EXPECT_EQ(DetectTextEncoding("C:\\text\\ff.txt"), 1);
    EXPECT_EQ(DetectTextEncoding("C:\\text\\fffe.txt"), 2);
    EXPECT_EQ(DetectTextEncoding("C:\\text\\FEFF.TXT"), 1);
    EXPECT_EQ(DetectTextEncoding("C:\\text\\empty.txt"), 1);
    EXPECT_EQ(DetectTextEncoding("C:\\text\\missing.txt"), 0);
    EXPECT_EQ(DetectTextEncoding(""), 0);
}

TEST(TextFile, GivenEncodingIsUsedAsGiven) {
    // UTF-16 given: the first two bytes are skipped whatever they are.
    imagefiles::Put("C:\\text\\given.txt", Utf16Le(u"zz\r\n", false));
    TextFile file;
    // An encoding given to Open is not checked against the file: with 2 the first two bytes are
    // dropped as if they were the mark, so "zz" without a mark reads as "z".
    ASSERT_TRUE(file.Open("C:\\text\\given.txt", TextFile::ModeRead, 2));
    EXPECT_EQ(ReadAll(file), Lines({"z"}));
    // ANSI given for a UTF-16 file: the mark and the zero bytes are text.
    imagefiles::Put("C:\\text\\given.txt", Utf16Le(u"ab\n"));
    ASSERT_TRUE(file.Open("C:\\text\\given.txt", TextFile::ModeRead, 1));
    // Read as ANSI, the bytes FF FE 'a' 0 'b' 0 form a line that is cut at the zero after 'a'.
    EXPECT_EQ(ReadAll(file), Lines({"\xFF\xFE" "a"}));
}

struct WriteCase {
    const char* name;
    bool exists;
    std::string existingBytes;
    // From the cases, 1 writes the file from its start and 2 appends to it; an encoding of 0 takes
    // the encoding of a file already there.
    int mode;
    int encoding;
    std::vector<const char*> texts;
    std::string bytes;
};

TEST(TextFile, WritesAndAppendsByteExact) {
    // A CR is put in front of each LF without looking for one already there, so "a\r\n" becomes
    // "a\r\r\n". A UTF-16 file written fresh starts with the mark, while an append to a file with
    // content adds text only. In the last case detection reads the old file's mark even though
    // mode 1 then empties it.
    const WriteCase cases[] = {
        {"ansi line feeds become crlf", false, "", 1, 1, {"a\nb"}, "a\r\nb"},
        {"carriage return kept in front", false, "", 1, 1, {"a\r\n"}, "a\r\r\n"},
        {"ansi bytes unchanged", false, "", 1, 1, {"caf\xE9\n"}, "caf\xE9\r\n"},
        {"write empties the file", true, "old text\r\n", 1, 1, {"new\n"}, "new\r\n"},
        {"utf-16 write starts with the mark", false, "", 1, 2, {"a\n", "\xE9"}, Utf16Le(u"a\r\n\u00e9")},
        {"utf-16 append to a missing file", false, "", 2, 2, {"k=v\n"}, Utf16Le(u"k=v\r\n")},
        {"utf-16 append writes no second mark", true, Utf16Le(u"one\r\n"), 2, 2, {"two\n"},
         Utf16Le(u"one\r\ntwo\r\n")},
        {"append detects the file's encoding", true, Utf16Le(u"one\r\n"), 2, 0, {"two\n"}, Utf16Le(u"one\r\ntwo\r\n")},
        {"ansi append", true, "one\r\n", 2, 1, {"two\n"}, "one\r\ntwo\r\n"},
        {"write with detection keeps the file's encoding", true, Utf16Le(u"old"), 1, 0, {"n"}, Utf16Le(u"n")},
    };
    imagefiles::MakeFolder("C:\\text");
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* path = "C:\\text\\write.txt";
        // Each case starts with no file unless it asks for existing bytes.
        DeleteFileA(path);
        if (c.exists) imagefiles::Put(path, c.existingBytes);
        TextFile file;
        ASSERT_TRUE(file.Open(path, c.mode, c.encoding));
        for (const char* text : c.texts) EXPECT_TRUE(file.WriteString(text));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(imagefiles::Get(path), c.bytes);
    }
}

struct OpenFailure {
    const char* name;
    const char* path;
    // Mode 0 is used only on paths that must already exist.
    int mode;
    int encoding;
    Lines log;
};

TEST(TextFile, OpenFailuresAndTheirMessages) {
    imagefiles::Put("C:\\text\\present.txt", "x\r\n");
    // A missing file is reported only when the caller named an encoding; with detection the
    // failure is silent. An empty path fails without a message even with an encoding given.
    const OpenFailure cases[] = {
        {"missing file, detection: silent", "C:\\text\\missing.txt", 0, 0, {}},
        {"missing file, encoding given", "C:\\text\\missing.txt", 0, 1,
         {"TextFile::Open: open of C:\\text\\missing.txt failed."}},
        {"new file without an encoding: silent", "C:\\text\\new.txt", 1, 0, {}},
        {"append to a new file without an encoding: silent", "C:\\text\\new.txt", 2, 0, {}},
        {"missing folder", "C:\\nowhere\\new.txt", 1, 1, {"TextFile::Open: open of C:\\nowhere\\new.txt failed."}},
        {"unknown mode", "C:\\text\\present.txt", 3, 0,
         {"TextFile::Open: file C:\\text\\present.txt: attempted to open with an unknown mode: 3"}},
        {"empty path", "", 0, 1, {}},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        TextFile file;
        EXPECT_FALSE(file.Open(c.path, c.mode, c.encoding));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(log.Lines(), c.log);
    }
    // Writes and appends with encoding 0 fail on a path that does not exist and create nothing
    // there.
    EXPECT_FALSE(imagefiles::Exists("C:\\text\\new.txt"));
}

TEST(TextFile, FailedOpenClosesTheFileThatWasOpen) {
    imagefiles::Put("C:\\text\\first.txt", "first\r\n");
    TextFile file;
    ASSERT_TRUE(file.Open("C:\\text\\first.txt", TextFile::ModeRead, 0));
    // Open on a second path first closes the file already open, so its failure leaves nothing open
    // rather than the first file.
    EXPECT_FALSE(file.Open("C:\\text\\missing.txt", TextFile::ModeRead, 0));
    EXPECT_FALSE(file.IsOpen());
    CStdString line = "untouched";
    // A read on the closed object fails and clears the caller's string.
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_TRUE(line.empty());
    // A closed object opens again.
    ASSERT_TRUE(file.Open("C:\\text\\first.txt", TextFile::ModeRead, 0));
    EXPECT_EQ(ReadAll(file), Lines({"first"}));
}

TEST(TextFile, UnsupportedEncodingAndEmptyTextAreRefused) {
    imagefiles::Put("C:\\text\\odd.txt", "x\r\n");
    LogCapture log;
    TextFile file;
    // Open accepts encoding 3; the refusal and its log line come only at the first ReadString or
    // WriteString.
    ASSERT_TRUE(file.Open("C:\\text\\odd.txt", TextFile::ModeRead, 3));
    CStdString line;
    EXPECT_FALSE(file.ReadString(line));
    ASSERT_TRUE(file.Open("C:\\text\\odd2.txt", TextFile::ModeWrite, 3));
    EXPECT_FALSE(file.WriteString("x"));
    ASSERT_TRUE(file.Open("C:\\text\\odd3.txt", TextFile::ModeWrite, 1));
    // Empty text fails without a message and writes nothing, so the file closes empty.
    EXPECT_FALSE(file.WriteString(""));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(imagefiles::Get("C:\\text\\odd3.txt"), "");
    EXPECT_EQ(log.Lines(), Lines({"TextFile::ReadString: unsupported encoding type!",
                                  "TextFile::WriteString: unsupported encoding type!"}));
}

// The names that a search yields, dots skipped, sorted.
Lines SearchNames(const CStdString& pattern, Lines* paths = nullptr) {
    Lines names;
    FindFile find{PathObject(pattern)};
    // more tells whether the current entry is valid; Next moves on and returns false once the
    // entries are used up.
    while (find.more) {
        if (!find.IsDots()) {
            names.push_back(find.GetFileName());
            if (paths) paths->push_back(find.GetPath().GetFullPath());
        }
        find.Next();
    }
    EXPECT_FALSE(find.Next());
    // std::sort compares bytes, so the upper-case "B.INF" sorts before "a.inf".
    std::sort(names.begin(), names.end());
    if (paths) std::sort(paths->begin(), paths->end());
    return names;
}

TEST(FindFile, WalksTheEntriesThatMatchThePattern) {
    imagefiles::Put("C:\\find\\a.inf", "a");
    imagefiles::Put("C:\\find\\B.INF", "b");
    imagefiles::Put("C:\\find\\c.txt", "c");
    imagefiles::MakeFolder("C:\\find\\sub.inf");
    Lines paths;
    // The match ignores case and also takes folders, so the folder sub.inf is listed with the two
    // files.
    EXPECT_EQ(SearchNames("C:\\find\\*.inf", &paths), Lines({"B.INF", "a.inf", "sub.inf"}));
    EXPECT_EQ(paths, Lines({"C:\\find\\B.INF", "C:\\find\\a.inf", "C:\\find\\sub.inf"}));
    EXPECT_EQ(SearchNames("C:\\FIND\\c.*"), Lines({"c.txt"}));
    EXPECT_EQ(SearchNames("C:\\find\\*"), Lines({"B.INF", "a.inf", "c.txt", "sub.inf"}));

    // A pattern naming one entry yields that entry, with its attributes and size in findData;
    // c.txt holds one byte.
    FindFile folder{PathObject("C:\\find\\sub.inf")};
    ASSERT_TRUE(folder.more);
    EXPECT_FALSE(folder.IsDots());
    EXPECT_NE(folder.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindFile file{PathObject("C:\\find\\c.txt")};
    ASSERT_TRUE(file.more);
    EXPECT_EQ(file.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(file.findData.nFileSizeLow, 1u);
}

TEST(FindFile, PatternThatMatchesNothingHasNoEntry) {
    imagefiles::Put("C:\\find2\\a.txt", "a");
    // An extension with no match, a missing folder and a missing file all start with more false,
    // and Next does not change that.
    for (const char* pattern : {"C:\\find2\\*.inf", "C:\\nowhere\\*.*", "C:\\find2\\b.txt"}) {
        SCOPED_TRACE(pattern);
        FindFile find{PathObject(pattern)};
        EXPECT_FALSE(find.more);
        EXPECT_FALSE(find.Next());
        EXPECT_FALSE(find.more);
    }
}

}  // namespace
