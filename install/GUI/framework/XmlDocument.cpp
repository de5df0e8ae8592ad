/*
 * Builds a tree of XmlElement objects from an XML file by feeding it to expat block by block. The
 * start-element callback creates an element under the current one and makes it current. The end
 * callback steps back to the parent, and character data is trimmed and appended to the current
 * element. Load (run by the constructor) must set up the parser before Parse reads the file.
 * Encodings that expat lacks are mapped through Windows code pages. The document owns the element
 * tree and frees it without recursion.
 */
#include "XmlDocument.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "NlsFile.h"
#include "win32.h"

namespace {

// The number of bytes requested from XML_GetBuffer and read by each fread.
const int kBlockSize = 1024;

// The code page that an encoding name of a template file's declaration names:
// "windows-1252", "cp1252", "x-cp1252", "Shift_JIS" ...; 0 for none we know.
UINT CodePageOfEncoding(const char* name) {
    if (!name) return 0;
    CStdString n(name);
    n.MakeLower();
    static const struct {
        const char* name;
        UINT codePage;
    } kNamed[] = {{"shift_jis", 932}, {"shift-jis", 932}, {"sjis", 932}, {"gbk", 936}, {"gb2312", 936},
                  {"big5", 950},      {"ks_c_5601-1987", 949}, {"euc-kr", 949}, {"tis-620", 874}};
    // Named aliases are checked first: "Shift_JIS" becomes "shift_jis" in lower case and gives
    // 932.
    for (const auto& k : kNamed)
        if (n == k.name) return k.codePage;
    // The first matching prefix decides, and the rest must be all digits: "cp1252" gives 1252 if
    // Windows accepts it, while "cp12a" gives 0 without trying another prefix.
    for (const char* prefix : {"windows-", "x-cp", "cp"}) {
        const size_t len = std::strlen(prefix);
        if (n.compare(0, len, prefix) == 0 && n.size() > len) {
            const CStdString digits = n.substr(len);
            if (digits.find_first_not_of("0123456789") != CStdString::npos) return 0;
            const UINT cp = static_cast<UINT>(std::strtoul(digits.c_str(), nullptr, 10));
            return IsValidCodePage(cp) ? cp : 0;
        }
    }
    return 0;
}

int XMLCALL ConvertDoubleByte(void* data, const char* s) {
    // The code page arrives through the data pointer that UnknownEncoding stored.
    const UINT codePage = static_cast<UINT>(reinterpret_cast<uintptr_t>(data));
    WCHAR w[2] = {0, 0};
    // Expat calls this only for lead bytes mapped to -2, and s points at the two-byte pair. A pair
    // that does not become exactly one UTF-16 unit returns -1, which expat treats as invalid.
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, s, 2, w, 2) != 1) return -1;
    return w[0];
}

// expat knows no Windows code page: each byte (or lead byte of a pair) is
// given its meaning from the layer's tables, the same that every other text
// conversion of the program uses.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    const UINT codePage = CodePageOfEncoding(name);
    if (!codePage) return XML_STATUS_ERROR;
    const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80) {
            info->map[b] = b;
            continue;
        }
        if (doubleByte && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b))) {
            // To expat, -2 means a two-byte sequence whose value comes from the convert callback.
            info->map[b] = -2;
            continue;
        }
        const char c = static_cast<char>(b);
        WCHAR w = 0;
        // A single byte that the code page cannot convert maps to -1, which makes it an invalid
        // character.
        info->map[b] = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) == 1 ? w : -1;
    }
    info->data = reinterpret_cast<void*>(static_cast<uintptr_t>(codePage));
    info->convert = doubleByte ? ConvertDoubleByte : nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

}  // namespace

void XmlElement::GetAttributes(XmlAttributes& out) const {
    // The check skips the copy when the caller passes the member itself.
    if (&out != &m_attributes) out = m_attributes;
}

bool XmlElement::FindAttribute(const CStdString& name, CStdString& value) const {
    auto it = m_attributes.find(name);
    if (it == m_attributes.end()) return false;
    value = it->second;
    return true;
}

void XmlElement::GetChildren(std::list<XmlElement*>& out) const {
    if (&out != &m_children) out = m_children;
}

// Adding a name again overwrites the earlier value.
void XmlElement::AddAttribute(const CStdString& name, const CStdString& value) { m_attributes[name] = value; }

void XmlElement::ClearContent() {
    m_attributes.clear();
    m_children.clear();
    m_text.clear();
}

XmlDocument::XmlDocument(const CStdString& fileName) { Load(fileName); }

XmlDocument::~XmlDocument() {
    if (m_root) DeleteTree(m_root);
    if (m_parser) XML_ParserFree(m_parser);
}

