// What the tests of the tests' own package (data/zeta, and its version 2 in
// data/zeta2) read of the image: the product's log, the changes once
// Windows has started again, a printer driver.
#pragma once

#include <string>
#include <vector>

#include "ImageSnapshot.h"
#include "winshim/winspool/printimage.h"

namespace zeta {

// The product's log: the installer and the uninstaller both write it in the
// temporary folder under product.ini's "LogName".
std::vector<std::string> ProductLog();
// How many of its lines hold the text.
size_t LogCount(const std::string& text);
bool LogHas(const std::string& text);

// What changed in the image since the snapshot once Windows has started
// again (the running uninstaller and its engine wait for that, as there),
// apart from what runs leave.
std::vector<std::string> ChangesSince(const testsupport::ImageSnapshot& before);

// The printer driver of that name with its files; false when there is none.
bool FindDriver(const std::string& name, winshim::DriverDescription& out);

}  // namespace zeta
