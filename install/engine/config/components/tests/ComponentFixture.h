// What the tests of the component classes and the factory share: an image
// with the product's configuration, the process's install record emptied
// around each test, scripted actions and a sink that keeps what it is told.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Action.h"
#include "ConfigFixture.h"
#include "GenericComponent.h"
#include "GuiTransfer.h"
#include "ImageFiles.h"
#include "UninstallLog.h"

namespace componenttest {

using Texts = std::vector<std::string>;

// Appends its name to a journal when performed; answers as told.
class ScriptedAction : public Action {
public:
    // A failure stops the set.
    ScriptedAction(Texts* journal, std::string name, bool result = true, bool freezeOnce = false, int units = 0)
        : journal(journal), name(std::move(name)), result(result), freezeOnce(freezeOnce) {
        weight = units;
    }
    bool Perform() override {
        journal->push_back(name);
        return result;
    }
    bool NeedsFreeze() override {
        const bool freeze = freezeOnce;
        freezeOnce = false;
        return freeze;
    }
    bool StopOnFailure() override { return true; }
    bool IsEqual(const Action* other) override { return other == this; }

private:
    Texts* journal;
    std::string name;
    bool result;
    bool freezeOnce;
};

class Sink : public GuiTransfer {
public:
    void SetProgressTotal(int units) override { totals.push_back(units); }
    void AdvanceProgress(int units) override { advanced += units; }
    void SetStatusText(const CStdString& text, int) override { texts.push_back(text); }
    void DisplayMessage(const CStdString&, const CStdString&) override {}
    void SendCommand(int, const CStdString&, int) override {}
    std::vector<int> totals;
    Texts texts;
    int advanced = 0;
};

// The product key of every test.
constexpr char kProduct[] = "ACME";

class ComponentTest : public configtest::ConfigTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // product.ini in the configuration folder of the test program, read.
    void PutProductIni(const std::string& extraSections = "");
    // A component with no facts of its own.
    static std::unique_ptr<GenericComponent> Plain(const char* name);
    static UninstallLog& Record() { return GlobalUninstallLog(); }
    bool Logged(const std::string& part) const;

    std::unique_ptr<imagefiles::LogCapture> log;
};

// Products of one part each ("Part" below "Install"), installed by running
// their action lines one by one as the part's set runs them and removed by
// the record-driven removal; the process's record starts empty, without a
// product or a current part, and is left so.
class OnePartProducts : public configtest::ConfigTest {
protected:
    void SetUp() override;
    void TearDown() override;
    static UninstallLog& Record() { return GlobalUninstallLog(); }
    // The process's record as a process starts with it.
    static void Forget();
    // The product's part, each line performed by perform (true when done).
    static void InstallPart(const std::string& product, const std::vector<std::vector<CStdString>>& lines,
                            const std::function<bool(const std::vector<CStdString>&)>& perform);
    // Its record-driven removal, which is to leave nothing, then its entry.
    static void Remove(UninstallLog& record, const std::string& product);
    static void Remove(const std::string& product) { Remove(Record(), product); }
};

// The record file as it holds its entries: "[section] key=value", an entry
// a line, sorted, so that two records compare whatever their order.
Texts RecordFileEntries();

}  // namespace componenttest
