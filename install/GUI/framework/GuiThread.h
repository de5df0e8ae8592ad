// Toolkit calls belong to the GUI thread: a worker hands its work over and
// waits for the answer.
#pragma once
#include <functional>

// Runs the work at once on the GUI thread (or when there is no application
// yet); from another thread the GUI thread runs it from its event loop while
// the caller waits, and its result is returned to the caller.
int RunOnGuiThread(const std::function<int()>& work);
