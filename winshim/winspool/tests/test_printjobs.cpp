// Documents sent to a printer of the image: the job while it spools, its
// spool file and journal line once complete, and Windows' failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "win32.h"
#include "spooler_test_support.h"
#include "winshim/winspool/printimage.h"
#include "winshim/testing.h"

namespace {

using spoolertest::Journal;
using spoolertest::SetSpooler;

// Reads the whole file in 4096-byte chunks until ReadFile fails or reports zero bytes. A file that
// cannot be opened yields "<missing>" rather than an empty string, so an absent spool file never
// matches empty expected content.
std::string ReadImageFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// The fields of a JOB_INFO_1A entry that the tests check, with the strings copied into std::string
// so they stay valid after the enumeration buffer is freed.
struct JobRecord {
    DWORD id = 0, status = 0, pages = 0;
    std::string document, datatype;
};

// Lists up to 100 jobs from the first, at level 1, in two calls: the first has no buffer and only
// learns the needed size, the second fills a buffer of that size. The buffer has one extra byte so
// data() is never null, even when an empty queue needs zero bytes. If the filling call fails, an
// empty list comes back, the same as for an empty queue.
std::vector<JobRecord> Jobs(HANDLE printer) {
    DWORD needed = 0, returned = 0;
    EnumJobsA(printer, 0, 100, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed + 1);
    std::vector<JobRecord> jobs;
    if (!EnumJobsA(printer, 0, 100, 1, buffer.data(), needed, &needed, &returned)) return jobs;
    // The buffer starts with `returned` JOB_INFO_1A entries; their string pointers point further
    // into the same buffer, so they are copied before the buffer goes away.
    const auto* info = reinterpret_cast<const JOB_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        jobs.push_back({info[i].JobId, info[i].Status, info[i].TotalPages, info[i].pDocument, info[i].pDatatype});
    return jobs;
}

// Each test gets a fresh `image`. SetUp installs the driver "Laser 5000" before adding the printer
// "Office Laser" that uses it, because AddPrinter refuses a printer whose driver is not installed.
class PrintJobs : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        winshim::DriverDescription d;
        d.name = "Laser 5000";
        d.driverFile = "UNIDRV.DLL";
        d.dataFile = "LASER.GPD";
        d.configFile = "UNIDRVUI.DLL";
        // A fatal assertion here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(winshim::AddPrinterDriver(d, error)) << error;
        AddLaser("Office Laser");
    }
    // A printer of the fixture's driver on LPT1:.
    static void AddLaser(const char* name) {
        std::string error;
        winshim::PrinterDescription p;
        p.name = name;
        p.driver = "Laser 5000";
        p.port = "LPT1:";
        // ASSERT_TRUE in a void helper returns only from this helper, so a test calling it
        // directly must wrap the call in ASSERT_NO_FATAL_FAILURE to stop.
        ASSERT_TRUE(winshim::AddPrinter(p, error)) << error;
    }
    // Opens the fixture's printer by a lower-case name, so every test also relies on printer names
    // matching without regard to case. A failed open is only an EXPECT, so the test goes on with a
    // null handle.
    HANDLE Open(DWORD access = PRINTER_ACCESS_USE) {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
        // A mutable array, because OpenPrinterA takes a non-const LPSTR.
        char name[] = "office laser";
        EXPECT_TRUE(OpenPrinterA(name, &h, &defaults));
        return h;
    }
    // Starts a level-1 document with no output file. The return value is the new job id, or 0 on
    // failure with the reason in GetLastError. A null datatype is passed through unchanged.
    static DWORD StartDoc(HANDLE h, const char* document, const char* datatype = nullptr) {
        DOC_INFO_1A info{const_cast<LPSTR>(document), nullptr, const_cast<LPSTR>(datatype)};
        return StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info));
    }
    // Counts as success only when WritePrinter succeeds and reports every byte written, so a short
    // write fails the caller's assertion.
    static bool Write(HANDLE h, const std::string& bytes) {
        DWORD written = 0;
        return WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
               written == bytes.size();
    }
    testsupport::MachineImage image;
};

