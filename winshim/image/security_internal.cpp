// Security descriptors as the registry keeps them, and the checked readers
// and writers of SIDs, access lists and descriptors that every security call
// goes through.
#include "security_internal.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inifile.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/registry.h"

namespace winshim::detail {

namespace {

// A SID is this header plus four bytes per sub-authority; ValidSidLength and SidFromString both
// size SIDs from it.
constexpr size_t kSidHeader = 8;  // revision, count, authority
// This is where the SID starts in entry types up to kLastSidAceType; entries of higher types are
// kept whole as raw bytes.
constexpr size_t kAceSidOffset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
constexpr BYTE kLastSidAceType = 3;  // allowed, denied, audit, alarm share one layout
constexpr BYTE kMinAclRevision = 2;
constexpr BYTE kMaxAclRevision = 4;
constexpr size_t kRelativeHeader = sizeof(SECURITY_DESCRIPTOR_RELATIVE);

// Descriptors come from callers and from the store: read every field through
// memcpy, so that a misplaced offset can never make an unaligned access.
template <typename T>
T Load(const void* base, size_t offset = 0) {
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(base) + offset, sizeof value);
    return value;
}

template <typename T>
void Store(BYTE* base, size_t offset, T value) {
    std::memcpy(base + offset, &value, sizeof value);
}

Bytes CopyBytes(const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    return Bytes(b, b + n);
}

struct SidAlias {
    const char* alias;
    const char* sid;
};

// These are two-letter names that SidFromString accepts in place of SID text, matched without
// regard to case.
const SidAlias kSidAliases[] = {
    {"WD", "S-1-1-0"},      {"CO", "S-1-3-0"},      {"CG", "S-1-3-1"},      {"AN", "S-1-5-7"},
    {"IU", "S-1-5-4"},      {"NU", "S-1-5-2"},      {"SU", "S-1-5-6"},      {"AU", "S-1-5-11"},
    {"SY", "S-1-5-18"},     {"LS", "S-1-5-19"},     {"NS", "S-1-5-20"},     {"BA", "S-1-5-32-544"},
    {"BU", "S-1-5-32-545"}, {"BG", "S-1-5-32-546"}, {"PU", "S-1-5-32-547"},
};

struct AccountName {
    const char* name;
    const char* sid;
};

// Names that the account lookup knows on every machine, with and without
// their domain.
const AccountName kAccountNames[] = {
    {"Everyone", "S-1-1-0"},
    {"CREATOR OWNER", "S-1-3-0"},
    {"CREATOR GROUP", "S-1-3-1"},
    {"SYSTEM", "S-1-5-18"},
    {"NT AUTHORITY\\SYSTEM", "S-1-5-18"},
    {"Authenticated Users", "S-1-5-11"},
    {"NT AUTHORITY\\Authenticated Users", "S-1-5-11"},
    {"INTERACTIVE", "S-1-5-4"},
    {"NT AUTHORITY\\INTERACTIVE", "S-1-5-4"},
    {"Administrators", "S-1-5-32-544"},
    {"BUILTIN\\Administrators", "S-1-5-32-544"},
    {"Users", "S-1-5-32-545"},
    {"BUILTIN\\Users", "S-1-5-32-545"},
    {"Guests", "S-1-5-32-546"},
    {"BUILTIN\\Guests", "S-1-5-32-546"},
    {"Power Users", "S-1-5-32-547"},
    {"BUILTIN\\Power Users", "S-1-5-32-547"},
};

// Used when the image names no user SID.
const char kFallbackUserSid[] = "S-1-5-21-1844237615-1957994488-725345543-1003";
const char kSystemSid[] = "S-1-5-18";
const char kAdministratorsSid[] = "S-1-5-32-544";
const char kUsersSid[] = "S-1-5-32-545";
const char kEveryoneSid[] = "S-1-1-0";
const char kCreatorOwnerSid[] = "S-1-3-0";
const char kCreatorGroupSid[] = "S-1-3-1";

// Empty when text is neither a SID nor an alias; callers here treat an empty SID as absent.
Bytes SidOf(const std::string& text) {
    Bytes sid;
    if (!SidFromString(text, sid)) sid.clear();
    return sid;
}

// Unsigned decimal without sign, blanks or overflow past max.
bool ParseDecimal(const std::string& text, unsigned long long max, unsigned long long& out) {
    // More than twenty digits cannot fit in 64 bits. Checking against max after every digit keeps
    // v*10 from overflowing for the maxima used here, 0xFF and 0xFFFFFFFF.
    if (text.empty() || text.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > max) return false;
    }
    out = v;
    return true;
}

