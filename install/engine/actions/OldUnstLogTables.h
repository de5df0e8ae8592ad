// The names of the earlier releases whose install records are converted:
// sections, keys and links of the maker's older products and tools. Each
// table ends with a row whose first text is empty; every text is compared
// without regard to case. "%s" in an entry move stands for the product key.
#pragma once

namespace oldunstlog {

struct SectionRename {
    const char* oldName;
    const char* newName;
};

struct EntryMove {
    const char* fromSection;
    const char* fromKey;
    const char* toSection;  // empty: remove the entry and the section named like it
    const char* toKey;
};

struct GroupEntry {
    const char* component;
    const char* parent;
    const char* value;
};

struct StartMenuEntry {
    const char* name;
    const char* section;
    const char* kind;  // "1" link, "2" link folder
};

struct KeyRename {
    const char* oldKey;
    const char* newKey;
};

extern const SectionRename kSectionRenames[];
extern const char* const kQualifiedPrefixes[];
extern const EntryMove kEntryMoves[];
extern const GroupEntry kGroupEntries[];
extern const StartMenuEntry kStartMenuEntries[];
extern const KeyRename kSchedulerKeys[];
extern const char* const kFolderCleanup[];

}  // namespace oldunstlog
