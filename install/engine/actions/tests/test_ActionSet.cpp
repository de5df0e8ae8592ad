#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ActionSet.h"
#include "GuiTransfer.h"
#include "ImageFiles.h"
#include "UninstallLog.h"

using imagefiles::LogCapture;
using Strings = std::vector<std::string>;

namespace {

// What the scripted actions and the sink saw, in order.
struct Trace {
    Strings events;
    int destroyed = 0;
};

// An action that answers from its script: Perform, StopOnFailure and
// NeedsFreeze give their next scripted answer (the last one repeats).
class ScriptedAction : public Action {
public:
    ScriptedAction(Trace& trace, std::string name, int units, std::deque<bool> performs, bool stop,
                   std::deque<bool> freezes)
        : m_trace(trace),
          m_name(std::move(name)),
          m_performs(std::move(performs)),
          m_stop(stop),
          m_freezes(std::move(freezes)) {
        weight = units;
    }
    ~ScriptedAction() override { ++m_trace.destroyed; }

    bool Perform() override {
        m_trace.events.push_back("perform " + m_name);
        return Next(m_performs, true);
    }
    bool StopOnFailure() override { return m_stop; }
    bool NeedsFreeze() override { return Next(m_freezes, false); }
    bool IsEqual(const Action* other) override { return other == this; }

private:
    static bool Next(std::deque<bool>& script, bool otherwise) {
        if (script.empty()) return otherwise;
        bool answer = script.front();
        if (script.size() > 1) script.pop_front();
        return answer;
    }