bool ParseAuthority(const std::string& text, unsigned long long& out) {
    // The hex form takes up to twelve digits, the six bytes of an identifier authority. The
    // decimal form is limited to 32 bits.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string digits = text.substr(2);
        if (digits.empty() || digits.size() > 12) return false;
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        out = std::strtoull(digits.c_str(), nullptr, 16);
        return true;
    }
    return ParseDecimal(text, 0xFFFFFFFFull, out);
}

// Generic rights in an entry that applies to a key become the key's own.
ACCESS_MASK MapGenericKeyRights(ACCESS_MASK mask) {
    // Generic bits are removed and each is replaced by its key equivalent, while any other bits
    // pass through; for example GENERIC_READ | DELETE becomes KEY_READ | DELETE.
    ACCESS_MASK out = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (mask & GENERIC_READ) out |= KEY_READ;
    if (mask & GENERIC_WRITE) out |= KEY_WRITE;
    if (mask & GENERIC_EXECUTE) out |= KEY_EXECUTE;
    if (mask & GENERIC_ALL) out |= KEY_ALL_ACCESS;
    return out;
}

AceEntry MakeAce(BYTE type, BYTE flags, ACCESS_MASK mask, const Bytes& sid) {
    AceEntry e;
    e.type = type;
    e.flags = flags;
    e.mask = mask;
    e.sid = sid;
    return e;
}

// What a sub-key inherits from its parent's entries, by the rules Windows
// applies to a container: an entry reaches the key when it is inherited by
// containers, or by objects without NO_PROPAGATE (then only to pass on, as
// inherit-only). Entries that take effect on the key name the real owner and
// group instead of CREATOR OWNER / CREATOR GROUP and hold the key's own KEY_*
// rights instead of generic ones; when such an entry is also passed further
// down, an unchanged inherit-only copy follows it.
std::vector<AceEntry> InheritedAces(const std::vector<AceEntry>& parent, const Bytes& owner, const Bytes& group) {
    // Compared by bytes with each parent entry's SID.
    static const Bytes creatorOwner = SidOf(kCreatorOwnerSid);
    static const Bytes creatorGroup = SidOf(kCreatorGroupSid);
    std::vector<AceEntry> out;
    for (const AceEntry& p : parent) {
        const bool toContainers = p.flags & CONTAINER_INHERIT_ACE;
        const bool toObjects = p.flags & OBJECT_INHERIT_ACE;
        const bool noPropagate = p.flags & NO_PROPAGATE_INHERIT_ACE;
        // Entries inherited neither by containers nor by objects that may pass further are
        // skipped.
        if (!toContainers && !(toObjects && !noPropagate)) continue;
        AceEntry child = p;
        if (!toContainers) {
            // An object-only entry has no effect on a key. It is kept inherit-only, and at the
            // next level it meets this same branch, so it keeps moving down.
            child.flags = OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE | INHERITED_ACE;
            // BuildAcl writes an entry without a SID from raw, so the flag byte inside raw must
            // follow flags.
            if (!child.HasSid()) child.raw[1] = child.flags;
            out.push_back(child);
            continue;
        }
        // NO_PROPAGATE stops the entry at this key; otherwise the child keeps the parent's
        // inheritance bits and passes them on.
        const BYTE passOn = noPropagate ? 0 : static_cast<BYTE>(p.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
        child.flags = static_cast<BYTE>(passOn | INHERITED_ACE);
        if (!child.HasSid()) {
            child.raw[1] = child.flags;
            out.push_back(child);
            continue;
        }
        if (p.sid == creatorOwner && !owner.empty()) child.sid = owner;
        if (p.sid == creatorGroup && !group.empty()) child.sid = group;
        child.mask = MapGenericKeyRights(p.mask);
        // Worked case: a CONTAINER_INHERIT | OBJECT_INHERIT entry for CREATOR OWNER with
        // GENERIC_ALL gives an owner entry with KEY_ALL_ACCESS and only INHERITED_ACE, followed by
        // the original marked INHERIT_ONLY. A plain SID with KEY_READ is unchanged and stays a
        // single entry with its inheritance bits.
        const bool changed = child.sid != p.sid || child.mask != p.mask;
        if (changed) child.flags = INHERITED_ACE;
        out.push_back(child);
        if (changed && passOn) {
            AceEntry copy = p;
            copy.flags = static_cast<BYTE>(passOn | INHERIT_ONLY_ACE | INHERITED_ACE);
            out.push_back(copy);
        }
    }
    return out;
}

// The default list of the creator's token: the owner and SYSTEM in full.
std::vector<AceEntry> TokenDefaultAces(const Bytes& owner) {
    // SYSTEM is listed once even when it is also the owner; an empty owner adds nothing.
    const Bytes system = SidOf(kSystemSid);
    std::vector<AceEntry> out;
    if (!owner.empty() && owner != system) out.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, 0, KEY_ALL_ACCESS, owner));
    out.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, 0, KEY_ALL_ACCESS, system));
    return out;
}

