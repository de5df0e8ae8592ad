#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A helper program run as a second process, its standard input and output
// connected to this one: it can be told to end by closing its input, or
// killed. The destructor ends it and waits for it.
class ChildProcess {
public:
    // args[0] is the program's path.
    explicit ChildProcess(std::vector<std::string> args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line the program prints, without its line feed; empty at its end.
    std::string ReadLine();
    // Raw bytes to its input, and exactly `size` bytes of its output; false
    // when the pipe breaks or ends first.
    bool Write(const void* data, size_t size);
    bool Read(void* data, size_t size);
    // Closes the program's input (its sign to end) and waits for it; its exit
    // code, -1 when it did not end normally (or was waited for before).
    int Stop();
    void Kill();

private:
    int Wait();

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

// A helper program of the tests whose first line answers the command given in
// its arguments; that line is read at the start.
class HelperProcess : public ChildProcess {
public:
    HelperProcess(const std::string& program, std::vector<std::string> args);
    const std::string& reply() const { return reply_; }

private:
    static std::vector<std::string> WithProgram(const std::string& program, std::vector<std::string> args);
    std::string reply_;
};

// Runs work in a process of its own (forked) whose run is killed at the
// image's change k, as WINSHIM_FAULT "kill:k" stops it (winshim/testing.h),
// the image's count of changes cleared first; then resets the layer's state
// of this process. 1 when the run was killed there, 0 when it ended first,
// -1 when it could not be started.
int RunKilledAtChange(unsigned k, const std::function<void()>& work);

}  // namespace testsupport