// While the document is open, the job is already listed with the SPOOLING status, and the datatype
// given as "raw" is reported as "RAW".
TEST_F(PrintJobs, ADocumentSpoolsThenStaysQueuedWithItsFileAndJournalLine) {
    HANDLE h = Open();
    const DWORD id = StartDoc(h, "Quarterly report", "raw");
    ASSERT_NE(id, 0u);
    std::vector<JobRecord> jobs = Jobs(h);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, id);
    EXPECT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_SPOOLING));
    EXPECT_EQ(jobs[0].document, "Quarterly report");
    EXPECT_EQ(jobs[0].datatype, "RAW");

    // Each page goes out in two writes, its first four bytes and then the rest, so the spool file
    // checks that writes within a page are joined in order. The pages are 14 and 9 bytes long,
    // which gives the 23 bytes in the journal line.
    for (const std::string& page : {std::string("%!PS page one\n"), std::string("page two\n")}) {
        ASSERT_TRUE(StartPagePrinter(h));
        ASSERT_TRUE(Write(h, page.substr(0, 4)));
        ASSERT_TRUE(Write(h, page.substr(4)));
        ASSERT_TRUE(EndPagePrinter(h));
    }
    ASSERT_TRUE(EndDocPrinter(h));
    jobs = Jobs(h);
    ASSERT_EQ(jobs.size(), 1u);
    // Once the document ends, no status flag is left set, and the page count equals the number of
    // StartPagePrinter/EndPagePrinter pairs, here 2.
    EXPECT_EQ(jobs[0].status, 0u);
    EXPECT_EQ(jobs[0].pages, 2u);

    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    char number[16];
    // The spool file is named after the job id padded to five digits: for example, id 7 gives
    // "00007.SPL" under the system directory's spool\PRINTERS folder.
    std::snprintf(number, sizeof number, "%05lu", static_cast<unsigned long>(id));
    const std::string spoolFile = std::string(system) + "\\spool\\PRINTERS\\" + number + ".SPL";
    EXPECT_EQ(ReadImageFile(spoolFile), "%!PS page one\npage two\n");
    EXPECT_NE(Journal().find("spooler: job " + std::to_string(id) + " \"Quarterly report\" queued on Office Laser: 23 "
                             "bytes in " + spoolFile),
              std::string::npos)
        << Journal();

    // The queued job holds back the printer's deletion until it has printed.
    HANDLE admin = Open(PRINTER_ALL_ACCESS);
    // DeletePrinter succeeds at once, but the printer stays listed while its job is queued. Only
    // after CompletePrintJob finishes that job does the printer list become empty.
    ASSERT_TRUE(DeletePrinter(admin));
    EXPECT_EQ(winshim::ListPrinters().size(), 1u);
    ASSERT_TRUE(winshim::testing::CompletePrintJob("Office Laser", id));
    EXPECT_TRUE(winshim::ListPrinters().empty());
    ClosePrinter(admin);
    ClosePrinter(h);
}

