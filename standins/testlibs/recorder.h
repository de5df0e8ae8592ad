// What the test libraries share: each call is appended as a line to
// "<library file>.calls" beside the library, and each answer is read from
// "<library file>.answers", whose lines "Name value" set it. The files sit
// beside the library so that any process loading it records and answers the
// same way. A library built with TESTLIBS_QUIET records nothing.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace testlibs {

inline std::string OwnPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnPath), &info) || !info.dli_fname) return std::string();
    return info.dli_fname;
}

inline void Record(const std::string& line) {
#ifdef TESTLIBS_QUIET
    // Built to stand in a package's own files: it leaves no trace beside itself.
    (void)line;
    return;
#endif
    const std::string path = OwnPath() + ".calls";
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

inline int32_t Answer(const char* name, int32_t otherwise) {
    const std::string path = OwnPath() + ".answers";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return otherwise;
    char key[64];
    long value = 0;
    int32_t answer = otherwise;
    while (std::fscanf(file, "%63s %ld", key, &value) == 2)
        if (std::strcmp(key, name) == 0) answer = static_cast<int32_t>(value);
    std::fclose(file);
    return answer;
}

}  // namespace testlibs
