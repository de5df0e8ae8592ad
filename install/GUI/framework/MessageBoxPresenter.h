// Shows the system's message boxes of a toolkit program as real toolkit
// boxes, on the GUI thread whatever thread asks.
#pragma once
#include <string>

class wxGenericMessageDialog;

void InstallMessageBoxPresenter();
void RemoveMessageBoxPresenter();
// The toolkit dialog for the flags (drawn by the toolkit itself, so that it
// behaves as every other modal dialog of the program) (buttons, icon, default button, topmost,
// right-to-left); the caller shows and deletes it.
wxGenericMessageDialog* MakeMessageBoxDialog(const std::string& text, const std::string& caption, unsigned int type);
// The system's answer (IDOK, IDYES ...) for the toolkit's answer to a box of
// those flags: a Yes/No box that is closed answers No, as on Windows.
int MessageBoxAnswer(int toolkitAnswer, unsigned int type);
