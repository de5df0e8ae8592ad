// Whether a tree's selected item path matches a path a script gives: equal
// without regard to case, or element by element where a given element
// ending in "#" matches every element that begins with the text before it;
// with "all" any item below the given one matches.
#pragma once
#include "CStdString.h"

bool TreePathSelected(const CStdString& selected, const CStdString& given, bool all);
