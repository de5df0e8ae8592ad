// The Shortcut action: makes a shell link in the Programs menu, on the
// desktop, in SendTo (of every user profile with "ForceAllUsers") or in a
// given folder and records it; or deletes such a link with the folders it
// leaves empty.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "PathObject.h"

class ShortcutAction : public Action {
public:
    enum Operation { NoOperation = -1, Add = 0, Delete = 1 };

    // operation, location ("STARTMENU", "DESKTOP" or "SENDTO" with optional
    // sub-folders, or a folder), then for the first three a scope; then
    // target, link name, icon file, arguments, comment.
    explicit ShortcutAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;
    // Links to add join a batch: announced with its files, made once the
    // batch has committed (Finish), when their targets are in place.
    bool JoinsBatch() override;
    bool Finish() override;

protected:
    bool addShortcut();
    // Makes the announced links (none without write) and settles them.
    bool makeLinks(bool write);
    bool deleteShortcut();
    // Fills the profile folders: every user profile's SendTo folder, with the
    // location's sub-folders appended. False when the profiles cannot be listed.
    bool createForceAllUserShortcut(const PathObject& sendTo, const CStdString& remainder);

    CStdString target;
    CStdString linkName;
    CStdString iconFile;
    CStdString arguments;
    CStdString targetFileName;
    CStdString comment;
    int operation;
    bool allProfiles;
    PathObject linkFolder;
    std::vector<CStdString> profileFolders;
    int profileCount;

private:
    // A location that is a folder of its own (no system-folder word first).
    bool plainFolder;
    // Announced in a batch, to be made by Finish.
    bool waiting = false;
};