bool XmlDocument::Load(const CStdString& fileName) {
    m_ready = true;
    m_fileName = fileName;
    // Calling Load again replaces the previous parser, freeing it first.
    if (m_parser) XML_ParserFree(m_parser);
    // A null encoding lets the document's declaration decide the encoding, and a null separator
    // turns namespace processing off.
    m_parser = XML_ParserCreate_MM(nullptr, nullptr, nullptr);
    if (!m_parser) {
        m_ready = false;
        return false;
    }
    XML_SetStartElementHandler(m_parser, OnStartElement);
    XML_SetEndElementHandler(m_parser, OnEndElement);
    XML_SetCharacterDataHandler(m_parser, OnCharacterData);
    XML_SetUnknownEncodingHandler(m_parser, UnknownEncoding, nullptr);
    // The static callbacks reach this document through the user data.
    XML_SetUserData(m_parser, this);
    return true;
}

XmlElement* XmlDocument::Parse() {
    if (!m_ready || !m_parser) return nullptr;
    FILE* file = shim_fopen(m_fileName.c_str(), "r");
    if (!file) return nullptr;
    bool ok = true;
    bool finalGiven = false;
    while (ok && !std::feof(file)) {
        void* buffer = XML_GetBuffer(m_parser, kBlockSize);
        if (!buffer) {
            ok = false;
            break;
        }
        const size_t got = std::fread(buffer, 1, kBlockSize, file);
        // A read of zero bytes is passed as the final call. For a 2048-byte file, the third read
        // gets 0 and ends the parse. For a 2500-byte file, the third read gets 452 bytes, which
        // sets end-of-file, so the loop ends with no final call given yet.
        finalGiven = got == 0;
        if (XML_ParseBuffer(m_parser, static_cast<int>(got), finalGiven) == XML_STATUS_ERROR) ok = false;
    }
    // The file's end is only a well-formed end when the parser says so: a
    // document cut off inside an element is an error, not a shorter template.
    if (ok && !finalGiven && XML_ParseBuffer(m_parser, 0, 1) == XML_STATUS_ERROR) ok = false;
    if (!ok) LogError();
    std::fclose(file);
    // The function returns whatever root was built, even after an error was logged and m_error
    // set.
    return m_root;
}

void XmlDocument::LogError() {
    m_error = true;
    const XML_Error code = XML_GetErrorCode(m_parser);
    const XML_LChar* message = XML_ErrorString(code);
    GetDebugLog() << "XmlDocument::Parse: " << (message ? message : "unknown error") << " at line "
                  << XML_GetCurrentLineNumber(m_parser) << std::endl
                  << "\t" << m_fileName << std::endl;
}

void XMLCALL XmlDocument::OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    XmlDocument* doc = static_cast<XmlDocument*>(userData);
    XmlElement* element = new XmlElement;
    element->SetName(name);
    // Expat passes the attributes as name, value pairs, ended by a null.
    for (int i = 0; attributes && attributes[i]; i += 2) element->AddAttribute(attributes[i], attributes[i + 1]);
    element->SetParent(doc->m_current);
    if (doc->m_current) doc->m_current->AddChild(element);
    else if (!doc->m_root) doc->m_root = element;
    doc->m_current = element;
}

void XMLCALL XmlDocument::OnEndElement(void* userData, const XML_Char*) {
    XmlDocument* doc = static_cast<XmlDocument*>(userData);
    if (doc->m_current) doc->m_current = doc->m_current->GetParent();
}

void XMLCALL XmlDocument::OnCharacterData(void* userData, const XML_Char* text, int length) {
    XmlDocument* doc = static_cast<XmlDocument*>(userData);
    // The text arrives without a terminator and may be split over several calls. Each piece is
    // trimmed on its own, and a piece that is only whitespace is dropped.
    CStdString piece(text, static_cast<size_t>(length));
    piece.TrimLeft();
    piece.TrimRight();
    if (!piece.empty() && doc->m_current) doc->m_current->AppendText(piece);
}

void XmlDocument::DeleteTree(XmlElement* element) {
    // Without recursion: a file may nest elements far deeper than the stack.
    std::vector<XmlElement*> pending(1, element);
    std::list<XmlElement*> children;
    while (!pending.empty()) {
        XmlElement* next = pending.back();
        pending.pop_back();
        // The children are copied out and queued before their parent is deleted.
        next->GetChildren(children);
        pending.insert(pending.end(), children.begin(), children.end());
        delete next;
    }
}

CStdString Utf8ToLanguageText(const CStdString& utf8) {
    if (utf8.empty()) return utf8;
    bool ascii = true;
    for (unsigned char c : utf8)
        if (c >= 0x80) ascii = false;
    // Pure ASCII means the same bytes in any target code page, so the input is returned as it is.
    if (ascii) return utf8;
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // If UTF-8 decoding fails, the input is returned unchanged.
    if (n <= 0) return utf8;
    std::basic_string<WCHAR> wide(static_cast<size_t>(n), static_cast<WCHAR>(0));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    // The target is the code page reported by NlsFile.
    const UINT codePage = NlsFile::GetCodePage();
    const int m = WideCharToMultiByte(codePage, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    // If the conversion to the target code page fails, the result is an empty string.
    if (m <= 0) return CStdString();
    CStdString out(static_cast<size_t>(m), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
    return out;
}
