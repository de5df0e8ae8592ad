// A named system mutex, shared with other programs: the single-instance guard,
// the mutex action and the script's mutex test. From Windows 2000 on the name
// is made global, so that programs of other sessions see the same mutex.
#pragma once

#include "CStdString.h"
#include "win32.h"

// The mutex that the package's installer and its uninstaller each hold while
// they change the product (named after the installer): only one of them at a
// time writes the install record and the product's folders.
extern const char kInstallerMutexName[];

class Mutex {
public:
    // Creates the mutex, or opens it when it exists, without taking it. A
    // failure is logged here once; the object then answers false.
    explicit Mutex(const CStdString& name);

    // True only when the mutex was obtained within the time. An abandoned
    // mutex (its owner ended holding it) gives false, although the caller
    // owns it then.
    bool Wait(int milliseconds);
    bool Release();
    // Releases and closes the handle. The object closes its handle only
    // here: its owner ends every use with Close.
    void Close();

    // The mutex was there before this object opened it.
    bool Existed() const { return existed; }
    bool IsValid() const { return handle != nullptr; }

private:
    HANDLE handle;
    bool existed;
};
