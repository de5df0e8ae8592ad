/*
 * Appends timestamped single-line entries to the journal file in the image's folder. Each call
 * stamps the local time, turns line breaks in the text into blanks so that one entry stays one
 * line, then opens, writes and closes the file.
 */
#include "winshim/kernel32/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "winshim/kernel32/files.h"
#include "winshim/image.h"

namespace winshim {

std::string JournalPath() { return ImageRoot() + "/journal.log"; }

bool AppendJournal(const std::string& text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::string line = stamp;
    line.reserve(line.size() + text.size() + 1);
    // CR and LF each become a blank, so "a\r\nb" is written as "a  b".
    for (char c : text) line.push_back(c == '\r' || c == '\n' ? ' ' : c);
    line.push_back('\n');
    int fd = open(JournalPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // One write of the whole line: with O_APPEND the lines of several
    // processes land one after the other, never mixed.
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-length write, or a failure other than EINTR, ends the loop; the call then returns
        // false with part of the line written.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == line.size();
}

}  // namespace winshim
