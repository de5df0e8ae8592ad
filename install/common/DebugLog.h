// The process-wide diagnostic log. Every finished line is appended to the log
// file at once, with the file opened and closed for that line, so the log
// survives a crash and can be read while the program runs. Lines written
// before the file is named are dropped.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "CStdString.h"

// Collects one thread's characters into its pending line and hands each
// finished line to the shared log file.
class DebugBufLog : public std::streambuf {
public:
    DebugBufLog() = default;
    ~DebugBufLog() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void WritePending();

    std::string m_pending;
};

// A stream onto the one log file. Each thread writes through a stream of its
// own (see GetDebugLog), so lines from several threads never mix; the file
// name is shared by all of them.
class DebugLog : public std::ostream {
public:
    DebugLog();
    ~DebugLog() override;

    // An empty path stops all writing; a new path takes effect from the next line.
    void SetFileName(const CStdString& path);
    CStdString GetFileName() const;

    void WriteStartBanner(const CStdString& program, const CStdString& version, const CStdString& title,
                          const CStdString& description);
    void WriteFinishLine(const CStdString& name);

private:
    DebugBufLog m_buf;
};

// The calling thread's stream onto the process-wide log. Write lines as
// "Class::Method: text" and end them with std::endl.
DebugLog& GetDebugLog();

// The system's text for a Windows error code, with one trailing line feed
// removed (the carriage return stays); empty when the system has none.
CStdString GetSystemErrorText(int errorCode);

// The current local time formatted by strftime.
CStdString GetTimeString(const CStdString& format);
