/*
 * Checks PathObject, which splits a path into a folder and a file name and joins them again.
 * SetPath trims surrounding blanks, turns '/' into '\' and drops a trailing separator from the
 * folder, keeping 'C:' for a drive root. It refuses a blank path and leaves what it held
 * unchanged. Each test builds fresh objects, so no state passes between cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "PathObject.h"

namespace {

// The last '\' splits the path. With none, a drive's colon does, so 'C:b.txt' gives folder 'C:'
// and name 'b.txt', and a lone '\' leaves both parts empty.
TEST(PathObject, SetPathSplitsDirectoryAndName) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt"},
        {"C:\\a\\", "C:\\a", ""},
        {"b.txt", "", "b.txt"},
        {"C:\\", "C:", ""},
        {"C:", "C:", ""},
        {"C:b.txt", "C:", "b.txt"},
        {"\\\\srv\\share\\x.dat", "\\\\srv\\share", "x.dat"},
        {"  C:/dir/sub/file.tar.gz \t", "C:\\dir\\sub", "file.tar.gz"},
        {"C:\\dir.d\\noext", "C:\\dir.d", "noext"},
        {"\\", "", ""},
    };
    for (const Case& c : cases) {
        PathObject p;
        EXPECT_TRUE(p.SetPath(c.path)) << c.path;
        EXPECT_EQ(p.GetDir(), c.dir) << c.path;
        EXPECT_EQ(p.GetName(), c.name) << c.path;
    }
}

TEST(PathObject, BlankPathIsRefused) {
    // A path of blanks only is refused by the constructor too, leaving neither part set.
    PathObject p("   ");
    EXPECT_FALSE(p.HasDir());
    EXPECT_FALSE(p.HasName());
    PathObject q("C:\\keep\\me.txt");
    // SetPath reports the refusal and keeps the earlier path whole.
    EXPECT_FALSE(q.SetPath(" \t "));
    EXPECT_EQ(q.GetFullPath(), "C:\\keep\\me.txt");
}

TEST(PathObject, LongPartsAreCutAt255) {
    std::string longName(300, 'n');
    PathObject p("C:\\d\\" + longName + ".ext");
    // Only the part before the extension is cut: the 300 'n' become 255 and '.ext' is kept.
    EXPECT_EQ(p.GetName(), std::string(255, 'n') + ".ext");
    std::string longDir(300, 'd');
    PathObject q("C:\\" + longDir + "\\f");
    EXPECT_EQ(q.GetDir(), "C:\\" + std::string(254, 'd'));  // the folder part is cut at 255 characters
}

TEST(PathObject, SetDirNormalises) {
    PathObject p;
    p.SetDir("C:/x/y/");
    EXPECT_EQ(p.GetDir(), "C:\\x\\y");
    p.SetDir("C:\\");
    EXPECT_EQ(p.GetDir(), "C:");
    // Unlike SetPath, SetName keeps surrounding blanks as given.
    p.SetName(" keep as is ");
    EXPECT_EQ(p.GetName(), " keep as is ");
}

TEST(PathObject, AppendDir) {
    struct Case {
        const char* base;
        const char* sub;
        const char* want;
    } cases[] = {
        {"C:\\x", "sub/dir/", "C:\\x\\sub\\dir"},
        {"C:\\x", "\\sub", "C:\\x\\sub"},
        {"C:\\x", "", "C:\\x"},
        {"", "sub", "\\sub"},
        {"C:", "Windows", "C:\\Windows"},
    };
    // An empty base still gets the '\' before the sub-folder, and an empty sub-folder leaves the
    // base unchanged. '/' and trailing separators in the sub-folder are normalised as in SetDir.
    for (const Case& c : cases) {
        PathObject p;
        p.SetDir(c.base);
        p.AppendDir(c.sub);
        EXPECT_EQ(p.GetDir(), c.want) << c.base << " + " << c.sub;
    }
}

TEST(PathObject, GetFullPath) {
    PathObject p;
    p.SetDir("C:\\x");
    p.SetName("a.txt");
    EXPECT_EQ(p.GetFullPath(), "C:\\x\\a.txt");
    p.SetName("");
    EXPECT_EQ(p.GetFullPath(), "C:\\x");
    // Without a folder the name still gets a leading '\', while without a name the full path is
    // just the folder.
    PathObject n;
    n.SetName("a.txt");
    EXPECT_EQ(n.GetFullPath(), "\\a.txt");
}

TEST(PathObject, WalkingUpward) {
    struct Case {
        const char* dir;
        const char* parent;
    } cases[] = {
        {"C:\\a\\b", "C:\\a"},
        {"C:\\a", "C:"},
        {"C:", "C:"},
        {"rel", ""},
        {"", ""},
        {"\\\\srv\\share\\x", "\\\\srv\\share"},
        {"\\\\srv\\share", "\\\\srv"},
    };
    for (const Case& c : cases) {
        PathObject p;
        p.SetDir(c.dir);
        p.SetName("file.txt");
        // GetParentDir gives a new object holding the folder one level up and no name. A drive
        // alone is its own parent, a single relative level gives an empty folder, and a UNC path
        // climbs past the share to the server.
        PathObject parent = p.GetParentDir();
        EXPECT_EQ(parent.GetDir(), c.parent) << c.dir;
        EXPECT_FALSE(parent.HasName()) << c.dir;
    }
}

TEST(PathObject, SplitDrive) {
    struct Case {
        const char* dir;
        const char* root;
        const char* rest;
    } cases[] = {
        {"C:\\x", "C:", "\\x"},
        {"C:", "C:", ""},
        {"\\\\srv\\share\\x", "\\\\srv\\share", "\\x"},
        {"\\\\srv\\share", "", "\\\\srv\\share"},
        {"\\\\\\share\\x", "", "\\\\\\share\\x"},
        {"x\\y", "", "x\\y"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        PathObject p;
        p.SetDir(c.dir);
        // Both outputs start as 'stale' so that each case shows SplitDrive overwriting them, empty
        // results included.
        CStdString root("stale"), rest("stale");
        p.SetDir(c.dir);
        // A root comes only from 'X:' or from a full '\\server\share' followed by more path. A
        // bare share or a missing server gives no root and the whole folder as the rest.
        p.SplitDrive(root, rest);
        EXPECT_EQ(root, c.root) << c.dir;
        EXPECT_EQ(rest, c.rest) << c.dir;
    }
}

TEST(PathObject, CompareIgnoresCase) {
    EXPECT_EQ(PathObject("C:\\X\\A.TXT").Compare(PathObject("c:\\x\\a.txt")), 0);
    EXPECT_TRUE(PathObject("C:\\X\\A.TXT") == PathObject("c:\\x\\a.txt"));
    // Compare returns -1, 0 or 1. Here the paths first differ in the folder letter, a before b; in
    // the next line they differ only in the name, b after a.
    EXPECT_EQ(PathObject("C:\\a\\z.txt").Compare(PathObject("C:\\b\\a.txt")), -1);
    EXPECT_EQ(PathObject("C:\\a\\b.txt").Compare(PathObject("C:\\a\\a.txt")), 1);
    // High bytes sort before ASCII.
    EXPECT_TRUE(PathObject("C:\\\xE9t\xE9\\f") < PathObject("C:\\a\\f"));
}

}  // namespace
