// What a built-in module is made of: its exported entry points and its string
// table. Each library's folder makes the tables of its own modules
// (exports.cpp); kernel32's builtin_modules.cpp lists them all.
#pragma once

#include <vector>

#include "winshim/types.h"

namespace winshim::detail {

struct Export {
    const char* name;
    FARPROC proc;
    // Entry points that only some Windows versions have: false where the
    // image's version lacks it.
    bool (*present)() = nullptr;
};

// An entry of a module's string table.
struct StringResource {
    UINT id;
    const char* text;
};

// A system library that the layer itself provides.
struct BuiltinModule {
    const char* name;       // lower case, without extension
    const char* extension;  // "dll", "drv"
    std::vector<Export> exports;
    std::vector<StringResource> strings = {};
};

// Entry points are kept under one pointer type; void (*)() converts to and
// from any function pointer type.
template <typename R, typename... A>
FARPROC Entry(R (*f)(A...)) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

}  // namespace winshim::detail

// An entry of an export table: the function under its own name.
#define EXPORT(f) \
    ::winshim::detail::Export { #f, ::winshim::detail::Entry(&f) }
