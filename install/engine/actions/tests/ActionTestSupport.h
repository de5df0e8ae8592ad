// What the action tests share: host files copied into the image, the
// journal, and a sink that keeps what the actions told it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GuiTransfer.h"
#include "winshim/testing.h"

namespace actiontest {

using Strings = std::vector<std::string>;

// Copies a file of the host (a built program or library) to a Windows path
// of the image, creating the folders.
void InstallHostFile(const char* hostFile, const std::string& windowsPath);
// A host file's bytes; empty when it cannot be read.
std::string ReadHost(const std::string& path);
// The lines of a text, CR LF or LF ended.
Strings Split(const std::string& text);
// The journal lines of the image in use that hold the text.
Strings JournalLinesWith(const std::string& part);

// The lines added after the first `count` ones.
Strings LinesAfter(const Strings& lines, size_t count);

// One of the test libraries copied into the image: it records its calls
// beside itself and answers as told (see standins/testlibs).
class TestLibrary {
public:
    TestLibrary(const char* hostFile, const std::string& windowsPath);
    // Lines "Name value" that set the answers; the calls so far are forgotten.
    void Answer(const std::string& lines);
    Strings Calls() const;
    // The entry point missing for the life of the result; null name: none.
    std::unique_ptr<winshim::testing::ScopedEntryPointMissing> Missing(const char* entryPoint) const;

private:
    std::string module_;
    std::string host_;
};

class RecordingSink : public GuiTransfer {
public:
    void SetProgressTotal(int) override {}
    void AdvanceProgress(int units) override { advances.push_back(units); }
    void SetStatusText(const CStdString&, int) override {}
    void DisplayMessage(const CStdString& title, const CStdString& text) override;
    void SendCommand(int code, const CStdString& text, int value) override;

    std::vector<int> advances;
    Strings shown;     // "title|text"
    Strings commands;  // "code text value"
};

// Makes the sink the process's for its life.
class SinkInstalled {
public:
    explicit SinkInstalled(GuiTransfer* sink) { GlobalGuiTransfer = sink; }
    ~SinkInstalled() { GlobalGuiTransfer = nullptr; }
    SinkInstalled(const SinkInstalled&) = delete;
    SinkInstalled& operator=(const SinkInstalled&) = delete;
};

}  // namespace actiontest
