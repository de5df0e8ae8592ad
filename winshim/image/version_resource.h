// Version resources as Windows keeps them in its programs and libraries: the
// VS_VERSION_INFO tree (read by the version calls, winshim/version) and a
// small PE image that carries one, as the fresh image's programs of Windows
// do.
#pragma once

#include <string>

namespace winshim::detail {

// A version tree for a version given as "1.2.3.4": the fixed part with it as
// file and product version, the two version strings in US English and the
// translation list.
std::string VersionTree(const std::string& version);

// A PE image (i386, one resource section) whose only resource is the
// version tree of version. stub, at most 64 bytes, is the DOS program's
// text, right after the DOS header (offset 64), where the layer's system
// programs keep their mark line.
std::string PeImageWithVersion(const std::string& stub, const std::string& version);

}  // namespace winshim::detail
