// A list source whose entries come from a function of a list library named
// in the template. Filling may take long: list boxes fill it on their wait
// thread.
#pragma once
#include <vector>

#include "ControlData.h"
#include "PathObject.h"
#include "win32.h"

// The list library's function: the parameter list in, the entries out (the
// library's own list, or null).
typedef std::vector<CStdString>* (*ListEntryFunction)(std::vector<CStdString>* parameters);

class DllBoxData : public BoxData {
public:
    // The library is loaded by its full path; a bare name is looked for in
    // the program folder only.
    DllBoxData(const PathObject& library, const CStdString& function, const CStdString& parameters);
    ~DllBoxData() override;
    void Fill() override;
    void SetParameters(const std::vector<CStdString>& parameters) override;

    CStdString GetLibrary() const { return m_path; }
    CStdString GetFunction() const { return m_functionName; }
    bool IsLoaded() const { return m_library != nullptr && m_function != nullptr; }
    const std::vector<CStdString>& GetParameters() const { return m_parameters; }

private:
    HMODULE m_library = nullptr;
    ListEntryFunction m_function = nullptr;
    std::vector<CStdString> m_parameters;
    CStdString m_path;
    CStdString m_functionName;
};
