// The uninstaller's window icon: a printer with a red removal mark, kept
// in the program itself.
#include "UninstallIcon.h"

namespace {

const char* const kIcon[] = {
    "32 32 6 1",
    "  c None",
    "w c #FFFFFF",
    "k c #202020",
    "g c #B0B4BC",
    "G c #30C040",
    "r c #D02020",
    "                                ",
    "                                ",
    "        kkkkkkkkkkkkkkkk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "        kwwwwwwwwwwwwwwk        ",
    "   kkkkkkkkkkkkkkkkkkkkkkkkkk   ",
    "   kggggggggggggggggggggggggk   ",
    "   kggggggggggggggggggggggggk   ",
    "   kggggggggggggggggggggGGGgk   ",
    "   kggggggggggggggggggggGGGgk   ",
    "   kggggggggggggggggggggggggk   ",
    "   kggggggggggggggggggggrgggk   ",
    "   kgggggggggggggggggrrrrrrrk   ",
    "   kggggggggggggggggrrrrrrrrr   ",
    "   kgggggggggggggggrrrrrrrrrrr  ",
    "   kggggggggggggggrrrrrrrrrrrrr ",
    "   kggggggggggggggrrrrrrrrrrrrr ",
    "   kkkkkkkkkkkkkkkrrwwwwwwwwwrr ",
    "        kwwwwwwwwrrrwwwwwwwwwrrr",
    "        kwwwwwwwwwrrwwwwwwwwwrr ",
    "        kwwwwwwwwwrrrrrrrrrrrrr ",
    "        kkkkkkkkkkrrrrrrrrrrrrr ",
    "                   rrrrrrrrrrr  ",
    "                    rrrrrrrrr   ",
    "                     rrrrrrr    ",
    "                        r       "
};

}  // namespace

wxIcon UninstallIcon() { return wxIcon(kIcon); }
