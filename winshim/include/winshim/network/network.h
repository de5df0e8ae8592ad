// Windows networking ("mpr.dll") and the name calls of WinSock 2
// ("ws2_32.dll").
//
// The computers of the network are the machine images under network/NAME/
// (ComputerImageRoot). A computer whose machine.ini gives a NetworkPassword
// (and optionally a NetworkUser) must be connected to, with that user and
// password, before its shares or its registry can be reached; until then they
// answer ERROR_ACCESS_DENIED. A computer without a password is reachable
// without connecting, as before. Connections belong to the process.
//
// Names of the image's network (the computer's own name and those under
// network/) resolve to loopback addresses: the machine.ini fact Address when
// given, else 127.0.0.1 for the local computer and an address derived from the
// name for the others. Other names go to the host's resolver.
#pragma once

#include "winshim/types.h"

#define RESOURCETYPE_ANY 0x00000000
#define RESOURCETYPE_DISK 0x00000001
#define RESOURCETYPE_PRINT 0x00000002

#define RESOURCE_CONNECTED 0x00000001
#define RESOURCE_GLOBALNET 0x00000002

#define CONNECT_UPDATE_PROFILE 0x00000001

#define NERR_UseNotFound 2250L
#ifndef ERROR_BAD_DEV_TYPE
#define ERROR_BAD_DEV_TYPE 66L
#endif

typedef struct _NETRESOURCEA {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPSTR lpLocalName;
    LPSTR lpRemoteName;
    LPSTR lpComment;
    LPSTR lpProvider;
} NETRESOURCEA, *LPNETRESOURCEA;

extern "C" {
// Connects "\\NAME" (the computer) or "\\NAME\SHARE" ("C$", "ADMIN$",
// "IPC$"). Results: NO_ERROR; ERROR_BAD_NETPATH for an unknown or unreachable
// computer; ERROR_BAD_NET_NAME for an unknown share or a malformed name;
// ERROR_LOGON_FAILURE for a wrong user or password (ERROR_INVALID_PASSWORD
// from a 9x computer, whose shares have a password and no user); with no
// user and no password an existing connection to the computer supplies them.
// A null user is the local user. Connecting a local device name is not
// provided (ERROR_NOT_SUPPORTED). The password never reaches a log or the
// journal.
DWORD WINAPI WNetAddConnection2A(LPNETRESOURCEA lpNetResource, LPCSTR lpPassword, LPCSTR lpUserName,
                                 DWORD dwFlags);
// With lpLocalName, a printer port ("LPT1:" .. "LPT9:", "COM1:" .. "COM9:")
// is redirected to lpRemoteName ("\\SERVER\SHARE" of a reachable computer) for
// this process: ERROR_BAD_DEVICE for another local name, ERROR_ALREADY_ASSIGNED
// when it is redirected already.
//
// Cancels a connection made by WNetAddConnection2A; ERROR_NOT_CONNECTED
// (NERR_UseNotFound) when there is none by that name.
DWORD WINAPI WNetCancelConnection2A(LPCSTR lpName, DWORD dwFlags, BOOL fForce);
// The network name behind a redirected port ("LPT2:" or "LPT2"): this
// process's redirection, else the persistent one that Windows keeps as
// "RemotePath" of HKCU\Network\<device>. ERROR_NOT_CONNECTED when it is not
// redirected, ERROR_BAD_DEVICE for a name that is no port, ERROR_MORE_DATA
// with the size needed (with its NUL) in *lpnLength when it does not fit.
DWORD WINAPI WNetGetConnectionA(LPCSTR lpLocalName, LPSTR lpRemoteName, LPDWORD lpnLength);
}

// WinSock. These are kept out of the C symbol space on purpose: with C names
// they would take the place of the C library's resolver for everything else
// in the process (the display connection, the toolkit).
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
#define SOCKET_ERROR (-1)

#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_DATA 11004L

// The 64-bit layout: the vendor pointer before the texts.
typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

struct in_addr {
    union {
        struct {
            UCHAR s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            USHORT s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;  // network byte order
    } S_un;
};

// Versions 1.0 to 2.2; each successful call needs its WSACleanup.
int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WINAPI WSACleanup();
int WINAPI WSAGetLastError();
// The host's first IPv4 address and its name; the record belongs to the
// thread and is overwritten by its next call. Null (WSAHOST_NOT_FOUND, or
// WSANOTINITIALISED before WSAStartup) when the name is not known. A null or
// empty name is the local computer.
hostent* WINAPI gethostbyname(const char* name);
// The local computer's name; SOCKET_ERROR with WSAEFAULT when it does not fit.
// The C library declares a gethostname of its own, with a size_t length,
// which a call with sizeof would prefer: the name is routed to the layer's
// function so that every call made after this header reaches it.
#define gethostname WinsockGetHostName
int WINAPI gethostname(char* name, int namelen);
// Dotted form, in a buffer of the thread.
char* WINAPI inet_ntoa(in_addr in);
