/*
 * Takes a named mutex, waiting at most 500 ms, holds it by sleeping for the hold time, then closes
 * it. Any operation other than Create does nothing and still succeeds. IsEqual matches on the
 * operation, the name (ignoring case) and the hold time.
 */
#include "MutexAction.h"

#include <cstdlib>

#include "DebugLog.h"
#include "Mutex.h"

MutexAction::MutexAction(std::vector<CStdString> arguments) : operation(-1), holdTime(0) {
    FitArguments(arguments, 3);
    if (arguments[0].CompareNoCase("Create") == 0)
        operation = 0;
    else
        GetDebugLog() << "MutexAction::ctor: Invalid operation: " << arguments[0] << std::endl;
    mutexName = arguments[1];
    holdTime = std::atoi(arguments[2].c_str());
}

bool MutexAction::Perform() {
    if (operation != 0) return true;
    Mutex mutex(mutexName);
    // A negative hold time is clamped to 0. Without that, the conversion would turn -1 into a wait
    // of 4294967295 ms.
    if (mutex.Wait(500)) Sleep(static_cast<DWORD>(holdTime < 0 ? 0 : holdTime));
    mutex.Close();
    return true;
}

bool MutexAction::IsEqual(const Action* other) {
    const auto* that = dynamic_cast<const MutexAction*>(other);
    return that && that->operation == operation && that->mutexName.CompareNoCase(mutexName.c_str()) == 0 &&
           that->holdTime == holdTime;
}
