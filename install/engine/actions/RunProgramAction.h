// "RunProgram" and "RunProgramAsUser": start a program and wait for it while
// the progress moves, start it without waiting, or hand it to the GUI to be
// started when the GUI ends.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "Launcher.h"
#include "win32.h"

class RunProgramAction : public Action {
public:
    // Arguments: program path; "TRUE" (wait), "FALSE" (do not wait) or
    // "RunLater"; weight; command-line arguments. limitedUser: the program
    // runs with a normal user's rights ("RunProgramAsUser").
    explicit RunProgramAction(std::vector<CStdString> arguments, bool limitedUser = false);

    bool Perform() override;
    // What the program does is its own: a run that failed leaves nothing of
    // the product undone.
    bool FailureLeavesUndone() override { return false; }
    bool IsEqual(const Action* other) override;

    // Moves the progress by up to the weight still left, using it up.
    void advanceProgress(int units);

    // A normal user's token (Safer API, Windows XP, Server 2003 and Vista),
    // which the caller closes; null where that is not available.
    static HANDLE GetLimitedUserToken();

private:
    enum Mode { NoMode = -1, Wait = 0, NoWait = 1, RunLater = 2 };

    bool run();
    // Starts the program, waits for it and takes in what it changed in the
    // install record.
    bool runAndWait(const CStdString& commandLine, HANDLE token);

    CStdString program;
    CStdString arguments;
    CStdString programName;
    int mode;
    bool limitedUser;
};

// The launcher of a waited program: every second of the wait moves the
// progress by one unit of the action's weight.
class RunProgramLauncher : public Launcher {
public:
    explicit RunProgramLauncher(RunProgramAction* owner) : owner(owner) {}
    void OnWaitTick() override;

private:
    RunProgramAction* owner;
};
