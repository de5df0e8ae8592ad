// Fills a message's placeholders by position with texts. Texts from language
// files and scripts are never handed to printf: only a marker followed by an
// optional width and "s", "d", "i" or "u" (an "l" allowed before the letter)
// takes the next value; everything else, "%n" included, is copied as it is.
#pragma once
#include <vector>

#include "CStdString.h"

CStdString FormatPlaceholders(const CStdString& text, const std::vector<CStdString>& values,
                              const char* markers = "%");
