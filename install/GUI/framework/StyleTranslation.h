// Templates keep the style numbers of the toolkit's older interface; they are
// turned into the present toolkit's styles in this one place, when a window
// is created.
#pragma once

// The style for a control of the element kind (1-21).
long TranslateControlStyle(int kind, long style);
// The style of a frame or dialog: a system menu brings the close box, which
// the older interface gave with it.
long TranslateTopLevelStyle(long style);