    Trace& m_trace;
    std::string m_name;
    std::deque<bool> m_performs;
    bool m_stop;
    std::deque<bool> m_freezes;
};

// A sink that writes every call into the trace.
class RecordingSink : public GuiTransfer {
public:
    explicit RecordingSink(Trace& trace) : m_trace(trace) {}
    void SetProgressTotal(int units) override { m_trace.events.push_back("total " + std::to_string(units)); }
    void AdvanceProgress(int units) override { m_trace.events.push_back("progress " + std::to_string(units)); }
    void SetStatusText(const CStdString& text, int) override { m_trace.events.push_back("status " + text); }
    void DisplayMessage(const CStdString& title, const CStdString&) override {
        m_trace.events.push_back("message " + title);
    }
    void SendCommand(int code, const CStdString&, int) override {
        m_trace.events.push_back("command " + std::to_string(code));
    }

private:
    Trace& m_trace;
};

// Makes the sink the process's for its life.
class SinkInstalled {
public:
    explicit SinkInstalled(GuiTransfer* sink) { GlobalGuiTransfer = sink; }
    ~SinkInstalled() { GlobalGuiTransfer = nullptr; }
};

struct ActionScript {
    int weight;
    std::deque<bool> performs;  // empty: always succeeds
    bool stopOnFailure;
    std::deque<bool> freezes;  // empty: never freezes
};

struct RunExpectation {
    bool resume;
    ActionSetState state;
    unsigned resumeIndex;
    Strings events;
    Strings log;  // the lines of the run, in order
};

struct ThawCase {
    const char* name;
    std::vector<ActionScript> actions;
    std::vector<RunExpectation> runs;
};

const Strings kNoLog;
Strings ThawingFreeze(const char* component, int number) {
    return {"ActionSet::Thaw: Cannot freeze an action while it is thawing.",
            std::string("\tComponent name: ") + component, "\tAction number: " + std::to_string(number)};
}

Strings LeftUndone(const char* component, int number) {
    return {"ActionSet::Thaw: an action failed and left undone what it was to make.",
            std::string("\tComponent name: ") + component, "\tAction number: " + std::to_string(number)};
}

TEST(ActionSet, ThawRunsFreezesAndResumes) {
    const ThawCase cases[] = {
        {"an empty set completes", {}, {{false, Completed, 0, {}, kNoLog}}},
        {"resuming a set that never froze runs every action from the start",
         {{1, {}, false, {}}, {2, {}, false, {}}},
         {{true, Completed, 0, {"perform 0", "progress 1", "perform 1", "progress 2"}, kNoLog}}},
        {"a failure that does not stop the set still advances and completes",
         {{1, {}, false, {}}, {2, {false}, false, {}}, {4, {}, false, {}}},
         {{false,
           Completed,
           0,
           {"perform 0", "progress 1", "perform 1", "progress 2", "perform 2", "progress 4"},
           LeftUndone("Printer", 1)}}},
        {"a failure that stops the set: no progress for it, nothing after it",
         {{1, {}, false, {}}, {2, {false}, true, {}}, {4, {}, false, {}}},
         {{false, Failed, 0, {"perform 0", "progress 1", "perform 1"}, kNoLog}}},
        {"a success is never asked whether to stop",
         {{1, {true}, true, {}}, {2, {}, false, {}}},
         {{false, Completed, 0, {"perform 0", "progress 1", "perform 1", "progress 2"}, kNoLog}}},
        {"a freeze, then a resume that no longer freezes",
         {{1, {}, false, {}}, {2, {}, false, {true, false}}, {4, {}, false, {}}},
         {{false, Frozen, 1, {"perform 0", "progress 1", "perform 1", "progress 2"}, kNoLog},
          {true, Completed, 1, {"perform 1", "progress 2", "perform 2", "progress 4"}, kNoLog}}},
        {"a freeze while resuming is logged, the rest runs and the set fails",
         {{1, {}, false, {}}, {2, {}, false, {true}}, {4, {}, false, {}}},
         {{false, Frozen, 1, {"perform 0", "progress 1", "perform 1", "progress 2"}, kNoLog},
          {true, Failed, 1, {"perform 1", "progress 2", "perform 2", "progress 4"}, ThawingFreeze("Printer", 1)}}},
        {"a failed action that also asks to freeze freezes the set",
         {{3, {false}, false, {true}}, {4, {}, false, {}}},
         {{false, Frozen, 0, {"perform 0", "progress 3"}, LeftUndone("Printer", 0)}}},
    };

    for (const ThawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        RecordingSink sink(trace);
        SinkInstalled installed(&sink);
        ActionSet set;
        for (size_t i = 0; i < c.actions.size(); ++i) {
            const ActionScript& a = c.actions[i];
            set.Add(new ScriptedAction(trace, std::to_string(i), a.weight, a.performs, a.stopOnFailure, a.freezes));
        }
        EXPECT_EQ(set.GetState(), NotStarted);
        for (const RunExpectation& run : c.runs) {
            LogCapture log;
            GlobalUninstallLog().SetCurrentComponent("Other");
            trace.events.clear();
            EXPECT_EQ(set.Thaw("Printer", run.resume), run.state);
            EXPECT_EQ(set.GetState(), run.state);
            EXPECT_EQ(set.GetResumeIndex(), run.resumeIndex);
            EXPECT_EQ(trace.events, run.events);
            EXPECT_EQ(log.Lines(), run.log);
            EXPECT_EQ(GlobalUninstallLog().GetCurrentComponent(), "Printer");
        }
    }
}

// A failure that does not stop the set leaves it undone through the runs
// that resume it; a run from the start begins without it.
TEST(ActionSet, AFailureThatDoesNotStopTheSetLeavesItUndone) {
    Trace trace;
    ActionSet set;
    set.Add(new ScriptedAction(trace, "0", 1, {false, true}, false, {}));
    set.Add(new ScriptedAction(trace, "1", 1, {}, false, {true, false, false}));
    EXPECT_FALSE(set.LeftUndone());
    EXPECT_EQ(set.Thaw("Printer", false), Frozen);
    EXPECT_TRUE(set.LeftUndone());
    EXPECT_EQ(set.Thaw("Printer", true), Completed);
    EXPECT_TRUE(set.LeftUndone());
    EXPECT_EQ(set.Thaw("Printer", false), Completed);
    EXPECT_FALSE(set.LeftUndone());
}

TEST(ActionSet, RunsWithoutASink) {
    Trace trace;
    ActionSet set;
    set.Add(new ScriptedAction(trace, "0", 5, {}, false, {}));
    EXPECT_EQ(set.Thaw("C", false), Completed);
    EXPECT_EQ(trace.events, Strings({"perform 0"}));
}

TEST(ActionSet, OwnsItsActions) {
    Trace trace;
    {
        ActionSet set;
        set.Add(nullptr);
        set.Add(new ScriptedAction(trace, "a", 2, {}, false, {}));
        set.Add(new ScriptedAction(trace, "b", 3, {}, false, {{true}}));
        EXPECT_EQ(set.GetActions().size(), 2u);
        EXPECT_EQ(set.GetWeight(), 5);
        EXPECT_EQ(set.Thaw("C", false), Frozen);

        // Clear destroys the actions but leaves the state of the last run.
        set.Clear();
        EXPECT_EQ(trace.destroyed, 2);
        EXPECT_EQ(set.GetWeight(), 0);
        EXPECT_EQ(set.GetState(), Frozen);
        EXPECT_EQ(set.GetResumeIndex(), 1u);

        set.Add(new ScriptedAction(trace, "c", 1, {}, false, {}));
    }
    EXPECT_EQ(trace.destroyed, 3);
}

// Counts its visits and answers from a script.
class CountingVisitor : public ActionOperator {
public:
    explicit CountingVisitor(int stopAt) : m_stopAt(stopAt) {}
    bool Visit(Action*) override { return ++visits != m_stopAt; }
    int visits = 0;

private:
    int m_stopAt;
};

TEST(ActionSet, ForEachStopsAtTheFirstFalse) {
    Trace trace;
    ActionSet set;
    for (int i = 0; i < 3; ++i) set.Add(new ScriptedAction(trace, std::to_string(i), 0, {}, false, {}));
    const struct {
        int stopAt;
        int visits;
    } cases[] = {{1, 1}, {2, 2}, {0, 3}};
    for (const auto& c : cases) {
        CountingVisitor visitor(c.stopAt);
        set.ForEach(visitor);
        EXPECT_EQ(visitor.visits, c.visits) << "stop at " << c.stopAt;
    }
    EXPECT_TRUE(trace.events.empty());
}

// An action whose step records one file.
class RecordingAction : public Action {
public:
    explicit RecordingAction(bool record) { logIt = record; }
    bool Perform() override {
        answer = LogIt(UninstallLog::ItemFile, "", "C:\\Program Files\\Tool\\tool.exe");
        return true;
    }
    bool IsEqual(const Action*) override { return false; }
    bool answer = false;
};

TEST(Action, LogItRecordsUnderTheRunningComponentUnlessTurnedOff) {
    UninstallLog& record = GlobalUninstallLog();
    record.Clear();
    record.SetProductKey("P1");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "recording" : "not recording");
        record.Clear();
        auto* action = new RecordingAction(on);
        ActionSet set;
        set.Add(action);
        EXPECT_EQ(set.Thaw("Tool", false), Completed);
        EXPECT_EQ(action->answer, on);
        EXPECT_EQ(record.HasItem(UninstallLog::ItemFile, "Tool", "C:\\Program Files\\Tool\\tool.exe"), on);
        EXPECT_EQ(record.GetSection("Tool_Files,P1") != nullptr, on);
    }
    record.Clear();
    record.SetProductKey("");
}

TEST(Action, ConstructorConventionFitsTheArguments) {
    struct Fitted : Action {
        explicit Fitted(std::vector<CStdString> arguments) {
            FitArguments(arguments, 3);
            kept = arguments;
        }
        bool Perform() override { return true; }
        bool IsEqual(const Action*) override { return false; }
        std::vector<CStdString> kept;
    };
    EXPECT_EQ(Fitted({"a"}).kept, std::vector<CStdString>({"a", "", ""}));
    EXPECT_EQ(Fitted({"a", "b", "c", "d"}).kept, std::vector<CStdString>({"a", "b", "c"}));
    Fitted defaults({});
    EXPECT_EQ(defaults.weight, 0);
    EXPECT_TRUE(defaults.logIt);
    EXPECT_FALSE(defaults.NeedsFreeze());
    EXPECT_FALSE(defaults.StopOnFailure());
}

}  // namespace