// A stored descriptor; a damaged one reads as one without any part.
DescriptorParts ReadBlob(const SecurityBlob& blob) {
    DescriptorParts parts;
    DWORD error = 0;
    // ReadDescriptor assigns parts only on success, so a blob that fails its checks leaves parts
    // default-constructed.
    if (!blob.empty()) ReadDescriptor(const_cast<BYTE*>(blob.data()), blob.size(), parts, error);
    return parts;
}

// The inherited list of a new key when the parent has entries to give, else
// nothing (the caller then falls back to a default).
bool InheritFromParent(const DescriptorParts& parent, const Bytes& owner, const Bytes& group, Bytes& dacl) {
    // Without a present, non-empty parent list there is nothing to inherit.
    if (!(parent.control & SE_DACL_PRESENT) || parent.dacl.empty()) return false;
    std::vector<AceEntry> aces = InheritedAces(ReadAces(parent.dacl.data()), owner, group);
    if (aces.empty()) return false;
    // The new list keeps the revision byte of the parent's list. An over-long result comes back
    // empty and counts as nothing inherited.
    dacl = BuildAcl(aces, parent.dacl[0]);
    return !dacl.empty();
}

Bytes OwnerFor(const std::string& ownerSid, const DescriptorParts& parent) {
    Bytes owner = SidOf(ownerSid);
    // An owner SID that does not parse falls back to the parent's owner.
    return owner.empty() ? parent.owner : owner;
}

void ReplacePart(Bytes& to, const Bytes& from, SECURITY_DESCRIPTOR_CONTROL& control,
                 SECURITY_DESCRIPTOR_CONTROL fromControl, SECURITY_DESCRIPTOR_CONTROL bits) {
    to = from;
    // Only the control bits of this part come from the source; every other bit of control stays.
    control = static_cast<SECURITY_DESCRIPTOR_CONTROL>((control & ~bits) | (fromControl & bits));
}

constexpr SECURITY_DESCRIPTOR_CONTROL kDaclBits =
    SE_DACL_PRESENT | SE_DACL_DEFAULTED | SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED;
constexpr SECURITY_DESCRIPTOR_CONTROL kSaclBits =
    SE_SACL_PRESENT | SE_SACL_DEFAULTED | SE_SACL_AUTO_INHERITED | SE_SACL_PROTECTED;

// A given descriptor as key security takes it: null is refused, a wrong
// revision is reported before anything else.
bool ReadGiven(PSECURITY_DESCRIPTOR given, DescriptorParts& parts, DWORD& error) {
    if (!given) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // A caller's pointer comes with no size, so ReadDescriptor is given kUnknownDescriptorSize.
    return ReadDescriptor(given, kUnknownDescriptorSize, parts, error);
}

}  // namespace