// A job that goes, purged or printed, takes its spool files with it, as on
// Windows: the data file and the shadow file beside it. Job ids are the
// spooler's, so another printer's job has a file of its own, which stays.
TEST_F(PrintJobs, AJobThatGoesTakesItsSpoolFilesWithIt) {
    // AddLaser asserts inside a void function, so this wrapper is what stops the test when the
    // second printer cannot be added.
    ASSERT_NO_FATAL_FAILURE(AddLaser("Desk Laser"));
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    // Builds the same five-digit spool path as the previous test, with the extension chosen by the
    // caller.
    auto spoolFile = [&](DWORD id, const char* extension) {
        char number[16];
        std::snprintf(number, sizeof number, "%05lu", static_cast<unsigned long>(id));
        return std::string(system) + "\\spool\\PRINTERS\\" + number + extension;
    };
    // Prints one single-page document whose data is its own name and returns the job id. The steps
    // are only EXPECTed, so the id is returned even if a later step fails.
    auto print = [&](HANDLE h, const char* document) {
        const DWORD id = StartDoc(h, document);
        EXPECT_TRUE(StartPagePrinter(h) && Write(h, document) && EndPagePrinter(h) && EndDocPrinter(h));
        return id;
    };
    // The two ways a job can go: purging every job of the printer through SetPrinterA with level 0
    // and no buffer, or completing the job through the testing hook.
    struct Case {
        const char* how;
        std::function<bool(HANDLE admin, DWORD id)> end;
    } cases[] = {
        {"purged", [](HANDLE admin, DWORD) { return SetPrinterA(admin, 0, nullptr, PRINTER_CONTROL_PURGE) != FALSE; }},
        {"printed", [](HANDLE, DWORD id) { return winshim::testing::CompletePrintJob("Office Laser", id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case opens fresh handles. The "Letter" job of the earlier case was removed by its
        // end, so Office Laser starts empty. The "Memo" jobs on Desk Laser, by contrast, pile up
        // from case to case.
        HANDLE admin = Open(PRINTER_ALL_ACCESS);
        HANDLE other = nullptr;
        char deskName[] = "Desk Laser";
        ASSERT_TRUE(OpenPrinterA(deskName, &other, nullptr));
        const DWORD id = print(admin, "Letter");
        const DWORD kept = print(other, "Memo");
        ASSERT_NE(id, 0u);
        // Two printers must never hand out the same id; otherwise the two jobs would share one
        // spool file and the later checks would mean nothing.
        ASSERT_NE(kept, id) << "a job id names one job of the spooler";
        // Windows writes a shadow file beside the data.
        HANDLE shadow = CreateFileA(spoolFile(id, ".SHD").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(shadow, INVALID_HANDLE_VALUE);
        CloseHandle(shadow);
        // Checks that the data file exists before the job ends, so its absence afterwards can only
        // come from the end of the job.
        ASSERT_EQ(ReadImageFile(spoolFile(id, ".SPL")), "Letter");

        ASSERT_TRUE(c.end(admin, id));
        EXPECT_TRUE(Jobs(admin).empty());
        // GetFileAttributesA returns INVALID_FILE_ATTRIBUTES for a file that does not exist, so
        // these two checks mean that both spool files are gone.
        EXPECT_EQ(GetFileAttributesA(spoolFile(id, ".SPL").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesA(spoolFile(id, ".SHD").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadImageFile(spoolFile(kept, ".SPL")), "Memo");
        const std::vector<JobRecord> others = Jobs(other);
        // Searches rather than counts, because Desk Laser keeps a "Memo" job from each earlier
        // case.
        EXPECT_TRUE(std::any_of(others.begin(), others.end(), [&](const JobRecord& j) { return j.id == kept; }));
        ClosePrinter(other);
        ClosePrinter(admin);
    }
}

// A purge that cannot take a job (its spool file held by another program
// that shares no deletion) fails with the error that kept it; the job stays
// with its file, the printer's other jobs go. Once the file is let go, a
// purge again takes it.
TEST_F(PrintJobs, APurgeThatCannotTakeAJobFailsAndKeepsIt) {
    HANDLE admin = Open(PRINTER_ALL_ACCESS);
    std::vector<DWORD> ids;
    // The "Held" job is created first, so ids[0] is the job whose file is kept open below.
    for (const char* document : {"Held", "Free"}) {
        const DWORD id = StartDoc(admin, document);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(StartPagePrinter(admin) && Write(admin, document) && EndPagePrinter(admin) && EndDocPrinter(admin));
        ids.push_back(id);
    }
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    char number[16];
    std::snprintf(number, sizeof number, "%05lu", static_cast<unsigned long>(ids[0]));
    const std::string heldFile = std::string(system) + "\\spool\\PRINTERS\\" + number + ".SPL";
    // The file is shared for reading only, without FILE_SHARE_DELETE, so the spooler cannot delete
    // it while this handle is open.
    HANDLE reader = CreateFileA(heldFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);

    // Clears the error code so the check below sees only what the purge itself set.
    SetLastError(0);
    EXPECT_FALSE(SetPrinterA(admin, 0, nullptr, PRINTER_CONTROL_PURGE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    std::vector<JobRecord> jobs = Jobs(admin);
    // The purge is partial: the "Free" job is gone, while the held job remains in the queue with
    // its data intact.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, ids[0]);
    EXPECT_EQ(ReadImageFile(heldFile), "Held");

    CloseHandle(reader);
    // Once the reader is closed, the same purge succeeds. The error code is streamed only to
    // explain a failure.
    EXPECT_TRUE(SetPrinterA(admin, 0, nullptr, PRINTER_CONTROL_PURGE)) << GetLastError();
    EXPECT_TRUE(Jobs(admin).empty());
    EXPECT_EQ(GetFileAttributesA(heldFile.c_str()), INVALID_FILE_ATTRIBUTES);
    ClosePrinter(admin);
}

// Closing a handle that has an open page and document ends both, as EndPagePrinter and
// EndDocPrinter would: the job is queued with no status flags, one page, and the 4 bytes of "data"
// recorded in the journal.
TEST_F(PrintJobs, ClosingTheHandleEndsItsDocument) {
    HANDLE h = Open();
    const DWORD id = StartDoc(h, "Left open");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(Write(h, "data"));
    ASSERT_TRUE(ClosePrinter(h));
    h = Open();
    const std::vector<JobRecord> jobs = Jobs(h);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, 0u);
    EXPECT_EQ(jobs[0].pages, 1u);
    EXPECT_NE(Journal().find("\"Left open\" queued on Office Laser: 4 bytes"), std::string::npos);
    ClosePrinter(h);
}

TEST_F(PrintJobs, CallsOutOfOrderOrWithBadArgumentsFailAsWindowsDoes) {
    HANDLE h = Open();
    HANDLE server = nullptr;
    // A null name opens the print server rather than a printer; StartDocPrinterA must refuse that
    // handle with ERROR_INVALID_HANDLE.
    ASSERT_TRUE(OpenPrinterA(nullptr, &server, nullptr));
    DOC_INFO_1A info{const_cast<LPSTR>("Doc"), nullptr, nullptr};
    DOC_INFO_1A emf{const_cast<LPSTR>("Doc"), nullptr, const_cast<LPSTR>("NO SUCH TYPE")};
    // Starts at a nonzero value so the check after the loop shows that the failed WritePrinter set
    // the count to 0.
    DWORD written = 7;
    char byte = 'x';
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"page before document", [&] { return StartPagePrinter(h); }, ERROR_SPL_NO_STARTDOC},
        {"data before document", [&] { return WritePrinter(h, &byte, 1, &written); }, ERROR_SPL_NO_STARTDOC},
        {"page end before document", [&] { return EndPagePrinter(h); }, ERROR_SPL_NO_STARTDOC},
        {"document end before document", [&] { return EndDocPrinter(h); }, ERROR_SPL_NO_STARTDOC},
        {"no handle", [&] { return BOOL(StartDocPrinterA(nullptr, 1, reinterpret_cast<LPBYTE>(&info)) != 0); },
         ERROR_INVALID_HANDLE},
        {"print server handle",
         [&] { return BOOL(StartDocPrinterA(server, 1, reinterpret_cast<LPBYTE>(&info)) != 0); },
         ERROR_INVALID_HANDLE},
        {"level 3", [&] { return BOOL(StartDocPrinterA(h, 3, reinterpret_cast<LPBYTE>(&info)) != 0); },
         ERROR_INVALID_LEVEL},
        {"no document information", [&] { return BOOL(StartDocPrinterA(h, 1, nullptr) != 0); },
         ERROR_INVALID_PARAMETER},
        {"unknown data type", [&] { return BOOL(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&emf)) != 0); },
         ERROR_INVALID_DATATYPE},
    };
    // The error code is cleared before each call so a case cannot pass on an error left over from
    // the case before it.
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(written, 0u);
    // None of the refused calls may leave a job behind.
    EXPECT_TRUE(Jobs(h).empty());

    // A handle holds at most one open document: a second StartDoc fails with
    // ERROR_INVALID_PRINTER_STATE, and the first job remains the only one.
    ASSERT_NE(StartDoc(h, "First"), 0u);
    SetLastError(0);
    EXPECT_EQ(StartDoc(h, "Second"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
    EXPECT_EQ(Jobs(h).size(), 1u);
    ClosePrinter(server);
    ClosePrinter(h);
}

TEST_F(PrintJobs, AStoppedSpoolerOrAPrinterBeingDeletedTakesNoDocument) {
    HANDLE h = Open();
    ASSERT_NE(StartDoc(h, "Interrupted"), 0u);
    // SetSpooler(SERVICE_CONTROL_STOP) stops the spooler while a document is open on h;
    // SetSpooler(0) further down brings it back.
    ASSERT_TRUE(SetSpooler(SERVICE_CONTROL_STOP));
    SetLastError(0);
    EXPECT_FALSE(StartPagePrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    // EndDocPrinter is refused too, so the document stays open across the stop, and ending it
    // after the restart succeeds.
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    HANDLE other = nullptr;
    char name[] = "Office Laser";
    EXPECT_FALSE(OpenPrinterA(name, &other, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    ASSERT_TRUE(SetSpooler(0));
    ASSERT_TRUE(EndDocPrinter(h));

    // A queued job keeps the printer while it is being deleted; it takes no
    // new document meanwhile.
    HANDLE admin = Open(PRINTER_ALL_ACCESS);
    // The printer is deleted while the "Interrupted" job is queued, so it survives. The handle
    // that is still open is refused a new document with ERROR_PRINTER_DELETED, and no job is
    // added.
    ASSERT_TRUE(DeletePrinter(admin));
    SetLastError(0);
    EXPECT_EQ(StartDoc(h, "Too late"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
    EXPECT_EQ(Jobs(h).size(), 1u);
    ClosePrinter(admin);
    ClosePrinter(h);
}

TEST_F(PrintJobs, TheCallsAreExportedByWinspool) {
    // Loads winspool.drv by name and checks that each of the printing calls used above can be
    // found in it.
    HMODULE winspool = LoadLibraryA("winspool.drv");
    ASSERT_NE(winspool, nullptr);
    for (const char* name :
         {"StartDocPrinterA", "StartPagePrinter", "WritePrinter", "EndPagePrinter", "EndDocPrinter"})
        EXPECT_NE(GetProcAddress(winspool, name), nullptr) << name;
    FreeLibrary(winspool);
}

}  // namespace
