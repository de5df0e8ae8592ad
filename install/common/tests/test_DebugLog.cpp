#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DebugLog.h"
#include "FileUtil.h"
#include "TempDir.h"

using testsupport::ReadFileBytes;
using testsupport::SplitCrLfLines;
using testsupport::TempDir;

namespace {

const char kTimeFormat[] = "%A, %B %d, %Y %X";

TEST(DebugLog, LinesBeforeTheFileIsNamedAreDropped) {
    TempDir dir;
    GetDebugLog().SetFileName("");
    GetDebugLog() << "Early::Line: lost" << std::endl;
    GetDebugLog() << "Flushed::Text: lost" << std::flush;
    GetDebugLog().SetFileName(dir.file("a.log"));
    EXPECT_EQ(GetDebugLog().GetFileName(), dir.file("a.log"));
    GetDebugLog() << "Late::Line: kept" << std::endl;
    EXPECT_EQ(ReadFileBytes(dir.file("a.log")), "Late::Line: kept\r\n");
}

TEST(DebugLog, EachLineIsAppendedAndTheFileRecreated) {
    TempDir dir;
    std::string path = dir.file("b.log");
    GetDebugLog().SetFileName(path);
    GetDebugLog() << "One::Line: first" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "One::Line: first\r\n");
    std::remove(path.c_str());
    GetDebugLog() << "Two::Line: second" << "\n\tdetail" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "Two::Line: second\r\n\tdetail\r\n");
    GetDebugLog().SetFileName("");
    GetDebugLog() << "Three::Line: not written" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "Two::Line: second\r\n\tdetail\r\n");
}

TEST(DebugLog, FlushedTextWithoutLineFeedIsWrittenUnchanged) {
    TempDir dir;
    std::string path = dir.file("c.log");
    GetDebugLog().SetFileName(path);
    GetDebugLog() << "no line feed" << std::flush;
    EXPECT_EQ(ReadFileBytes(path), "no line feed");
    GetDebugLog() << " continued" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "no line feed continued\r\n");
}

TEST(DebugLog, UnopenableFileLosesTheLineSilently) {
    TempDir dir;
    GetDebugLog().SetFileName(dir.file("missing-folder/d.log"));
    GetDebugLog() << "Lost::Line: x" << std::endl;
    EXPECT_TRUE(GetDebugLog().good());
    std::string path = dir.file("d.log");
    GetDebugLog().SetFileName(path);
    GetDebugLog() << "Kept::Line: y" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "Kept::Line: y\r\n");
}

TEST(DebugLog, BannerAndFinishLineByteForByte) {
    TempDir dir;
    std::string path = dir.file("banner.log");
    GetDebugLog().SetFileName(path);
    CStdString before = GetTimeString(kTimeFormat);
    GetDebugLog().WriteStartBanner("C:\\Pkg\\Uninstall.exe", "10.5.0", "Uninstall GUI", "");
    GetDebugLog().WriteFinishLine("Uninstall");
    CStdString after = GetTimeString(kTimeFormat);

    std::vector<std::string> lines = SplitCrLfLines(ReadFileBytes(path));
    ASSERT_EQ(lines.size(), 9u);
    const std::string top = "/" + std::string(71, '-') + "\\";
    const std::string bottom = "\\" + std::string(71, '-') + "/";
    EXPECT_EQ(lines[0], "*");
    EXPECT_EQ(lines[1], top);
    EXPECT_EQ(lines[1].size(), 73u);
    EXPECT_TRUE(lines[2] == "| " + before || lines[2] == "| " + after) << lines[2];
    EXPECT_EQ(lines[3], "| C:\\Pkg\\Uninstall.exe");
    EXPECT_EQ(lines[4], "| Version: 10.5.0");
    EXPECT_EQ(lines[5], "| Uninstall GUI");
    EXPECT_EQ(lines[6], "| ");  // an empty argument still gives its line
    EXPECT_EQ(lines[7], bottom);
    EXPECT_EQ(lines[7].size(), 73u);
    EXPECT_TRUE(lines[8] == "* Finished Uninstall : " + before || lines[8] == "* Finished Uninstall : " + after)
        << lines[8];
    std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(DebugLog, SeveralThreadsWriteWholeLinesOnly) {
    TempDir dir;
    std::string path = dir.file("threads.log");
    GetDebugLog().SetFileName(path);
    const int kThreads = 8;
    const int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                GetDebugLog() << "Worker::Run: thread " << t << " line " << i << " " << std::string(40, 'a' + t)
                              << std::endl;
        });
    }
    for (std::thread& th : threads) th.join();

    std::vector<std::string> lines = SplitCrLfLines(ReadFileBytes(path));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> seen(lines.begin(), lines.end());
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i) {
            std::string want = "Worker::Run: thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                               std::string(40, static_cast<char>('a' + t));
            EXPECT_EQ(seen.count(want), 1u) << want;
        }
}

TEST(DebugLog, PartialLineOfAnEndingThreadIsWritten) {
    TempDir dir;
    std::string path = dir.file("exit.log");
    GetDebugLog().SetFileName(path);
    std::thread([] { GetDebugLog() << "Worker::Run: no line end"; }).join();
    EXPECT_EQ(ReadFileBytes(path), "Worker::Run: no line end");
}

TEST(DebugLog, SystemErrorText) {
    CStdString two = GetSystemErrorText(2);
    EXPECT_EQ(two, "The system cannot find the file specified.\r");
    EXPECT_TRUE(GetSystemErrorText(0x7654321).empty());
}

}  // namespace
