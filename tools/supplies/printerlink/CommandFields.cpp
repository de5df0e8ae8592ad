/*
 * Splits a semicolon-separated text into its non-empty fields, up to a limit, and separately
 * starts another program with a given command line without waiting for it.
 */
#include "CommandFields.h"

#include <string>

std::vector<CStdString> SplitCommandFields(const char* text, size_t maxFields) {
    std::vector<CStdString> fields;
    const std::string all = text ? text : "";
    size_t start = 0;
    // The loop stops once maxFields fields are kept, so any later text is ignored. For example,
    // "a;;b;" with a limit of 5 moves start through 0, 2, 3 and 5 and keeps only "a" and "b".
    while (start < all.size() && fields.size() < maxFields) {
        const size_t semicolon = all.find(';', start);
        const size_t end = semicolon == std::string::npos ? all.size() : semicolon;
        if (end > start) fields.push_back(CStdString(all.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

bool StartProgramWithLine(const char* program, CStdString line, DWORD creationFlags) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    // CreateProcess may write into the line it is given.
    if (!CreateProcessA(program, &line[0], nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr, &startup,
                        &process))
        return false;
    // Both handles are closed at once because nothing waits on the program. Closing them does not
    // end it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
