// What the action tests share: host files copied into the image, the
// journal, and a sink that keeps what the actions told it.
#pragma once

#include <string>
#include <vector>

#include "GuiTransfer.h"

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
