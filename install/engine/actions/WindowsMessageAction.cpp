#include "WindowsMessageAction.h"

#include "DebugLog.h"
#include "win32.h"

namespace {
// The text that the applications register to learn the shut-down request.
const char kShutdownAppsMessage[] = "UWM_SHUTDOWN_APP-{DA1BECB7-4D99-4c99-9445-224AD08104ED}";
}  // namespace

WindowsMessageAction::WindowsMessageAction(std::vector<CStdString> arguments) : operation(0) {
    FitArguments(arguments, 2);
    if (arguments[0].CompareNoCase("Broadcast") == 0)
        operation = 1;
    else
        GetDebugLog() << "WindowsMessageAction::ctor: Invalid operation: " << arguments[0] << std::endl;
    messageName = arguments[1];
}

bool WindowsMessageAction::Perform() {
    if (operation != 1) return true;
    const char* text = nullptr;
    if (messageName.CompareNoCase("ShutdownApps") == 0) text = kShutdownAppsMessage;
    if (!text) return true;
    const UINT message = RegisterWindowMessageA(text);
    SendMessageTimeoutA(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 100, nullptr);
    return true;
}

bool WindowsMessageAction::IsEqual(const Action* other) {
    const auto* that = dynamic_cast<const WindowsMessageAction*>(other);
    return that && that->operation == operation && that->messageName.CompareNoCase(messageName.c_str()) == 0;
}
