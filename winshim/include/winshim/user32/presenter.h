// Message boxes of programs that have a GUI toolkit: the toolkit installs a
// presenter that shows a real box from the flags; MessageBoxA still writes
// the box and its answer to the journal. A test's chosen answer
// (winshim::testing::SetMessageBoxAnswer) answers without showing anything.
#pragma once

#include <functional>
#include <string>

#include "winshim/types.h"

namespace winshim {

// Shows the box and returns the button pressed (IDOK, IDYES ...).
typedef std::function<int(const std::string& text, const std::string& caption, UINT type)> MessageBoxPresenter;

// An empty presenter goes back to the journal's default answers.
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace winshim