DWORD ValidSidLength(const void* p, size_t avail) {
    // Example: a SID with two sub-authorities needs 8 + 4*2 = 16 bytes. Fewer available bytes, a
    // wrong revision or too many sub-authorities give 0.
    if (!p || avail < kSidHeader) return 0;
    const BYTE* b = static_cast<const BYTE*>(p);
    if (b[0] != SID_REVISION || b[1] > SID_MAX_SUB_AUTHORITIES) return 0;
    size_t length = kSidHeader + 4u * b[1];
    return length <= avail ? static_cast<DWORD>(length) : 0;
}

DWORD ValidAclSize(const void* p, size_t avail, size_t* used) {
    if (!p || avail < sizeof(ACL)) return 0;
    const BYTE* b = static_cast<const BYTE*>(p);
    const WORD size = Load<WORD>(b, offsetof(ACL, AclSize));
    const WORD count = Load<WORD>(b, offsetof(ACL, AceCount));
    // Revisions 2 to 4 pass. The declared size must fit the available bytes and be a multiple of
    // four.
    if (b[0] < kMinAclRevision || b[0] > kMaxAclRevision) return 0;
    if (size < sizeof(ACL) || size > avail || size % 4 != 0) return 0;
    size_t offset = sizeof(ACL);
    for (WORD i = 0; i < count; ++i) {
        // Each entry needs a full header and a size that is a multiple of four and lies inside the
        // list, and SID types must hold a whole SID after the mask. Example: an allowed entry for
        // a two-sub-authority SID is 8 + 16 = 24 bytes, making a 32-byte list.
        if (offset + sizeof(ACE_HEADER) > size) return 0;
        const WORD aceSize = Load<WORD>(b, offset + offsetof(ACE_HEADER, AceSize));
        if (aceSize < sizeof(ACE_HEADER) || aceSize % 4 != 0 || offset + aceSize > size) return 0;
        if (b[offset] <= kLastSidAceType &&
            (aceSize <= kAceSidOffset || !ValidSidLength(b + offset + kAceSidOffset, aceSize - kAceSidOffset)))
            return 0;
        offset += aceSize;
    }
    // used reports where the entries end, which can be short of the declared size.
    if (used) *used = offset;
    return size;
}

std::string SidToString(const void* sid) {
    // Example: revision 1, authority 5 and sub-authorities 32 and 544 print as S-1-5-32-544.
    if (!ValidSidLength(sid, SECURITY_MAX_SID_SIZE)) return "";
    const BYTE* b = static_cast<const BYTE*>(sid);
    const BYTE* authority = b + offsetof(SID, IdentifierAuthority);
    char text[32];
    std::string out = "S-1-";
    // When either top authority byte is set, all six bytes are printed in hex; otherwise the low
    // four bytes are printed as decimal.
    if (authority[0] || authority[1]) {
        std::snprintf(text, sizeof text, "0x%02X%02X%02X%02X%02X%02X", authority[0], authority[1], authority[2],
                      authority[3], authority[4], authority[5]);
    } else {
        unsigned long value = (static_cast<unsigned long>(authority[2]) << 24) | (authority[3] << 16) |
                              (authority[4] << 8) | authority[5];
        std::snprintf(text, sizeof text, "%lu", value);
    }
    out += text;
    for (BYTE i = 0; i < b[1]; ++i) {
        std::snprintf(text, sizeof text, "-%lu",
                      static_cast<unsigned long>(Load<DWORD>(b, offsetof(SID, SubAuthority) + 4u * i)));
        out += text;
    }
    return out;
}

