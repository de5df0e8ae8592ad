// The language-text fixture (data/nls: files in their own code pages) put
// into the machine image in use, and changes to that image's facts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PathObject.h"
#include "winshim/image.h"

namespace nlsfixture {

// The folder of the image that receives the fixture.
constexpr char kFolder[] = "C:\\Setup\\Config\\NLS";

// kFolder as the text store is given it.
PathObject Folder();

// Copies the named files of data/nls into kFolder; a name that the fixture
// lacks becomes a small file of its own ("[Global]" with "Title=" its name).
void Install(const std::vector<std::string>& names);
// Every file of the fixture.
void InstallAll();

// The facts of the image in use, changed and made current.
void ChangeFacts(const std::function<void(winshim::MachineFacts&)>& change);

// The text's characters, read in the code page.
std::u16string Wide(const std::string& text, unsigned codePage);

}  // namespace nlsfixture
