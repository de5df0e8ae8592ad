#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniFileAction.h"
#include "SetupActionFixture.h"

using imagefiles::Get;
using imagefiles::Put;
using imagefiles::Utf16Le;
using setupactions::SetupActionTest;

namespace {

class IniFileActionTest : public SetupActionTest {};

TEST_F(IniFileActionTest, AppendToAList) {
    struct Case {
        const char* name;
        std::string before;  // empty: no file
        const char* value;
        const char* separator;
        std::string after;
    } cases[] = {
        {"appended", "[S]\r\nK=a,b\r\n", "c", "", "[S]\r\nK=a,b,c\r\n\r\n"},
        {"already there", "[S]\r\nK=a, B\r\n", "b", "", "[S]\r\nK=a, B\r\n"},
        {"whole separator text", "[S]\r\nK=a; b\r\n", "c", "; ", "[S]\r\nK=a; b; c\r\n\r\n"},
        {"empty value", "[S]\r\nK=\r\nL=1\r\n", "c", "", "[S]\r\nK=c\r\nL=1\r\n\r\n"},
        {"no key", "[S]\r\nL=1\r\n", "c", "", "[S]\r\nL=1\r\nk=c\r\n\r\n"},
        {"no section", "[T]\r\nK=a\r\n", "c", "", "[T]\r\nK=a\r\n\r\n[s]\r\nk=c\r\n\r\n"},
        {"no file", "", "c", "", "[s]\r\nk=c\r\n\r\n"},
        {"UTF-16 kept", Utf16Le(u"[S]\r\nK=a\r\n"), "c", "", Utf16Le(u"[S]\r\nK=a,c\r\n\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("C:\\ini\\") + std::to_string(&c - cases) + "\\f.ini";
        if (!c.before.empty()) Put(file, c.before);
        IniFileAction action({"APPEND", file.c_str(), "s", "k", c.value, c.separator});
        EXPECT_EQ(action.weight, 1);
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(Get(file), c.after);
    }
    EXPECT_TRUE(Logged("IniFileAction::appendOrUpdate: Could not append the valueb as it already exists."));
}

TEST_F(IniFileActionTest, UpdateSetsTheKey) {
    Put("C:\\ini\\f.ini", "[S]\r\nK=a,b\r\n");
    IniFileAction action({"update", "C:\\ini\\f.ini", "S", "K", "c"});
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=c\r\n\r\n");
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=c\r\n\r\n");
}

TEST_F(IniFileActionTest, AppendRunTwiceAddsTheValueOnce) {
    Put("C:\\ini\\f.ini", "[S]\r\nK=a\r\n");
    IniFileAction action({"APPEND", "C:\\ini\\f.ini", "S", "K", "b"});
    EXPECT_TRUE(action.Perform());
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=a,b\r\n\r\n");
}

TEST_F(IniFileActionTest, FailuresAndUnknownOperation) {
    Put("C:\\ini\\blocked", "a file where the folder would be");
    EXPECT_FALSE(IniFileAction({"UPDATE", "C:\\ini\\blocked\\f.ini", "S", "K", "v"}).Perform());
    EXPECT_TRUE(Logged("IniFileAction::createPath: could not create path C:\\ini\\blocked."));
    EXPECT_TRUE(Logged("IniFileAction::updateIniFile: could not update file f.ini."));
    EXPECT_FALSE(IniFileAction({"REMOVE", "C:\\ini\\g.ini", "S", "K", "v"}).Perform());
    EXPECT_FALSE(imagefiles::Exists("C:\\ini\\g.ini"));

    IniFileAction a({"APPEND", "C:\\F.ini", "S", "K", "V"});
    IniFileAction same({"UPDATE", "c:\\f.INI", "s", "k", "v"});
    IniFileAction other({"APPEND", "C:\\F.ini", "S", "K", "W"});
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&other));
}

}  // namespace