bool SidFromString(const std::string& text, Bytes& sid) {
    for (const SidAlias& a : kSidAliases)
        if (EqualsNoCaseAscii(text, a.alias)) return SidFromString(a.sid, sid);
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return false;
    std::vector<std::string> fields;
    size_t start = 2;
    // Splits what follows "S-" at each dash. An empty field, as from a doubled or trailing dash,
    // fails ParseDecimal below.
    while (true) {
        size_t dash = text.find('-', start);
        fields.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    // revision, authority, sub-authorities
    if (fields.size() < 2 || fields.size() - 2 > SID_MAX_SUB_AUTHORITIES) return false;
    unsigned long long revision = 0, authority = 0;
    if (!ParseDecimal(fields[0], 0xFF, revision) || revision != SID_REVISION) return false;
    if (!ParseAuthority(fields[1], authority)) return false;
    // Example: "S-1-5-32-544" gives fields 1, 5, 32 and 544, so two sub-authorities and 8 + 2*4 =
    // 16 bytes.
    Bytes out(kSidHeader + 4 * (fields.size() - 2));
    out[0] = SID_REVISION;
    out[1] = static_cast<BYTE>(fields.size() - 2);
    // The authority is stored big-endian in six bytes, while Store writes sub-authorities in
    // native order.
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
    for (size_t i = 2; i < fields.size(); ++i) {
        unsigned long long value = 0;
        if (!ParseDecimal(fields[i], 0xFFFFFFFFull, value)) return false;
        Store<DWORD>(out.data(), kSidHeader + 4 * (i - 2), static_cast<DWORD>(value));
    }
    sid = out;
    return true;
}

// Expects a list that has already passed ValidAclSize, as ReadDescriptor ensures; counts and sizes
// are not checked again here.
std::vector<AceEntry> ReadAces(const void* acl) {
    std::vector<AceEntry> out;
    const BYTE* b = static_cast<const BYTE*>(acl);
    const WORD count = Load<WORD>(b, offsetof(ACL, AceCount));
    size_t offset = sizeof(ACL);
    for (WORD i = 0; i < count; ++i) {
        const BYTE* ace = b + offset;
        const WORD aceSize = Load<WORD>(ace, offsetof(ACE_HEADER, AceSize));
        AceEntry e;
        e.type = ace[0];
        e.flags = ace[1];
        if (e.type <= kLastSidAceType) {
            e.mask = Load<ACCESS_MASK>(ace, offsetof(ACCESS_ALLOWED_ACE, Mask));
            e.sid = CopyBytes(ace + kAceSidOffset, ValidSidLength(ace + kAceSidOffset, aceSize - kAceSidOffset));
        } else {
            e.raw = CopyBytes(ace, aceSize);
        }
        out.push_back(e);
        offset += aceSize;
    }
    return out;
}

Bytes BuildAcl(const std::vector<AceEntry>& entries, BYTE revision) {
    // Starts with a zeroed header whose revision, size and count are filled in once every entry is
    // in.
    Bytes out(sizeof(ACL));
    for (const AceEntry& e : entries) {
        if (!e.HasSid()) {
            out.insert(out.end(), e.raw.begin(), e.raw.end());
            continue;
        }
        size_t at = out.size();
        out.resize(at + kAceSidOffset);
        out[at] = e.type;
        out[at + 1] = e.flags;
        Store<WORD>(out.data(), at + offsetof(ACE_HEADER, AceSize), static_cast<WORD>(kAceSidOffset + e.sid.size()));
        Store<ACCESS_MASK>(out.data(), at + offsetof(ACCESS_ALLOWED_ACE, Mask), e.mask);
        out.insert(out.end(), e.sid.begin(), e.sid.end());
    }
    // A list beyond what the 16-bit size field can hold comes back empty.
    if (out.size() > 0xFFFF) return Bytes();
    out[0] = revision;
    Store<WORD>(out.data(), offsetof(ACL, AclSize), static_cast<WORD>(out.size()));
    Store<WORD>(out.data(), offsetof(ACL, AceCount), static_cast<WORD>(entries.size()));
    return out;
}

bool ReadDescriptor(PSECURITY_DESCRIPTOR sd, size_t size, DescriptorParts& out, DWORD& error) {
    // Every failure below reports ERROR_INVALID_SECURITY_DESCR, except a wrong revision, which is
    // checked first.
    error = ERROR_INVALID_SECURITY_DESCR;
    if (!sd || size < kRelativeHeader) return false;
    const BYTE* b = static_cast<const BYTE*>(sd);
    if (b[0] != SECURITY_DESCRIPTOR_REVISION) {
        error = ERROR_UNKNOWN_REVISION;
        return false;
    }
    DescriptorParts parts;
    const SECURITY_DESCRIPTOR_CONTROL control = Load<SECURITY_DESCRIPTOR_CONTROL>(b, 2);
    // Parts are kept without the self-relative bit; PackDescriptor sets it again.
    parts.control = control & static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_SELF_RELATIVE);
    const bool relative = control & SE_SELF_RELATIVE;
    if (!relative && size < sizeof(SECURITY_DESCRIPTOR)) return false;

    // Where a part starts and how many bytes it may take; null when absent.
    auto locate = [&](size_t relField, size_t absField, size_t absLimit, size_t& avail) -> const BYTE* {
        // In absolute form the fields are pointers with no known bound, so a part is taken to have
        // at most absLimit bytes.
        if (!relative) {
            avail = absLimit;
            return Load<const BYTE*>(b, absField);
        }
        DWORD offset = Load<DWORD>(b, relField);
        // A zero offset means absent. An offset inside the header or past the end is treated as
        // present with no room.
        if (offset == 0) return nullptr;
        if (offset < kRelativeHeader || offset >= size) {
            avail = 0;
            return b;  // present but outside the descriptor: fails the checks below
        }
        avail = size - offset;
        return b + offset;
    };
    auto readSid = [&](size_t relField, size_t absField, Bytes& to) {
        size_t avail = 0;
        const BYTE* p = locate(relField, absField, SECURITY_MAX_SID_SIZE, avail);
        if (!p) return true;
        DWORD length = ValidSidLength(p, avail);
        if (!length) return false;
        to = CopyBytes(p, length);
        return true;
    };
    auto readAcl = [&](SECURITY_DESCRIPTOR_CONTROL presentBit, size_t relField, size_t absField, Bytes& to) {
        // A list is read only when its present bit is set. A set bit with no list leaves it empty,
        // and it is still marked present.
        if (!(control & presentBit)) return true;
        size_t avail = 0;
        const BYTE* p = locate(relField, absField, 0xFFFF, avail);
        if (!p) return true;
        DWORD length = ValidAclSize(p, avail);
        if (!length) return false;
        to = CopyBytes(p, length);
        return true;
    };
    if (!readSid(offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner), offsetof(SECURITY_DESCRIPTOR, Owner), parts.owner) ||
        !readSid(offsetof(SECURITY_DESCRIPTOR_RELATIVE, Group), offsetof(SECURITY_DESCRIPTOR, Group), parts.group) ||
        !readAcl(SE_SACL_PRESENT, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Sacl), offsetof(SECURITY_DESCRIPTOR, Sacl),
                 parts.sacl) ||
        !readAcl(SE_DACL_PRESENT, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl), offsetof(SECURITY_DESCRIPTOR, Dacl),
                 parts.dacl))
        return false;
    // out changes only once every part has passed its checks.
    out = parts;
    error = ERROR_SUCCESS;
    return true;
}

