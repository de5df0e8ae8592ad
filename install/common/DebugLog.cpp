#include "DebugLog.h"

#include <ctime>
#include <mutex>
#include <vector>

#include "win32.h"

namespace {

// The file that every thread's stream writes to. Created on first use and
// never destroyed, so that destructors of other static objects can still log.
class LogFile {
public:
    static LogFile& Instance() {
        static LogFile* instance = new LogFile;
        return *instance;
    }

    void SetPath(const CStdString& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_path = path;
    }

    CStdString GetPath() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_path;
    }

    // Appends one line in text mode: each line feed becomes CR LF. A file that
    // cannot be opened loses the line; the log never reports its own failures.
    void Append(const std::string& text) {
        std::string out;
        out.reserve(text.size() + 8);
        for (char c : text) {
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_path.empty()) return;
        FILE* f = shim_fopen(m_path.c_str(), "ab");
        if (!f) return;
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }

    // Streams handed out to threads whose own stream was already released at
    // their exit (destructors running late on the main thread). Kept here so
    // they stay reachable for the rest of the process.
    DebugLog* LateStream() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_late.push_back(new DebugLog);
        // Nothing would flush a partial line of a late stream.
        *m_late.back() << std::unitbuf;
        return m_late.back();
    }

private:
    LogFile() = default;

    std::mutex m_mutex;
    CStdString m_path;
    std::vector<DebugLog*> m_late;
};

thread_local DebugLog* t_stream = nullptr;
thread_local bool t_released = false;

// Flushes and frees the thread's stream when the thread ends.
struct ThreadStreamRelease {
    ~ThreadStreamRelease() {
        t_released = true;
        delete t_stream;
        t_stream = nullptr;
    }
};

const char kRuleTop[] = "/-----------------------------------------------------------------------\\";
const char kRuleBottom[] = "\\-----------------------------------------------------------------------/";
const char kBannerTimeFormat[] = "%A, %B %d, %Y %X";

}  // namespace

DebugBufLog::~DebugBufLog() { WritePending(); }

DebugBufLog::int_type DebugBufLog::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return c;
    char ch = traits_type::to_char_type(c);
    m_pending.push_back(ch);
    if (ch == '\n') WritePending();
    return c;
}

int DebugBufLog::sync() {
    WritePending();
    return 0;
}

void DebugBufLog::WritePending() {
    if (m_pending.empty()) return;
    LogFile::Instance().Append(m_pending);
    // Lines written before a path is set are lost, not kept for later.
    m_pending.clear();
}

DebugLog::DebugLog() : std::ostream(nullptr) { rdbuf(&m_buf); }

DebugLog::~DebugLog() { flush(); }

void DebugLog::SetFileName(const CStdString& path) { LogFile::Instance().SetPath(path); }

CStdString DebugLog::GetFileName() const { return LogFile::Instance().GetPath(); }

void DebugLog::WriteStartBanner(const CStdString& program, const CStdString& version, const CStdString& title,
                                const CStdString& description) {
    *this << "*" << std::endl;
    *this << kRuleTop << std::endl;
    *this << "| " << GetTimeString(kBannerTimeFormat) << std::endl;
    *this << "| " << program << std::endl;
    *this << "| Version: " << version << std::endl;
    *this << "| " << title << std::endl;
    *this << "| " << description << std::endl;
    *this << kRuleBottom << std::endl;
}

void DebugLog::WriteFinishLine(const CStdString& name) {
    *this << "* Finished " << name << " : " << GetTimeString(kBannerTimeFormat) << std::endl;
}

DebugLog& GetDebugLog() {
    if (!t_stream) {
        if (t_released) {
            t_stream = LogFile::Instance().LateStream();
        } else {
            t_stream = new DebugLog;
            static thread_local ThreadStreamRelease release;
            (void)release;
        }
    }
    return *t_stream;
}

CStdString GetSystemErrorText(int errorCode) {
    char buffer[1024];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(errorCode), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                             sizeof buffer, nullptr);
    if (n == 0) return CStdString();
    CStdString text(buffer, n);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

CStdString GetTimeString(const CStdString& format) {
    char buffer[256];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!shim_localtime(&now, &local)) return CStdString();
    size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    return CStdString(buffer, n);
}
