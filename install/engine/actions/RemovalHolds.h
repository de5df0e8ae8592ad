// What a component's own uninstall lines hold down while a removal runs: the
// local printers that a stop of the spooler paused and the services that a
// Service Stop stopped. Each is written into the install record before it is
// held down, so that a run stopped before it let them go, or one whose
// letting go failed, is finished by a run again; and only what the run
// itself paused or stopped is written, so that a printer the user paused or
// a service he stopped is never resumed or started by it.
//
// The record's part of it (writer and reader: this class alone), in the
// "_Special" section of the component whose uninstall lines run:
// - "PausedPrinter.<16 hex digits>" = the printer's name as the spooler
//   lists it; the digits are LinesFile::Hash of the lower-cased name. Written
//   (on the disk: UninstallLog::WriteThrough) before the pause, only for a
//   printer that was not paused; taken out again once the printer is resumed.
// - "StoppedService.<16 hex digits>" = the service's name as the service
//   manager knows it, the digits as above. Written before the stop, only for
//   a service that was running; it stays until the component goes.
// - "UninstallLinesRan" = "1": every uninstall line of the component ran
//   (written before the record-driven part takes its items, and only for a
//   component with a line that needs one of them to run again: BidiUnst).
//   A line that finds the file it needs gone then knows that this removal
//   took it after the line ran. Taken out by the component's install.
// All go with the component's section. A record without them holds nothing
// down; a name that would not read back is not written, and then nothing of
// it is paused or stopped.
#pragma once

#include <vector>

#include "CStdString.h"

class RemovalHolds {
public:
    // While an object lives, the holds of the lines that run are written for
    // the component (the innermost object's); outside, nothing is written.
    class Lines {
    public:
        explicit Lines(const CStdString& component);
        ~Lines();
        Lines(const Lines&) = delete;
        Lines& operator=(const Lines&) = delete;

    private:
        CStdString previous;
        bool wasActive;
    };
    // Whether a component's uninstall lines run.
    static bool Active();

    // Before the printers are paused: true when written (or nothing to
    // write); false (logged) when not: none of them may then be paused.
    static bool NotePaused(const std::vector<CStdString>& printers);
    // The printers that the record says a removal of the running component
    // paused and has not resumed (an earlier run's among them).
    static std::vector<CStdString> Paused();
    // After the printers were resumed: they leave the record.
    static bool Resumed(const std::vector<CStdString>& printers);
    // Before the service is stopped; as NotePaused.
    static bool NoteStopped(const CStdString& service);

    // Once every uninstall line of the component ran, before its items go:
    // writes "UninstallLinesRan" when the component needs it (see above).
    static bool NoteLinesRan(const CStdString& component);
    static bool LinesRan(const CStdString& component);
    // At the component's install: what an earlier removal left of it goes.
    static void ForgetLinesRan(const CStdString& component);

    // At the end of the component's removal: starts every service that the
    // record says its lines stopped and that is there and not running (the
    // spooler with the printers paused for it), and resumes the printers
    // that it says they paused. False (logged, naming each) when one stays
    // stopped or paused, or the service manager cannot tell.
    static bool LetGo(const CStdString& component);

    static constexpr const char* kLinesRan = "UninstallLinesRan";
};
