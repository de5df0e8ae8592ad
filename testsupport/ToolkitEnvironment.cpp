/*
 * Starts and ends the toolkit around the whole test run through a GoogleTest global environment,
 * and saves pictures as test artifacts. SetUp installs the application object, starts the toolkit,
 * routes toolkit assertion failures into test failures, then runs the application's initialisation
 * and the caller's hook. TearDown undoes this only when the start succeeded.
 */
#include "ToolkitEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

namespace testsupport {
namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "toolkit check failed: " << cond.ToStdString() << " " << msg.ToStdString() << " ("
                  << file.ToStdString() << ":" << line << " " << func.ToStdString() << ")";
}

class Environment : public ::testing::Environment {
public:
    explicit Environment(ToolkitStart start) : start_(std::move(start)) {}

    void SetUp() override {
        wxApp::SetInstance(start_.makeApp());
        // argc, argv and the name that argv points into are static so that they outlive SetUp for
        // as long as the toolkit runs.
        static int argc = 1;
        static std::string name;
        name = start_.programName;
        static char* argv[] = {name.data(), nullptr};
        if (!wxEntryStart(argc, argv)) GTEST_SKIP() << "no display: run under xvfb-run -a";
        // Set only after a successful start, so a skipped run has nothing to clean up.
        started_ = true;
        wxSetAssertHandler(FailOnAssert);
        wxTheApp->CallOnInit();
        wxInitAllImageHandlers();
        if (start_.afterStart) start_.afterStart();
    }
    void TearDown() override {
        if (!started_) return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    ToolkitStart start_;
    bool started_ = false;
};

}  // namespace

bool RegisterToolkitEnvironment(ToolkitStart start) {
    ::testing::AddGlobalTestEnvironment(new Environment(std::move(start)));
    return true;
}

bool SaveArtifactPicture(const wxImage& image, const std::string& directory, const std::string& name) {
    // The result of creating the folder is ignored: a folder that already exists is fine, and any
    // real failure shows up in SaveFile's result.
    mkdir(directory.c_str(), 0755);
    return image.IsOk() && image.SaveFile(directory + "/" + name, wxBITMAP_TYPE_PNG);
}

}  // namespace testsupport
