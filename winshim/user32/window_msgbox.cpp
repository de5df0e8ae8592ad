// Message boxes. A program without a GUI toolkit has nobody to see a window,
// so the box goes to the image's journal and to the standard error, and its
// default button answers (or the answer a test chose). A program with a
// toolkit installs a presenter that shows the box; it is journaled all the same.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "winshim/errors.h"
#include "winshim/kernel32/journal.h"
#include "winshim/user32/presenter.h"
#include "winshim/testing.h"
#include "winshim/user32/user.h"

namespace {

std::atomic<int> g_answer{0};

std::mutex g_presenterMutex;
winshim::MessageBoxPresenter& Presenter() {
    static auto* presenter = new winshim::MessageBoxPresenter;
    return *presenter;
}

struct Named {
    UINT value;
    const char* name;
};

const char* ButtonName(int id) {
    static const Named kButtons[] = {{IDOK, "IDOK"},         {IDCANCEL, "IDCANCEL"},     {IDABORT, "IDABORT"},
                                     {IDRETRY, "IDRETRY"},   {IDIGNORE, "IDIGNORE"},     {IDYES, "IDYES"},
                                     {IDNO, "IDNO"},         {IDTRYAGAIN, "IDTRYAGAIN"}, {IDCONTINUE, "IDCONTINUE"}};
    for (const Named& b : kButtons)
        if (static_cast<int>(b.value) == id) return b.name;
    return "?";
}

// The style's names, as a reader of the journal wants them.
std::string StyleNames(UINT type) {
    static const char* kSets[] = {"MB_OK",       "MB_OKCANCEL",    "MB_ABORTRETRYIGNORE", "MB_YESNOCANCEL",
                                  "MB_YESNO",    "MB_RETRYCANCEL", "MB_CANCELTRYCONTINUE"};
    static const char* kIcons[] = {nullptr, "MB_ICONERROR", "MB_ICONQUESTION", "MB_ICONWARNING", "MB_ICONINFORMATION"};
    static const Named kFlags[] = {{MB_SYSTEMMODAL, "MB_SYSTEMMODAL"}, {MB_TASKMODAL, "MB_TASKMODAL"},
                                   {MB_HELP, "MB_HELP"},               {MB_SETFOREGROUND, "MB_SETFOREGROUND"},
                                   {MB_TOPMOST, "MB_TOPMOST"},         {MB_RIGHT, "MB_RIGHT"},
                                   {MB_RTLREADING, "MB_RTLREADING"},   {MB_SERVICE_NOTIFICATION, "MB_SERVICE_NOTIFICATION"}};
    std::string out = kSets[type & MB_TYPEMASK];
    const UINT icon = (type & MB_ICONMASK) >> 4;
    if (icon > 0 && icon < 5) out += std::string("|") + kIcons[icon];
    const UINT def = (type & MB_DEFMASK) >> 8;
    if (def) out += "|MB_DEFBUTTON" + std::to_string(def + 1);
    for (const Named& f : kFlags)
        if (type & f.value) out += std::string("|") + f.name;
    return out;
}

}  // namespace

namespace winshim {

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    Presenter() = std::move(presenter);
}

}  // namespace winshim

namespace winshim::testing {

void SetMessageBoxAnswer(int answer) { g_answer.store(answer); }

}  // namespace winshim::testing

extern "C" int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    static const std::vector<std::vector<int>> kButtons = {
        {IDOK},           {IDOK, IDCANCEL},       {IDABORT, IDRETRY, IDIGNORE},      {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO},    {IDRETRY, IDCANCEL},    {IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
    const UINT set = uType & MB_TYPEMASK;
    if (set >= kButtons.size()) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    const std::vector<int>& buttons = kButtons[set];
    // A default button beyond the box's buttons falls back to the first.
    const size_t def = (uType & MB_DEFMASK) >> 8;
    int answer = buttons[def < buttons.size() ? def : 0];
    if (const int chosen = g_answer.load()) {
        answer = chosen;
    } else {
        winshim::MessageBoxPresenter presenter;
        {
            std::lock_guard<std::mutex> lock(g_presenterMutex);
            presenter = Presenter();
        }
        if (presenter) answer = presenter(lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType);
    }
    // A null caption is Windows' "Error".
    const std::string line = std::string("MessageBox \"") + (lpCaption ? lpCaption : "Error") + "\": " +
                             (lpText ? lpText : "") + " [" + StyleNames(uType) + "] -> " + ButtonName(answer);
    winshim::AppendJournal(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    return answer;
}
