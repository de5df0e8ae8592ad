// Templates keep the style numbers of the toolkit's older interface; they are
// turned into the present toolkit's styles in this one place, when a window
// is created.
#pragma once

// The style for a control of the element kind (1-21).
long TranslateControlStyle(int kind, long style);
// The style of a frame or dialog: a system menu brings the close box, which
// the older interface gave with it.
long TranslateTopLevelStyle(long style);

// The browse buttons' dialog styles. File dialogs: the older change-folder
// flag (0x40) is now 0x80, and the hide-read-only flag (0x08), whose bit now
// means something else, has no counterpart. Folder dialogs: the older
// new-folder-button flag (0x80) is now the absence of the must-exist flag.
long TranslateFileDialogStyle(long style);
long TranslateDirDialogStyle(long style);
