// Finding and reading the text files that templates name.
#pragma once
#include <vector>

#include "CStdString.h"
#include "PathObject.h"

// True when the path's file exists in one of the directories, tried in order;
// the path keeps the last directory tried.
bool FileExistsInDirectories(PathObject& path, const std::vector<CStdString>& directories);
// Appends each line of the file (ANSI, or UTF-16 with a byte-order mark)
// followed by "\n"; false, with the text unchanged, when it cannot be read.
bool ReadTextFile(const PathObject& path, CStdString& text);

// The folder of the template files: "Config" beside the program's folder.
PathObject TemplateConfigFolder();
