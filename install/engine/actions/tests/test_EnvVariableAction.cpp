/*
 * Tests EnvVariableAction against the registry. Each test writes raw values under the machine or
 * user environment key and builds actions from argument lists: operation, variable, value, scope
 * and an optional separator. After Perform it reads the raw bytes and types back. It also counts
 * the environment-change broadcasts written to the journal and checks the uninstall record and the
 * debug log. Operation and scope words are matched in any case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnvVariableAction.h"
#include "RegistryTestUtil.h"
#include "SetupActionFixture.h"
#include "win32.h"

using setupactions::Journal;
using setupactions::SetupActionTest;
using testutil::GetRawValue;
using testutil::SetRawValue;
using Strings = std::vector<std::string>;

namespace {

const char kMachineEnvironment[] = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

class EnvVariableActionTest : public SetupActionTest {};

// Appends the terminating NUL that a stored registry string carries, so "C:\\A" is compared as
// five bytes.
std::string Text(const std::string& s) { return s + std::string(1, '\0'); }

// Counts every occurrence in the whole journal, so callers compare against a count taken
// beforehand rather than an absolute number.
size_t Broadcasts() {
    const std::string journal = Journal();
    size_t count = 0;
    for (size_t at = journal.find("lParam \"Environment\""); at != std::string::npos;
         at = journal.find("lParam \"Environment\"", at + 1))
        ++count;
    return count;
}

TEST_F(EnvVariableActionTest, AppendUpdateAndClearForEachScope) {
    struct Scope {
        const char* word;
        HKEY root;
        const char* key;
        const char* recorded;
    } scopes[] = {
        {"AllUsers", HKEY_LOCAL_MACHINE, kMachineEnvironment,
         "HKLM,System\\CurrentControlSet\\Control\\Session Manager\\Environment,TOOLS"},
        {"currentuser", HKEY_CURRENT_USER, "Environment", "HKCU,Environment,TOOLS"},
    };
    for (const Scope& s : scopes) {
        SCOPED_TRACE(s.word);
        GlobalUninstallLog().Clear();
        // The extra value keeps the key non-empty, so the CLEAR check below can show that only
        // TOOLS goes and the key's other values stay.
        ASSERT_TRUE(SetRawValue(s.root, s.key, "Path", REG_EXPAND_SZ, Text("C:\\A")));
        ASSERT_TRUE(SetRawValue(s.root, s.key, "Other", REG_SZ, Text("keeps the key")));
        const size_t before = Broadcasts();

        EnvVariableAction append({"APPEND", "Path", ";C:\\Tools", s.word, ";"});
        EXPECT_EQ(append.weight, 1);
        EXPECT_TRUE(append.Perform());
        EXPECT_TRUE(append.Perform());  // already there: nothing written, still told
        EXPECT_EQ(GetRawValue(s.root, s.key, "Path").bytes, Text("C:\\A;C:\\Tools"));
        EXPECT_EQ(GetRawValue(s.root, s.key, "Path").type, static_cast<DWORD>(REG_EXPAND_SZ));

        EXPECT_TRUE(EnvVariableAction({"update", "TOOLS", "C:\\Tools", s.word}).Perform());
        EXPECT_EQ(GetRawValue(s.root, s.key, "TOOLS").bytes, Text("C:\\Tools"));
        // The record was emptied at the loop's start and holds only the UPDATE's value, as
        // root,key,name; the APPENDs add nothing to it.
        EXPECT_EQ(Recorded(UninstallLog::ItemRegValue), Strings{s.recorded});

        EXPECT_TRUE(EnvVariableAction({"CLEAR", "TOOLS", "", s.word}).Perform());
        EXPECT_FALSE(GetRawValue(s.root, s.key, "TOOLS").found);
        EXPECT_TRUE(GetRawValue(s.root, s.key, "Other").found);
        // Four broadcasts: both APPENDs (the second writes nothing), the UPDATE and the CLEAR.
        EXPECT_EQ(Broadcasts(), before + 4);
    }
}

TEST_F(EnvVariableActionTest, AnotherScopeChangesNothingAndTellsNobody) {
    ASSERT_TRUE(SetRawValue(HKEY_CURRENT_USER, "Environment", "TOOLS", REG_SZ, Text("kept")));
    const size_t before = Broadcasts();
    for (const char* operation : {"APPEND", "UPDATE", "CLEAR"}) {
        SCOPED_TRACE(operation);
        // An unknown scope fails every operation before any write or broadcast.
        EXPECT_FALSE(EnvVariableAction({operation, "TOOLS", ";x", "Everybody", ";"}).Perform());
    }
    EXPECT_EQ(GetRawValue(HKEY_CURRENT_USER, "Environment", "TOOLS").bytes, Text("kept"));
    EXPECT_EQ(Broadcasts(), before);
    EXPECT_TRUE(Logged("EnvVariableAction::Perform: Unknown scope Everybody for the variable TOOLS; nothing done."));
    EXPECT_FALSE(EnvVariableAction({"SET", "TOOLS", "x", "CurrentUser"}).Perform());
}

TEST_F(EnvVariableActionTest, FailedAppendIsLogged) {
    // A binary value cannot take the appended text, so Perform fails and logs.
    ASSERT_TRUE(SetRawValue(HKEY_CURRENT_USER, "Environment", "Bin", REG_BINARY, "\x01"));
    EXPECT_FALSE(EnvVariableAction({"APPEND", "Bin", ";x", "CurrentUser", ";"}).Perform());
    EXPECT_TRUE(Logged("EnvVariableAction::appendVariable: Could not append ;x to the variable Bin."));
}

TEST_F(EnvVariableActionTest, Equality) {
    EnvVariableAction a({"APPEND", "Path", ";C:\\x", "AllUsers", ";"});
    // Differs from a only in letter case and separator, yet is equal, so neither is compared;
    // update differs only in the operation.
    EnvVariableAction same({"append", "PATH", ";c:\\X", "allusers", ","});
    EnvVariableAction update({"UPDATE", "Path", ";C:\\x", "AllUsers"});
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&update));
}

}  // namespace
