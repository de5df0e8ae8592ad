// The shell's allocator and the network neighbourhood's item list, which
// the folder browser is rooted at.
#include <cstring>

#include "conformance.h"
#ifndef _WIN32
#include "winshim/shell32/browse.h"
#endif

namespace {

TEST(ShellBrowse, TheAllocatorHandsOutTaskMemory) {
    LPMALLOC allocator = nullptr;
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    ASSERT_NE(allocator, nullptr);
    char* block = static_cast<char*>(allocator->Alloc(16));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "fifteen chars..", 16);
    block = static_cast<char*>(allocator->Realloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "fifteen chars..");
    allocator->Free(block);
    // What CoTaskMemAlloc hands out, the shell's allocator frees.
    allocator->Free(CoTaskMemAlloc(8));
    allocator->Release();
}

TEST(ShellBrowse, TheNetworkRootHasNoPath) {
    LPITEMIDLIST root = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root), S_OK);
    ASSERT_NE(root, nullptr);
    CoTaskMemFree(root);
    SKIP_ON_WINE("Wine gives a virtual folder its parsing name (\"::{CLSID}\") as a path");
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root), S_OK);
    char path[MAX_PATH] = "unchanged";
    EXPECT_FALSE(SHGetPathFromIDListA(root, path)) << path;
    CoTaskMemFree(root);
}

}  // namespace
