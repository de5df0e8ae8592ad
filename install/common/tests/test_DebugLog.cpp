/*
 * Tests the process-wide debug log reached through GetDebugLog. Lines reach a file only once a
 * Windows path names it, and each std::endl or embedded line feed arrives as CR LF. Every test
 * first names a file of its own in a fresh C:\logs of a private machine image, because the log
 * object outlives each test and keeps the last name it was given. The tests also fix the start
 * banner and finish line byte for byte, check that lines from several threads never mix, that an
 * ending thread's unfinished line is written, and how system error codes become text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DebugLog.h"
#include "FileUtil.h"
#include "MachineImage.h"

using testsupport::ReadFileBytes;
using testsupport::SplitCrLfLines;

namespace {

// A folder C:\logs in an image of the test's own: the log is named by its
// Windows path and read back from the image's folder.
class LogFolder {
public:
    // Creates the host folder behind C:\logs at once, so the log has somewhere to open its file;
    // Windows() and Host() are the two spellings of one file.
    LogFolder() { std::filesystem::create_directories(image_.drive('c') + "/logs"); }
    std::string Windows(const std::string& name) const { return "C:\\logs\\" + name; }
    std::string Host(const std::string& name) const { return image_.drive('c') + "/logs/" + name; }

private:
    testsupport::MachineImage image_;
};

// strftime-style weekday, month, day, year and locale time, the format the banner's time line and
// the finish line are compared against.
const char kTimeFormat[] = "%A, %B %d, %Y %X";

TEST(DebugLog, LinesBeforeTheFileIsNamedAreDropped) {
    LogFolder dir;
    // An empty name turns writing off: both the endl-ended line and the flushed text are dropped,
    // not kept for the next name.
    GetDebugLog().SetFileName("");
    GetDebugLog() << "Early::Line: lost" << std::endl;
    GetDebugLog() << "Flushed::Text: lost" << std::flush;
    GetDebugLog().SetFileName(dir.Windows("a.log"));
    EXPECT_EQ(GetDebugLog().GetFileName(), dir.Windows("a.log"));
    GetDebugLog() << "Late::Line: kept" << std::endl;
    // Only the line written after naming reaches the file, its std::endl turned into CR LF.
    EXPECT_EQ(ReadFileBytes(dir.Host("a.log")), "Late::Line: kept\r\n");
}

TEST(DebugLog, EachLineIsAppendedAndTheFileRecreated) {
    LogFolder dir;
    std::string path = dir.Host("b.log");
    GetDebugLog().SetFileName(dir.Windows("b.log"));
    GetDebugLog() << "One::Line: first" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "One::Line: first\r\n");
    // The file is deleted between two lines; the next line still lands, in a new file holding that
    // line only.
    std::remove(path.c_str());
    // The embedded "\n" becomes CR LF too, so one write can carry several lines.
    GetDebugLog() << "Two::Line: second" << "\n\tdetail" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "Two::Line: second\r\n\tdetail\r\n");
    GetDebugLog().SetFileName("");
    GetDebugLog() << "Three::Line: not written" << std::endl;
    // Once the name is cleared, the file keeps exactly what it had.
    EXPECT_EQ(ReadFileBytes(path), "Two::Line: second\r\n\tdetail\r\n");
}

TEST(DebugLog, FlushedTextWithoutLineFeedIsWrittenUnchanged) {
    LogFolder dir;
    std::string path = dir.Host("c.log");
    GetDebugLog().SetFileName(dir.Windows("c.log"));
    GetDebugLog() << "no line feed" << std::flush;
    // A flush without a line end puts the text in the file unchanged, and the rest of the line
    // follows it directly.
    EXPECT_EQ(ReadFileBytes(path), "no line feed");
    GetDebugLog() << " continued" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "no line feed continued\r\n");
}

TEST(DebugLog, UnopenableFileLosesTheLineSilently) {
    LogFolder dir;
    // Neither a missing folder nor a '|' in the name puts the stream into a failed state, and the
    // next good name works at once.
    GetDebugLog().SetFileName(dir.Windows("missing-folder\\d.log"));
    GetDebugLog() << "Lost::Line: x" << std::endl;
    EXPECT_TRUE(GetDebugLog().good());
    GetDebugLog().SetFileName("C:\\logs\\a|b.log");
    GetDebugLog() << "Lost::Line: invalid name" << std::endl;
    EXPECT_TRUE(GetDebugLog().good());
    std::string path = dir.Host("d.log");
    GetDebugLog().SetFileName(dir.Windows("d.log"));
    GetDebugLog() << "Kept::Line: y" << std::endl;
    EXPECT_EQ(ReadFileBytes(path), "Kept::Line: y\r\n");
}

TEST(DebugLog, BannerAndFinishLineByteForByte) {
    LogFolder dir;
    std::string path = dir.Host("banner.log");
    GetDebugLog().SetFileName(dir.Windows("banner.log"));
    // The time is taken before and after the writes, so a second turning over between them still
    // matches one of the two.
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
    // The finish line is the file's last and ends in CR LF as well.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(DebugLog, SeveralThreadsWriteWholeLinesOnly) {
    LogFolder dir;
    std::string path = dir.Host("threads.log");
    GetDebugLog().SetFileName(dir.Windows("threads.log"));
    // 8 threads of 300 lines give 2400 lines; each line carries its thread's own letter 40 times
    // ('a' for thread 0 up to 'h' for thread 7), so two lines run together would show.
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
    // The count proves no line was split or joined; the set then shows each expected line is
    // present exactly once.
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
    LogFolder dir;
    std::string path = dir.Host("exit.log");
    GetDebugLog().SetFileName(dir.Windows("exit.log"));
    // The thread ends without std::endl; its pending text still reaches the file as it stands,
    // with no line end added.
    std::thread([] { GetDebugLog() << "Worker::Run: no line end"; }).join();
    EXPECT_EQ(ReadFileBytes(path), "Worker::Run: no line end");
}

TEST(DebugLog, SystemErrorText) {
    CStdString two = GetSystemErrorText(2);
    // The system's text for code 2 keeps a trailing carriage return; a code with no message gives
    // an empty string.
    EXPECT_EQ(two, "The system cannot find the file specified.\r");
    EXPECT_TRUE(GetSystemErrorText(0x7654321).empty());
}

}  // namespace
