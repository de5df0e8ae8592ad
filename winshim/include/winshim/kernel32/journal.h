// The image's journal: journal.log in the image folder, one dated line per
// event that a user or a test wants to see afterwards (what a restart did, a
// restart request, a message shown without a window).
#pragma once

#include <string>

namespace winshim {

// The host path of the journal of the image in use.
std::string JournalPath();

// Appends "YYYY-MM-DD HH:MM:SS text" to the journal, dated by the layer's
// clock. Line breaks inside text become blanks so that every event stays one
// line. Lines of several processes never interleave. False when the journal
// cannot be written.
bool AppendJournal(const std::string& text);

}  // namespace winshim
