// The system message table (English texts) and FormatMessageA over it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "winshim/errors.h"
#include "winshim/kernel.h"

namespace {

// Pairs a system error code with its English text. The lookup scans entries in table order and
// stops at the first whose id matches, so if an id appeared twice only its first text could ever
// be returned.
struct SystemMessage {
    // The error code that FormatMessageA receives as dwMessageId and compares against this field.
    DWORD id;
    // Points into static storage and is never freed. It ends with "\r\n", and it may hold %1 or %2
    // inserts that FormatMessageA refuses to expand.
    const char* text;
};

// Windows' own English texts, to the letter, as FormatMessage gives them:
// programs write them into their logs next to an error code, people look
// them up by their words, and the conformance cases compare them with
// Wine's. Each ends with "\r\n" as in Windows' message files.
const SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_ACCESS, "The access code is invalid.\r\n"},
    {ERROR_INVALID_DATA, "The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation.\r\n"},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified.\r\n"},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed.\r\n"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_NOT_READY, "The device is not ready.\r\n"},
    {ERROR_BAD_LENGTH, "The program issued a command but the command length is incorrect.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_REM_NOT_LIST,
     "Windows cannot find the network path. Verify that the network path is correct and the destination "
     "computer is not busy or turned off. If Windows still cannot find the network path, contact your "
     "network administrator.\r\n"},
    {ERROR_BAD_NETPATH, "The network path was not found.\r\n"},
    {ERROR_NETWORK_BUSY, "The network is busy.\r\n"},
    {ERROR_BAD_NET_NAME, "The network name cannot be found.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created.\r\n"},
    {ERROR_ALREADY_ASSIGNED, "The local device name is already in use.\r\n"},
    {ERROR_INVALID_PASSWORD, "The specified network password is not correct.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\r\n"},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified.\r\n"},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.\r\n"},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_INVALID_LEVEL, "The system call level is not correct.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_NOT_LOCKED, "The segment is already unlocked.\r\n"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.\r\n"},
    {ERROR_BUSY, "The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application.\r\n"},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {WAIT_TIMEOUT, "The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
    {ERROR_DIRECTORY, "The directory name is invalid.\r\n"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_PARTIAL_COPY, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address.\r\n"},
    {ERROR_ELEVATION_REQUIRED, "The requested operation requires elevation.\r\n"},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress.\r\n"},
    {ERROR_NOACCESS, "Invalid access to memory location.\r\n"},
    {ERROR_INVALID_FLAGS, "Invalid flags.\r\n"},
    {ERROR_FILE_INVALID,
     "The volume for a file has been externally altered so that the opened file is no longer valid.\r\n"},
    {ERROR_NO_TOKEN, "An attempt was made to reference a token that does not exist.\r\n"},
    {ERROR_BADDB, "The configuration registry database is corrupt.\r\n"},
    {ERROR_BADKEY, "The configuration registry key is invalid.\r\n"},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, "The configuration registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, "The configuration registry key could not be written.\r\n"},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_KEY_HAS_CHILDREN,
     "An attempt was made to create a symbolic link in a registry key that already has subkeys or values.\r\n"},
    {ERROR_DEPENDENT_SERVICES_RUNNING,
     "A stop control has been sent to a service that other running services are dependent on.\r\n"},
    {ERROR_INVALID_SERVICE_CONTROL, "The requested control is not valid for this service.\r\n"},
    {ERROR_SERVICE_REQUEST_TIMEOUT,
     "The service did not respond to the start or control request in a timely fashion.\r\n"},
    {ERROR_SERVICE_NO_THREAD, "A thread could not be created for the service.\r\n"},
    {ERROR_SERVICE_DATABASE_LOCKED, "The service database is locked.\r\n"},
    {ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running.\r\n"},
    {ERROR_INVALID_SERVICE_ACCOUNT,
     "The account name is invalid or does not exist, or the password is invalid for the account name "
     "specified.\r\n"},
    {ERROR_SERVICE_DISABLED,
     "The service cannot be started, either because it is disabled or because it has no enabled devices "
     "associated with it.\r\n"},
    {ERROR_CIRCULAR_DEPENDENCY, "Circular service dependency was specified.\r\n"},
    {ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service.\r\n"},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot accept control messages at this time.\r\n"},
    {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started.\r\n"},
    {ERROR_SERVICE_MARKED_FOR_DELETE, "The specified service has been marked for deletion.\r\n"},
    {ERROR_SERVICE_EXISTS, "The specified service already exists.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_MAPPED_ALIGNMENT, "The base address or the file offset specified does not have the proper alignment.\r\n"},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed.\r\n"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
    {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation.\r\n"},
    {ERROR_NOT_FOUND, "Element not found.\r\n"},
    {ERROR_BAD_DEVICE, "The specified device name is invalid.\r\n"},
    {ERROR_CONNECTION_UNAVAIL, "The device is not currently connected but it is a remembered connection.\r\n"},
    {ERROR_NO_NET_OR_BAD_PATH,
     "The network path was either typed incorrectly, does not exist, or the network provider is not "
     "currently available. Please try retyping the path or contact your network administrator.\r\n"},
    {ERROR_BAD_PROVIDER, "The specified network provider name is invalid.\r\n"},
    {ERROR_EXTENDED_ERROR, "An extended error has occurred.\r\n"},
    {ERROR_NO_NETWORK, "The network is not present or not started.\r\n"},
    {ERROR_CANCELLED, "The operation was canceled by the user.\r\n"},
    {ERROR_NOT_ALL_ASSIGNED, "Not all privileges referenced are assigned to the caller.\r\n"},
    {ERROR_UNKNOWN_REVISION, "The revision level is unknown.\r\n"},
    {ERROR_REVISION_MISMATCH, "Indicates two revision levels are incompatible.\r\n"},
    {ERROR_INVALID_OWNER, "This security ID may not be assigned as the owner of this object.\r\n"},
    {ERROR_INVALID_PRIMARY_GROUP, "This security ID may not be assigned as the primary group of an object.\r\n"},
    {ERROR_NO_SUCH_PRIVILEGE, "A specified privilege does not exist.\r\n"},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client.\r\n"},
    {ERROR_LOGON_FAILURE, "Logon failure: unknown user name or bad password.\r\n"},
    {ERROR_NONE_MAPPED, "No mapping between account names and security IDs was done.\r\n"},
    {ERROR_INVALID_ACL, "The access control list (ACL) structure is invalid.\r\n"},
    {ERROR_INVALID_SID, "The security ID structure is invalid.\r\n"},
    {ERROR_INVALID_SECURITY_DESCR, "The security descriptor structure is invalid.\r\n"},
    {ERROR_ALLOTTED_SPACE_EXCEEDED, "No more memory is available for security information updates.\r\n"},
    {ERROR_INTERNAL_ERROR, "An internal error occurred.\r\n"},
    {ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class.\r\n"},
    {ERROR_WINDOW_OF_OTHER_THREAD, "Invalid window; it belongs to other thread.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist.\r\n"},
    {ERROR_CLIPBOARD_NOT_OPEN, "Thread does not have a clipboard open.\r\n"},
    {ERROR_INVALID_MSGBOX_STYLE, "Invalid message box style.\r\n"},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier.\r\n"},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service.\r\n"},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
    {ERROR_FUNCTION_FAILED, "Function failed during execution.\r\n"},
    {ERROR_INSTALL_PLATFORM_UNSUPPORTED,
     "This installation package is not supported by this processor type. Contact your product vendor.\r\n"},
    {RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable.\r\n"},
    {RPC_S_SERVER_TOO_BUSY, "The RPC server is too busy to complete this operation.\r\n"},
    {RPC_X_NULL_REF_POINTER, "A null reference pointer was passed to the stub.\r\n"},
    {ERROR_INVALID_USER_BUFFER, "The supplied user buffer is not valid for the requested operation.\r\n"},
    {ERROR_PRINTER_DRIVER_ALREADY_INSTALLED, "The specified printer driver is already installed.\r\n"},
    {ERROR_UNKNOWN_PORT, "The specified port is unknown.\r\n"},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "The printer driver is unknown.\r\n"},
    {ERROR_UNKNOWN_PRINTPROCESSOR, "The print processor is unknown.\r\n"},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid.\r\n"},
    {ERROR_PRINTER_ALREADY_EXISTS, "The printer already exists.\r\n"},
    {ERROR_INVALID_DATATYPE, "The specified datatype is invalid.\r\n"},
    {ERROR_INVALID_ENVIRONMENT, "The environment specified is invalid.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_BAD_USERNAME, "The specified username is invalid.\r\n"},
    {ERROR_NOT_CONNECTED, "This network connection does not exist.\r\n"},
    {ERROR_OPEN_FILES, "This network connection has files open or requests pending.\r\n"},
    {ERROR_DEVICE_IN_USE, "The device is in use by an active process and cannot be disconnected.\r\n"},
    {ERROR_UNKNOWN_PRINT_MONITOR, "The specified print monitor is unknown.\r\n"},
    {ERROR_PRINTER_DRIVER_IN_USE, "The specified printer driver is currently in use.\r\n"},
    {ERROR_SPOOL_FILE_NOT_FOUND, "The spool file was not found.\r\n"},
    {ERROR_PRINT_MONITOR_ALREADY_INSTALLED, "The specified print monitor has already been installed.\r\n"},
    {ERROR_INVALID_PRINT_MONITOR, "The specified print monitor does not have the required functions.\r\n"},
    {ERROR_PRINT_MONITOR_IN_USE, "The specified print monitor is currently in use.\r\n"},
    {ERROR_PRINTER_HAS_JOBS_QUEUED,
     "The requested operation is not allowed when there are jobs queued to the printer.\r\n"},
    {ERROR_SUCCESS_REBOOT_REQUIRED,
     "The requested operation is successful. Changes will not be effective until the system is rebooted.\r\n"},
    {ERROR_SUCCESS_RESTART_REQUIRED,
     "The requested operation is successful. Changes will not be effective until the service is restarted.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND,
     "The specified resource language ID cannot be found in the image file.\r\n"},
};

// Returns the text of the first table entry whose id equals the given id, or nullptr when no entry
// matches. The result points into the static table, so callers must neither free it nor write to
// it.
const char* FindSystemMessage(DWORD id) {
    // A linear scan over the whole array, so the cost grows with the table. Entry order matters
    // only if an id appeared twice.
    for (const SystemMessage& m : kSystemMessages)
        if (m.id == id) return m.text;
    // nullptr is what FormatMessageA turns into ERROR_MR_MID_NOT_FOUND.
    return nullptr;
}

// The table is English; a request for a specific other language fails as it
// does on a system without that language's resources.
bool LanguageAvailable(DWORD languageId) {
    // A language id of zero asks for no particular language, so it is always accepted.
    if (languageId == 0) return true;
    // Only the primary part of the language id decides, so any sublanguage of English is accepted,
    // and so is a neutral primary language.
    WORD primary = PRIMARYLANGID(languageId);
    // Every other primary language fails, whichever sublanguage it carries.
    return primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// Reports whether the text contains an insert of the form '%' followed by a digit 1–9. "%%" and
// "%0" are not counted, and "%1 is not a valid Win32 application." returns true.
bool HasInserts(const char* text) {
    // Reading p[1] stays inside the string. When '%' is the last character, p[1] is the
    // terminating NUL, which fails the digit test before the loop ends.
    for (const char* p = text; *p; ++p)
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') return true;
    return false;
}

}  // namespace

// Returns the heap pointer itself as the HLOCAL, so only LocalFree, which calls std::free, may
// release it. A request for zero bytes becomes one byte, so success always yields a non-null
// pointer. LMEM_ZEROINIT selects calloc; no other flag bit is looked at.
extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    void* p = (uFlags & LMEM_ZEROINIT) ? std::calloc(uBytes ? uBytes : 1, 1) : std::malloc(uBytes ? uBytes : 1);
    // On failure the result is null and the last error becomes ERROR_NOT_ENOUGH_MEMORY.
    // FormatMessageA relies on that code being already set when it returns 0 after a failed
    // allocation.
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

// Releases memory from LocalAlloc with std::free, matching its malloc/calloc. A null handle is a
// no-op. The return value is always null, which callers read as success.
extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}

// Formats only messages from the built-in system table. lpSource and Arguments are never read.
// Checks run in a fixed order: flags and buffer, language, message id, then inserts. The first
// failing check sets the last error and returns 0. On success the return value is the text length
// without its NUL, e.g. 19 for "Access is denied.\r\n".
extern "C" DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                       LPSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    (void)lpSource;
    (void)Arguments;
    // FROM_SYSTEM is required, and FROM_STRING or FROM_HMODULE is rejected even alongside it. A
    // null lpBuffer fails in both modes, because in allocate mode it is the address that receives
    // the new buffer.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
        !lpBuffer) {
        // Every flag or buffer error reports ERROR_INVALID_PARAMETER, before the language or id is
        // looked at.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The language is checked before the id. A request for an unknown id in a non-English language
    // therefore reports ERROR_RESOURCE_LANG_NOT_FOUND, not ERROR_MR_MID_NOT_FOUND.
    if (!LanguageAvailable(dwLanguageId)) {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return 0;
    }
    // A code missing from the table, e.g. any id not listed above, fails here with nothing written
    // to the buffer.
    const char* text = FindSystemMessage(dwMessageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // Because Arguments is never read, a message with inserts succeeds only with IGNORE_INSERTS.
    // The insert then stays literal: ERROR_BAD_EXE_FORMAT yields "%1 is not a valid Win32
    // application.\r\n".
    if (!(dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) && HasInserts(text)) {
        // Inserts without arguments cannot be filled in.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A working copy, so the width step can rewrite the text without touching the static table.
    std::string out(text);
    // Only whether any width bit is set matters; the width value itself is not used to wrap lines.
    if (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) {
        // With a width given, the message's own line breaks become blanks.
        std::string flat;
        // Builds the flattened text in a separate string and then replaces out, since the loop
        // reads out while it appends.
        for (size_t i = 0; i < out.size(); ++i) {
            // For a "\r\n" pair the '\r' is skipped, and the following '\n' then becomes a single
            // blank. "Access is denied.\r\n" (19 characters) becomes "Access is denied. " (18
            // characters).
            if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
            // A lone '\r' or '\n' also becomes one blank, so the result never contains a line
            // break.
            flat.push_back(out[i] == '\r' || out[i] == '\n' ? ' ' : out[i]);
        }
        out = flat;
    }
    // The length without the NUL, taken after flattening. It serves as the return value, and
    // length + 1 bytes are copied.
    DWORD length = static_cast<DWORD>(out.size());
    // In this mode lpBuffer is really a char** that receives a new buffer. The caller must release
    // that buffer with LocalFree.
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // nSize acts as a minimum allocation: the size is the larger of length + 1 and nSize. With
        // length 18, nSize 0 gives 19 bytes and nSize 64 gives 64 bytes.
        DWORD size = length + 1 > nSize ? length + 1 : nSize;
        // LMEM_FIXED leaves the bytes past the NUL uninitialised when nSize is larger than the
        // text.
        char* buf = static_cast<char*>(LocalAlloc(LMEM_FIXED, size));
        // LocalAlloc has already set ERROR_NOT_ENOUGH_MEMORY. The caller's pointer is left as it
        // was.
        if (!buf) return 0;
        // Copies length + 1 bytes, so the terminating NUL from c_str() is included.
        std::memcpy(buf, out.c_str(), length + 1);
        *reinterpret_cast<char**>(lpBuffer) = buf;
        // The pointer is stored only after the copy succeeds, and the count excludes the NUL.
        return length;
    }
    // Here nSize counts characters including the NUL, so the text needs length + 1. "Access is
    // denied.\r\n" (19) needs at least 20, and nSize 19 fails.
    if (nSize < length + 1) {
        // Nothing is written to lpBuffer on this path, so the caller's buffer keeps its old
        // contents.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The copy includes the NUL, so the buffer holds a complete C string.
    std::memcpy(lpBuffer, out.c_str(), length + 1);
    // Returns the length without the NUL, the same value as in allocate mode.
    return length;
}
