// The script's test page with a picture, printed through the toolkit into a
// printer of the image, and the log line when the printer cannot print.
#include <gtest/gtest.h>

#include <string>

#include <wx/image.h>

#include "FileUtil.h"
#include "GuiTestEnvironment.h"
#include "ImageFiles.h"
#include "ScriptTestSupport.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"

namespace {

// The log text these tests look for. Logged matches it as a substring anywhere in a captured line,
// so any prefix the logger adds does not matter.
const char kNotSetUp[] = "ScriptControl::RunScript:PrintImageTestPage: Printer not setup properly";

class ScriptPrinting : public ::testing::Test {
protected:
    // Each test gets the printer registered and a solid green 120 by 60 bitmap stored at the path
    // the scripts name. If the image cannot be encoded, the ASSERT ends SetUp before anything is
    // stored.
    void SetUp() override {
        guitest::EnsurePrinter("Script Laser");
        wxImage picture(120, 60);
        picture.SetRGB(wxRect(0, 0, 120, 60), 0, 128, 0);
        const std::string bytes = guitest::BmpBytes(picture);
        ASSERT_FALSE(bytes.empty());
        imagefiles::Put("C:\\pictures\\page.bmp", bytes);
    }
    void Run(const std::string& actions) {
        // The actions are wrapped as section "[S]", then parsed and run. The fixture lives only
        // for this call.
        ScriptFixture script("[S]\n" + actions + "\n", &extension);
        ScriptControl::parseSection("S");
        ScriptControl::RunScript(nullptr);
    }
    static bool Logged(const imagefiles::LogCapture& log) {
        for (const std::string& line : log.Lines())
            if (line.find(kNotSetUp) != std::string::npos) return true;
        return false;
    }
    RecordingExtension extension;
};

TEST_F(ScriptPrinting, APictureTestPageLandsInThePrintersQueue) {
    imagefiles::LogCapture log;
    // Counted first because earlier jobs may still be queued; exactly one more must appear.
    const size_t before = guitest::QueuedJobs("Script Laser").size();
    Run("PrintTestPage(Script Laser,C:\\pictures\\page.bmp)");
    const std::vector<guitest::QueuedJob> jobs = guitest::QueuedJobs("Script Laser");
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back().document, "Script Laser");
    EXPECT_EQ(jobs.back().pages, 1u);
    const std::string journal = testsupport::ReadFileBytes(winshim::JournalPath());
    EXPECT_NE(journal.find("spooler: job " + std::to_string(jobs.back().id) + " \"Script Laser\" queued on Script Laser"),
              std::string::npos)
        << journal;
    EXPECT_FALSE(Logged(log));
    // The job id read from the queue must also be one the shim can complete.
    EXPECT_TRUE(winshim::testing::CompletePrintJob("Script Laser", jobs.back().id));
}

TEST_F(ScriptPrinting, AnUnknownPrinterIsLoggedAndThreeArgumentsDoNothing) {
    const size_t before = guitest::QueuedJobs("Script Laser").size();
    {
        imagefiles::LogCapture log;
        // An unknown printer logs the not-set-up line. With a third argument the command neither
        // logs nor prints, and the check after both blocks shows neither run queued a job.
        Run("PrintTestPage(No Such Printer,C:\\pictures\\page.bmp)");
        EXPECT_TRUE(Logged(log));
    }
    {
        imagefiles::LogCapture log;
        Run("PrintTestPage(Script Laser,C:\\pictures\\page.bmp,extra)");
        EXPECT_FALSE(Logged(log));
    }
    EXPECT_EQ(guitest::QueuedJobs("Script Laser").size(), before);
}

}  // namespace
