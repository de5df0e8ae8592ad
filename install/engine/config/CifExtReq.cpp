/*
 * Decides whether a list of requirement statements holds. There are comparison statements "left,
 * OP[:TYPE], right[, message[, label]]" and error statements "Error:text[:flag]". isValid checks
 * each statement's kind, field count, operator and place in the list, and logs every one that
 * breaks a rule. IsExtReqSatisfied walks the list once: a comparison with a message must hold,
 * while comparisons without one are alternatives closed by an error statement that fires only when
 * none held. It returns 0 or a -1/-2 code, and keeps the message in errorText and the labels of
 * held comparisons in labels.
 */
#include "CifExtReq.h"

#include <cstdlib>

#include "DebugLog.h"
#include "Tokenizer.h"

namespace {

const int kSplitFlags = Tokenizer::TrimLeading | Tokenizer::BackslashEscape;

std::vector<CStdString> Split(const CStdString& text, char separator) {
    std::vector<CStdString> parts;
    Tokenizer(text.c_str(), separator, kSplitFlags).GetAllTokens(parts);
    return parts;
}

CStdString Trimmed(CStdString text) {
    text.TrimLeft();
    text.TrimRight();
    return text;
}

// HAS passes the checks with every type, but only LST gives it a meaning; Ordered answers false
// for it.
const char* const kOperators[] = {"EQ", "NE", "LT", "GT", "LTE", "GTE", "HAS"};
const char* const kTypes[] = {"STR", "NUM", "VER", "LST"};

template <size_t N>
bool IsOneOf(const CStdString& word, const char* const (&words)[N]) {
    for (const char* w : words)
        if (word.EqualsNoCase(w)) return true;
    return false;
}

// The operator and the type of an operator field; the type is "STR" unless
// the field has exactly two parts.
void SplitOperator(const CStdString& field, CStdString& op, CStdString& type, size_t& partCount) {
    // "GTE:VER" gives GTE, VER and 2 parts; "EQ" gives EQ, STR and 1; "EQ:NUM:X" gives EQ, STR and
    // 3, which isValid lets through since it checks the type only for two parts.
    std::vector<CStdString> parts = Split(field, ':');
    partCount = parts.size();
    op = parts.empty() ? CStdString() : Trimmed(parts[0]);
    type = parts.size() == 2 ? Trimmed(parts[1]) : CStdString("STR");
}

// A message "text[:flag]": -2 when the flag is "true", else -1; errorText
// becomes the text.
int ParseMessage(const CStdString& message, CStdString& errorText) {
    // For example "Disk full:true" gives "Disk full" and -2; "Disk full" alone or with ":false"
    // gives -1.
    std::vector<CStdString> parts = Split(message, ':');
    errorText = parts.empty() ? CStdString() : Trimmed(parts[0]);
    return parts.size() == 2 && Trimmed(parts[1]).EqualsNoCase("true") ? -2 : -1;
}

long ToNumber(const CStdString& text) { return std::strtol(text.c_str(), nullptr, 10); }

// <0, 0, >0 as left comes before, equals or comes after right. A version with
// more parts comes after one whose parts it begins with.
int CompareVersions(const CStdString& left, const CStdString& right) {
    // Parts compare as numbers, and a non-numeric part reads as 0: "5.1.2" against "5.10" gives -1
    // since 1 < 10, and "5.1" against "5.1.0" gives -1.
    std::vector<CStdString> a = Split(left, '.');
    std::vector<CStdString> b = Split(right, '.');
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        long x = ToNumber(a[i]), y = ToNumber(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool Ordered(const CStdString& op, int c) {
    if (op.EqualsNoCase("EQ")) return c == 0;
    if (op.EqualsNoCase("NE")) return c != 0;
    if (op.EqualsNoCase("LT")) return c < 0;
    if (op.EqualsNoCase("GT")) return c > 0;
    if (op.EqualsNoCase("LTE")) return c <= 0;
    if (op.EqualsNoCase("GTE")) return c >= 0;
    return false;  // HAS
}

}  // namespace

// Missing fields count as empty; NUM and VER with an empty side are false for every operator, NE
// included.
bool EvaluateComparison(const std::vector<CStdString>& fields) {
    const CStdString left = fields.size() > 0 ? fields[0] : CStdString();
    const CStdString opField = fields.size() > 1 ? fields[1] : CStdString();
    CStdString right = fields.size() > 2 ? fields[2] : CStdString();

    CStdString op, type;
    size_t partCount = 0;
    SplitOperator(opField, op, type, partCount);
    // Statements are checked before they are evaluated, but a define's SetLabel
    // is not: a misspelt operator or type must not enable anything.
    if (!IsOneOf(op, kOperators)) {
        GetDebugLog() << "EvaluateComparison: Invalid comparison operator: " << opField << std::endl;
        return false;
    }
    if (!IsOneOf(type, kTypes)) {
        GetDebugLog() << "EvaluateComparison: Invalid comparison type: " << opField << std::endl;
        return false;
    }

    if (type.EqualsNoCase("NUM")) {
        if (left.empty() || right.empty()) return false;
        long x = ToNumber(left), y = ToNumber(right);
        return Ordered(op, x < y ? -1 : (x > y ? 1 : 0));
    }
    if (type.EqualsNoCase("VER")) {
        if (left.empty() || right.empty()) return false;
        return Ordered(op, CompareVersions(left, right));
    }
    if (type.EqualsNoCase("LST")) {
        if (!op.EqualsNoCase("HAS")) return false;
        // Left is a '|' list matched item by item ignoring case: "a|B|c" HAS "b" holds.
        for (const CStdString& item : Split(left, '|'))
            if (ssicmp(item.c_str(), right.c_str()) == 0) return true;
        return false;
    }
    // STR: only equality is defined on texts.
    if (!op.EqualsNoCase("EQ") && !op.EqualsNoCase("NE")) return false;
    // Quotes are stripped from the right side only: left abc EQ right "ABC" holds, case being
    // ignored.
    right.TrimLeft('"');
    right.TrimRight('"');
    bool equal = ssicmp(left.c_str(), right.c_str()) == 0;
    return op.EqualsNoCase("EQ") ? equal : !equal;
}

CifExtReq::CifExtReq(const std::vector<CStdString>& values) : statements(values) {}

// 3 when the text before the first colon, after leading blanks, is "Error"; 1 for a nonempty
// fourth field; 2 for at least two fields; else 0. "Error:Too old" is 3, "$V$, GTE:VER, 5.1, Too
// old" is 1, "$V$, EQ, x" is 2.
int CifExtReq::getStatementType(const CStdString& statement) {
    CStdString text = statement;
    text.TrimLeft();
    int colon = text.Find(":");
    if (colon >= 0 && text.Left(colon).EqualsNoCase("Error")) return 3;
    std::vector<CStdString> fields = Split(statement, ',');
    if (fields.size() >= 4 && !fields[3].empty()) return 1;
    if (fields.size() >= 2) return 2;
    return 0;
}

bool CifExtReq::isValid() {
    bool valid = true;
    // Every statement is checked, so all that break a rule are logged, not only the first.
    for (size_t i = 0; i < statements.size(); ++i) {
        const CStdString& statement = statements[i];
        const int kind = getStatementType(statement);
        const int nextKind = i + 1 < statements.size() ? getStatementType(statements[i + 1]) : -1;
        std::vector<CStdString> fields = Split(statement, ',');
        const char* fault = nullptr;
        if (kind == 0) {
            fault = "The statement is invalid.";
        } else if (kind == 3) {
            // An error statement must hold no comma, and two error statements must not follow each
            // other.
            if (fields.size() > 1)
                fault = "The statement has a wrong number of parameters.";
            else if (nextKind == 3)
                fault = "The statement is not in a valid sequence.";
        } else {
            CStdString op, type;
            size_t partCount = 0;
            // Only reached for kinds 1 and 2, which guarantee a field 1.
            SplitOperator(fields[1], op, type, partCount);
            std::vector<CStdString> messageParts =
                fields.size() >= 4 ? Split(fields[3], ':') : std::vector<CStdString>();
            if (fields.size() < 2 || fields.size() > 5)
                fault = "The statement has a wrong number of parameters.";
            else if (!IsOneOf(op, kOperators))
                fault = "The NON ERROR-statement contains an invalid comparison operator.";
            else if (partCount == 2 && !IsOneOf(type, kTypes))
                fault = "The NON ERROR-statement contains an invalid comparison type.";
            else if (kind == 1 && messageParts.size() == 2 && !Trimmed(messageParts[1]).EqualsNoCase("true") &&
                     !Trimmed(messageParts[1]).EqualsNoCase("false"))
                fault = "The NON ERROR-statement contains an invalid error type.";
            else if (kind == 1 && nextKind == 3)
                fault = "The statement is not in a valid sequence.";
            else if (kind == 2 && (nextKind == -1 || nextKind == 1))
                fault = "The statement is not in a valid sequence.";
        }
        if (fault) {
            GetDebugLog() << "CifExtReq::isValid: " << fault << " ## " << statement << " ##" << std::endl;
            valid = false;
        }
    }
    return valid;
}

int CifExtReq::evaluateStatTokens(std::vector<CStdString> fields) {
    // Padding to five fields makes a missing right side, message or label empty.
    fields.resize(5);
    for (CStdString& field : fields) field = Trimmed(field);
    if (EvaluateComparison(fields)) {
        if (!fields[4].empty()) labels.push_back(fields[4]);
        return 0;
    }
    // A failed comparison without a message returns -1 and leaves errorText alone.
    if (fields[3].empty()) return -1;
    int result = ParseMessage(fields[3], errorText);
    GetDebugLog() << "CifExtReq::evaluateStatTokens: " << errorText << std::endl;
    return result;
}

int CifExtReq::IsExtReqSatisfied() {
    size_t i = 0;
    while (i < statements.size()) {
        const CStdString& statement = statements[i];
        if (getStatementType(statement) == 3) {
            // "Error:Need 5.1:true" sets errorText to "Need 5.1" and returns -2; reaching an error
            // statement means no alternative before it held.
            int result = ParseMessage(statement.Mid(statement.Find(":") + 1), errorText);
            GetDebugLog() << "CifExtReq::IsExtReqSatisfied: " << errorText << std::endl;
            return result;
        }
        std::vector<CStdString> fields = Split(statement, ',');
        fields.resize(5);
        const bool withMessage = !fields[3].empty();
        int result = evaluateStatTokens(fields);
        if (withMessage) {
            if (result != 0) return result;
            ++i;
        } else if (result != 0) {
            ++i;
        } else {
            // One alternative held: go past the error statement that closes the run.
            size_t next = i + 1;
            while (next < statements.size() && getStatementType(statements[next]) != 3) ++next;
            // Nothing after the closing error statement, or no error statement at all, means the
            // list is satisfied.
            if (next + 1 >= statements.size()) return 0;
            i = next + 1;
        }
    }
    return 0;
}

bool CifExtReq::GetErrorMessage(CStdString& out) const {
    out = errorText;
    return !out.empty();
}

bool CifExtReq::GetLabels(std::vector<CStdString>& out) const {
    // Appends to out without clearing it; the result tells whether this object recorded any label.
    out.insert(out.end(), labels.begin(), labels.end());
    return !labels.empty();
}
