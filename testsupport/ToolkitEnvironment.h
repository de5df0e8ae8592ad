// The toolkit for the tests of windows: started once before the first test
// with the application object the tests need, and ended after the last. A
// failed toolkit check fails the running test. Without a display every test
// is skipped and nothing of the toolkit is left to clean up at exit.
#pragma once

#include <functional>
#include <string>

class wxApp;
class wxImage;

namespace testsupport {

struct ToolkitStart {
    // Makes the application object; the toolkit owns it once started.
    std::function<wxApp*()> makeApp;
    // The program name the toolkit is given.
    std::string programName;
    // Runs once the toolkit has started, before the first test.
    std::function<void()> afterStart;
};

// Registers the environment with GoogleTest; call it from a namespace-scope
// initialiser of the tests' own support file.
bool RegisterToolkitEnvironment(ToolkitStart start);

// Saves a picture as build/<preset>/artifacts/NAME (NAME carries its ".png"),
// creating the folder; false when it could not be written.
bool SaveArtifactPicture(const wxImage& image, const std::string& directory, const std::string& name);

}  // namespace testsupport
