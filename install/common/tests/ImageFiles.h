// Files of the machine image in use, reached from the host side, and the
// debug log pointed at a file in the image.
#pragma once

#include <string>
#include <vector>

#include "ImageSnapshot.h"

namespace imagefiles {

// Host path of a Windows path on drive C of the image ("C:\a\b" ->
// <image>/drive_c/a/b), in the case given.
std::string HostPath(const std::string& windowsPath);
// Writes the bytes, creating the folders on the way.
void Put(const std::string& windowsPath, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string Get(const std::string& windowsPath);
bool Exists(const std::string& windowsPath);
// The file's bytes as a program of the image reads them (CreateFileA: the
// names found without regard to case, short names and every spelling the
// layer takes); false when it cannot be opened.
bool ReadThroughLayer(const std::string& windowsPath, std::string& bytes);
void MakeFolder(const std::string& windowsPath);
// Removes a file, or a folder with all it holds, of drive C on the host,
// behind Windows' back, as a damaged Windows lacks it: through the layer,
// its resource protection would keep a file of Windows. Names are found
// without regard to case. False when nothing was there.
bool RemoveBehindWindows(const std::string& windowsPath);
// Lays a link of the image at link that leads to target (both Windows paths,
// the target's case as on the host): a host symbolic link with the target's
// absolute host path (a junction, for a folder), or with a relative one (a
// symbolic link). False when the host refuses it.
bool MakeLink(const std::string& link, const std::string& target, bool relative = false);
// Whether a link's own entry is still there, whatever it leads to.
bool LinkExists(const std::string& link);
// The names in a folder of the image (FindFirstFileA), sorted, without "."
// and "..".
std::vector<std::string> FolderNames(const std::string& windowsFolder);

// UTF-16LE bytes of the text, with the byte-order mark FF FE in front when asked.
std::string Utf16Le(const std::u16string& text, bool byteOrderMark = true);

// Points the debug log at a fresh file in the image for its life.
class LogCapture {
public:
    explicit LogCapture(const std::string& windowsPath = "C:\\logs\\test.log");
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far, without their CR LF.
    std::vector<std::string> Lines() const;

private:
    std::string m_windowsPath;
};

// What changed on the image since the snapshot, the changes of the log
// file that a LogCapture writes left out.
std::vector<std::string> ChangesBesideTheLog(const testsupport::ImageSnapshot& before,
                                             const std::string& logPath = "C:\\logs\\test.log");

// Makes a folder of the image the process's current folder for its life;
// the one before comes back afterwards.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& windowsPath);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

    bool Entered() const { return m_entered; }

private:
    std::string m_previous;
    bool m_entered = false;
};

}  // namespace imagefiles
