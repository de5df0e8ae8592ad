/*
 * Creates run/ inside the image folder, then opens or creates the named file, sets it to one page
 * and maps that page shared for reading and writing.
 */
#include "shared_page.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winshim::detail {

namespace {
const size_t kPageSize = 4096;
}

void* MapRunPage(const std::string& imageDir, const char* name) {
    const std::string run = imageDir + "/run";
    // When run/ already exists this fails, and open below goes ahead anyway.
    mkdir(run.c_str(), 0700);
    int fd = open((run + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    void* page = MAP_FAILED;
    // Setting the size that another process gave it already keeps its words.
    if (ftruncate(fd, kPageSize) == 0) page = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor; only munmap releases it.
    close(fd);
    return page == MAP_FAILED ? nullptr : page;
}

void UnmapRunPage(void* page) {
    if (page) munmap(page, kPageSize);
}

}  // namespace winshim::detail
