#include "PostMessageAction.h"

#include "DebugLog.h"
#include "GuiTransfer.h"

PostMessageAction::PostMessageAction(std::vector<CStdString> arguments) : mode(NoMode) {
    FitArguments(arguments, 3);
    title = arguments[1];
    text = arguments[2];
    // Any other word leaves no mode: the action then does nothing.
    if (arguments[0].CompareNoCase("DISPLAY") == 0)
        mode = Display;
    else if (arguments[0].CompareNoCase("LOG") == 0)
        mode = Log;
    else if (arguments[0].CompareNoCase("DISPLAYLOG") == 0)
        mode = DisplayLog;
}

bool PostMessageAction::Perform() { return postMessage(); }

bool PostMessageAction::postMessage() {
    const bool display = mode == Display || mode == DisplayLog;
    if (display && !GlobalGuiTransfer) {
        GetDebugLog() << "PostMessageAction::postMessage: GuiTransfer is NULL and there is a message to be displayed."
                      << std::endl;
        return false;
    }
    if (display) GlobalGuiTransfer->DisplayMessage(title, text);
    if (mode == Log || mode == DisplayLog) GetDebugLog() << title << ": " << text << std::endl;
    return true;
}

bool PostMessageAction::IsEqual(const Action* other) {
    const auto* that = dynamic_cast<const PostMessageAction*>(other);
    return that && that->title.CompareNoCase(title.c_str()) == 0 && that->text.CompareNoCase(text.c_str()) == 0 &&
           that->mode == mode;
}