SecurityBlob PackDescriptor(const DescriptorParts& parts) {
    // The header starts zeroed, so an empty part keeps offset 0, which ReadDescriptor takes as
    // absent.
    SecurityBlob out(kRelativeHeader);
    out[0] = SECURITY_DESCRIPTOR_REVISION;
    Store<SECURITY_DESCRIPTOR_CONTROL>(out.data(), 2, static_cast<SECURITY_DESCRIPTOR_CONTROL>(parts.control | SE_SELF_RELATIVE));
    // SIDs and lists are whole multiples of four bytes: every part stays aligned.
    auto append = [&out](const Bytes& part, size_t field) {
        if (part.empty()) return;
        Store<DWORD>(out.data(), field, static_cast<DWORD>(out.size()));
        out.insert(out.end(), part.begin(), part.end());
    };
    // Parts follow the header in this order. With the 20-byte header, no SACL, a 32-byte list and
    // an owner, the list starts at 20 and the owner at 52.
    append(parts.sacl, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Sacl));
    append(parts.dacl, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl));
    append(parts.owner, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner));
    append(parts.group, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Group));
    return out;
}

bool MakeSelfRelativeBlob(PSECURITY_DESCRIPTOR sd, SecurityBlob& out) {
    DescriptorParts parts;
    DWORD error = 0;
    if (!ReadDescriptor(sd, kUnknownDescriptorSize, parts, error)) return false;
    out = PackDescriptor(parts);
    return true;
}

