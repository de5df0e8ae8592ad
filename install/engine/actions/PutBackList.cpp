#include "PutBackList.h"

#include "RestartList.h"

namespace {

// Per thread: two runs on two threads keep their notes apart.
thread_local PutBackList* innermost = nullptr;

}  // namespace

PutBackList::PutBackList() : outer(innermost) { innermost = this; }

PutBackList::~PutBackList() { innermost = outer; }

void PutBackList::Note(const CStdString& path) {
    if (innermost && !path.empty()) innermost->paths.push_back(path);
}

bool PutBackList::Keep() {
    std::vector<CStdString> taken;
    taken.swap(paths);
    return RestartList::KeepPutBack(taken);
}
