// What every kind of action that makes or rewrites a file puts back reaches
// the one list that its run takes off the restart's deletions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionSet.h"
#include "CopyInfAction.h"
#include "FailingRegistry.h"
#include "FileAction.h"
#include "ImageFiles.h"
#include "IniFileAction.h"
#include "MachineImage.h"
#include "PutBackList.h"
#include "RegisterFontsAction.h"
#include "SetupActionFixture.h"
#include "ShortcutAction.h"
#include "TextFileAction.h"
#include "win32.h"
#include "winshim/programs/reboot.h"

namespace {

using Strings = std::vector<std::string>;
using imagefiles::Exists;
using imagefiles::Get;
using imagefiles::Put;
using setupactions::DeletionsAtRestart;
using setupactions::WriteDeletionsAtRestart;

class PutBackTest : public setupactions::SetupActionTest {};

const char kInf[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n";

// An earlier removal left the paths that each action makes (and another
// program's file) to the restart, as it does when another program holds
// them open: run by its set, the action takes its own off the list, and the
// restart leaves them.
TEST_F(PutBackTest, WhatEachKindOfActionMakesIsNoLongerDeletedAtTheRestart) {
    const std::string other = "C:\\other\\x.dll";
    struct Case {
        const char* kind;
        std::function<void()> before;  // what the image holds first
        std::function<Action*()> make;
        Strings putBack;  // what stays after the restart
    } cases[] = {
        {"a copy", [] { Put("C:\\src\\a.txt", "new"); },
         [] { return new FileAction({"COPY", "C:\\src\\a.txt", "C:\\dest\\"}); }, {"C:\\dest\\a.txt"}},
        {"an INF copied anew", [] { Put("C:\\drv\\qx.inf", kInf); },
         [] { return new CopyInfAction({"C:\\drv\\qx.inf"}); },
         {"C:\\WINDOWS\\inf\\oem0.inf", "C:\\WINDOWS\\inf\\oem0.PNF"}},
        // The removal could not delete the copy and its companion: the
        // install finds the INF there with the same text and uses it.
        {"an INF found copied",
         [] {
             Put("C:\\drv\\qx.inf", kInf);
             Put("C:\\WINDOWS\\inf\\oem0.inf", kInf);
             Put("C:\\WINDOWS\\inf\\oem0.PNF", "Precompiled INF\r\n");
         },
         [] { return new CopyInfAction({"C:\\drv\\qx.inf"}); },
         {"C:\\WINDOWS\\inf\\oem0.inf", "C:\\WINDOWS\\inf\\oem0.PNF"}},
        {"a link", [] { Put("C:\\Tool\\tool.exe", "program"); },
         [] { return new ShortcutAction({"ADD", "C:\\Links\\Here", "C:\\Tool\\tool.exe", "Tool"}); },
         {"C:\\Links\\Here\\Tool.LNK"}},
        // Its font has no family: the file is copied all the same, and the
        // action fails at the registration.
        {"a font", [] { Put("C:\\src\\f.ttf", "not a font"); },
         [] { return new RegisterFontsAction({"C:\\src\\f.ttf", "C:\\Fonts\\"}); }, {"C:\\Fonts\\f.ttf"}},
        {"a text file appended to", [] {},
         [] { return new TextFileAction({"APPEND", "C:\\text\\f.txt", "line"}); }, {"C:\\text\\f.txt"}},
        {"a text file rewritten", [] { Put("C:\\text\\f.txt", "a\r\nb\r\n"); },
         [] { return new TextFileAction({"REPLACE", "C:\\text\\f.txt", "a", "c"}); }, {"C:\\text\\f.txt"}},
        {"an INI file written", [] {},
         [] { return new IniFileAction({"UPDATE", "C:\\ini\\a.ini", "S", "k", "v"}); }, {"C:\\ini\\a.ini"}},
        {"an INI file that holds the value", [] { Put("C:\\ini\\a.ini", "[S]\r\nk=v\r\n"); },
         [] { return new IniFileAction({"APPEND", "C:\\ini\\a.ini", "S", "k", "v"}); }, {"C:\\ini\\a.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        testsupport::MachineImage caseImage;
        Put(other, "another's");
        c.before();
        Strings waiting = c.putBack;
        waiting.push_back(other);
        WriteDeletionsAtRestart(waiting);
        ActionSet set;
        set.Add(c.make());
        set.Thaw("Comp", false);
        EXPECT_EQ(DeletionsAtRestart(), Strings{other});
        std::string report;
        EXPECT_TRUE(winshim::Reboot(report)) << report;
        for (const std::string& path : c.putBack) EXPECT_TRUE(Exists(path)) << path << "\n" << report;
        EXPECT_FALSE(Exists(other)) << report;
    }
}

// The list collects only while it lives, the innermost one; a note made
// while none collects is dropped, and what Keep took is forgotten.
TEST_F(PutBackTest, TheInnermostListCollectsAndKeepForgets) {
    PutBackList::Note("C:\\dropped.dll");
    WriteDeletionsAtRestart({"C:\\a.dll", "C:\\b.dll", "C:\\dropped.dll"});
    PutBackList outer;
    PutBackList::Note("C:\\a.dll");
    {
        PutBackList inner;
        PutBackList::Note("C:\\b.dll");
        PutBackList::Note("");
        EXPECT_EQ(inner.Paths(), std::vector<CStdString>{"C:\\b.dll"});
        EXPECT_TRUE(inner.Keep());
        EXPECT_TRUE(inner.Paths().empty());
    }
    EXPECT_EQ(outer.Paths(), std::vector<CStdString>{"C:\\a.dll"});
    EXPECT_EQ(DeletionsAtRestart(), (Strings{"C:\\a.dll", "C:\\dropped.dll"}));
    EXPECT_TRUE(outer.Keep());
    EXPECT_EQ(DeletionsAtRestart(), Strings{"C:\\dropped.dll"});
}

// Performed on its own an action takes nothing off: only its run does, so
// that a failing write of the list fails the run, whatever the action.
TEST_F(PutBackTest, TheRunOfAnActionTakesItsFilesOffAndFailsWithTheList) {
    Put("C:\\Tool\\tool.exe", "program");
    WriteDeletionsAtRestart({"C:\\Links\\Here\\Tool.lnk"});
    ShortcutAction link({"ADD", "C:\\Links\\Here", "C:\\Tool\\tool.exe", "Tool"});
    ASSERT_TRUE(link.Perform());
    EXPECT_EQ(DeletionsAtRestart(), Strings{"C:\\Links\\Here\\Tool.lnk"});
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_FALSE(link.Run());
    }
    EXPECT_TRUE(LoggedPart("Action::Run: the files put back could not be taken off"));
    EXPECT_EQ(DeletionsAtRestart(), Strings{"C:\\Links\\Here\\Tool.lnk"});
    EXPECT_TRUE(link.Run());
    EXPECT_EQ(DeletionsAtRestart(), Strings{});
}

}  // namespace