// Copies only the parts named in info, each with its own control bits; a damaged stored descriptor
// yields empty parts.
SecurityBlob SelectSecurityInformation(const SecurityBlob& stored, SECURITY_INFORMATION info) {
    const DescriptorParts from = ReadBlob(stored);
    DescriptorParts to;
    if (info & OWNER_SECURITY_INFORMATION) ReplacePart(to.owner, from.owner, to.control, from.control, SE_OWNER_DEFAULTED);
    if (info & GROUP_SECURITY_INFORMATION) ReplacePart(to.group, from.group, to.control, from.control, SE_GROUP_DEFAULTED);
    if (info & DACL_SECURITY_INFORMATION) ReplacePart(to.dacl, from.dacl, to.control, from.control, kDaclBits);
    if (info & SACL_SECURITY_INFORMATION) ReplacePart(to.sacl, from.sacl, to.control, from.control, kSaclBits);
    return PackDescriptor(to);
}

bool ApplySecurityInformation(const SecurityBlob& stored, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR given,
                              SecurityBlob& out, DWORD& error) {
    DescriptorParts from;
    // An owner or group that is asked for must be present in the given descriptor, and this is
    // checked before anything stored is read.
    if (!ReadGiven(given, from, error)) return false;
    if ((info & OWNER_SECURITY_INFORMATION) && from.owner.empty()) {
        error = ERROR_INVALID_OWNER;
        return false;
    }
    if ((info & GROUP_SECURITY_INFORMATION) && from.group.empty()) {
        error = ERROR_INVALID_PRIMARY_GROUP;
        return false;
    }
    DescriptorParts to = ReadBlob(stored);
    if (info & OWNER_SECURITY_INFORMATION) ReplacePart(to.owner, from.owner, to.control, from.control, SE_OWNER_DEFAULTED);
    if (info & GROUP_SECURITY_INFORMATION) ReplacePart(to.group, from.group, to.control, from.control, SE_GROUP_DEFAULTED);
    if (info & DACL_SECURITY_INFORMATION) {
        ReplacePart(to.dacl, from.dacl, to.control, from.control, kDaclBits);
        // PROTECTED is applied before UNPROTECTED, so when info holds both, the list ends up
        // unprotected.
        if (info & PROTECTED_DACL_SECURITY_INFORMATION) to.control |= SE_DACL_PROTECTED;
        if (info & UNPROTECTED_DACL_SECURITY_INFORMATION) to.control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_DACL_PROTECTED);
    }
    if (info & SACL_SECURITY_INFORMATION) ReplacePart(to.sacl, from.sacl, to.control, from.control, kSaclBits);
    out = PackDescriptor(to);
    error = ERROR_SUCCESS;
    return true;
}

// The owner comes from ownerSid or the parent and the group from the parent. The list is inherited
// or else the token default, and no SACL is carried.
SecurityBlob InheritDescriptor(const SecurityBlob& parent, const std::string& ownerSid) {
    const DescriptorParts from = ReadBlob(parent);
    DescriptorParts to;
    to.owner = OwnerFor(ownerSid, from);
    to.group = from.group;
    to.control = SE_DACL_PRESENT;
    if (!InheritFromParent(from, to.owner, to.group, to.dacl)) to.dacl = BuildAcl(TokenDefaultAces(to.owner), ACL_REVISION);
    return PackDescriptor(to);
}

bool ExplicitDescriptor(PSECURITY_DESCRIPTOR given, const SecurityBlob& parent, const std::string& ownerSid,
                        SecurityBlob& out, DWORD& error) {
    DescriptorParts g;
    if (!ReadGiven(given, g, error)) return false;
    const DescriptorParts from = ReadBlob(parent);
    DescriptorParts to;
    // Only the owner and group defaulted bits and the SACL bits come from the given control; the
    // DACL bits are settled by the branches below.
    to.control = g.control & (SE_OWNER_DEFAULTED | SE_GROUP_DEFAULTED | kSaclBits);
    to.owner = g.owner.empty() ? OwnerFor(ownerSid, from) : g.owner;
    if (g.owner.empty()) to.control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_OWNER_DEFAULTED);
    to.group = g.group.empty() ? from.group : g.group;
    if (g.group.empty()) to.control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_GROUP_DEFAULTED);
    to.sacl = g.sacl;
    const bool givenDacl = g.control & SE_DACL_PRESENT;
    // Order of choice: a given list that is not defaulted, then what the parent passes down, then
    // a defaulted given list, then the token default.
    if (givenDacl && !(g.control & SE_DACL_DEFAULTED)) {
        // A list given outright is taken as it is, a null list included.
        to.dacl = g.dacl;
        to.control |= g.control & kDaclBits;
    } else if (InheritFromParent(from, to.owner, to.group, to.dacl)) {
        to.control |= SE_DACL_PRESENT;
    } else if (givenDacl) {
        to.dacl = g.dacl;
        to.control |= g.control & kDaclBits;
    } else {
        to.dacl = BuildAcl(TokenDefaultAces(to.owner), ACL_REVISION);
        to.control |= SE_DACL_PRESENT;
    }
    out = PackDescriptor(to);
    error = ERROR_SUCCESS;
    return true;
}

SecurityBlob DefaultHiveDescriptor(const std::string& hive, const std::string& userSid) {
    static const char kUsersPrefix[] = "HKEY_USERS\\S-";
    const size_t prefix = sizeof kUsersPrefix - 1;
    Bytes user;
    if (EqualsNoCaseAscii(hive, "HKEY_CURRENT_USER")) {
        user = SidOf(userSid);
    } else if (hive.size() > prefix && EqualsNoCaseAscii(hive.substr(0, prefix), kUsersPrefix)) {
        // "HKEY_USERS\<sid>", or "<sid>_Classes": both belong to that user.
        std::string name = hive.substr(prefix - 2);
        // The name starts two characters before the prefix's end to keep "S-"; for example
        // "HKEY_USERS\S-1-5-18_Classes" yields "S-1-5-18".
        user = SidOf(name.substr(0, name.find('_')));
    }
    const BYTE inherit = CONTAINER_INHERIT_ACE;
    std::vector<AceEntry> aces;
    if (!user.empty()) aces.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_ALL_ACCESS, user));
    aces.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_ALL_ACCESS, SidOf(kAdministratorsSid)));
    aces.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_ALL_ACCESS, SidOf(kSystemSid)));
    // Hives of no user are owned by Administrators and give Users and Everyone read access.
    if (user.empty()) {
        aces.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_READ, SidOf(kUsersSid)));
        aces.push_back(MakeAce(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_READ, SidOf(kEveryoneSid)));
    }
    DescriptorParts parts;
    parts.control = SE_DACL_PRESENT;
    parts.owner = user.empty() ? SidOf(kAdministratorsSid) : user;
    parts.group = SidOf(kSystemSid);
    parts.dacl = BuildAcl(aces, ACL_REVISION);
    return PackDescriptor(parts);
}

std::string CurrentUserSidString() {
    Bytes sid;
    // Parsing and printing back gives one spelling of the image's SID; text that does not parse
    // gives the fixed fallback.
    if (SidFromString(Machine().userSid, sid)) return SidToString(sid.data());
    return kFallbackUserSid;
}

std::string DefaultOwnerSidString() { return Machine().administrator ? kAdministratorsSid : CurrentUserSidString(); }

std::string TrusteeNameToSidString(const std::string& name) {
    Bytes sid;
    // Only text starting "S-" is taken as a SID here, so two-letter aliases do not count as names.
    if (name.size() > 2 && (name[0] == 'S' || name[0] == 's') && name[1] == '-' && SidFromString(name, sid))
        return SidToString(sid.data());
    for (const AccountName& a : kAccountNames)
        if (EqualsNoCaseAscii(name, a.name)) return a.sid;
    const MachineFacts& machine = Machine();
    if (EqualsNoCaseAscii(name, "CURRENT_USER") || EqualsNoCaseAscii(name, machine.userName) ||
        EqualsNoCaseAscii(name, machine.computerName + "\\" + machine.userName))
        return CurrentUserSidString();
    return "";
}

}  // namespace winshim::detail
