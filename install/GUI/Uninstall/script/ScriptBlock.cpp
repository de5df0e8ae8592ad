/*
 * Turns a script section's lines into statements and decides them while parsing. With start line
 * -1 the whole section is one statement that is always chosen, and its lines are actions. Each
 * "if" line hands the rest of the lines to a nested block, which parses its if/else chain up to
 * the closing "}" and is executed at once. The chosen actions are copied into the enclosing
 * statement, so every condition is decided before any action runs. Conditions try the window
 * conditions first, then the system ones.
 */
#include "ScriptBlock.h"

#include <cctype>

#include "DebugLog.h"
#include "ScriptControl.h"
#include "ScriptSection.h"
#include "Tokenizer.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Runs of spaces and tabs count as one separator, and leading or trailing blanks give no empty
// word, so "  a\t b " yields "a" and "b"; words are appended, never cleared.
void SplitAtBlanks(const CStdString& text, std::vector<CStdString>& words) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
}

CStdString Trimmed(CStdString text) {
    text.TrimLeft();
    text.TrimRight();
    return text;
}

// Compares the lowered bytes; when one text is a prefix of the other the shorter sorts first, so
// "ab" is less than "ABC".
int CompareLowered(const CStdString& a, const CStdString& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

void SplitActionText(const CStdString& action, CStdString& name, std::vector<CStdString>& arguments) {
    Tokenizer tokens(action.c_str(), ',', 0);
    arguments.clear();
    name.clear();
    if (!tokens.NextToken(name)) return;
    tokens.GetAllTokens(arguments);
}

std::vector<CStdString> SplitAt(const CStdString& text, char separator) {
    std::vector<CStdString> parts;
    Tokenizer(text.c_str(), separator, 0).GetAllTokens(parts);
    return parts;
}

CStdString ResolvedArgument(const CStdString& text) {
    CStdString out;
    ResolveScriptString(text, out);
    return out;
}

ScriptBlock::ScriptBlock(ScriptSection* section, int startLine, bool* restartAnswer, VariablesMap* variables,
                         ComponentStatusTable* components)
    : m_section(section),
      m_startLine(startLine),
      m_restartAnswer(restartAnswer),
      m_variables(variables),
      m_components(components) {}

ScriptBlock::~ScriptBlock() {
    for (ScriptStatement* statement : m_statements) delete statement;
}

// Brace lines are one word each. A line with "(" splits only the part before the last blank ahead
// of that "(" and keeps the remainder whole, so arguments may hold blanks: "} else if Foo(x y)"
// gives "}", "else", "if", "Foo(x y)", the layout Parse reads word 3 from.
void ScriptBlock::splitStatement(const CStdString& line, std::vector<CStdString>& words) {
    words.clear();
    const CStdString text = Trimmed(line);
    if (text == "{" || text == "}") {
        words.push_back(text);
        return;
    }
    const size_t paren = text.find('(');
    if (paren == CStdString::npos) {
        SplitAtBlanks(text, words);
        return;
    }
    size_t blank = CStdString::npos;
    for (size_t i = 0; i < paren; ++i)
        if (IsBlank(text[i])) blank = i;
    if (blank == CStdString::npos) {
        words.push_back(text);
        return;
    }
    SplitAtBlanks(text.substr(0, blank), words);
    words.push_back(text.substr(blank + 1));
}

// Takes the first "(" and the last ")", so inner parentheses stay in the arguments and text after
// the last ")" is dropped: "Show(a,b)" gives "Show,a,b", "Show()" gives "Show", and "(x)" is
// refused for its empty name.
bool ScriptBlock::parseAction(const CStdString& text, CStdString& action) {
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == CStdString::npos || close == CStdString::npos || close < open) return false;
    if (open == 0) return false;
    const CStdString arguments = text.substr(open + 1, close - open - 1);
    action = text.substr(0, open);
    if (!arguments.empty()) action += "," + arguments;
    return true;
}

int ScriptBlock::Parse() {
    if (!m_section) {
        GetDebugLog() << "ScriptBlock::Parse: Invalid main section. Parsing failed miserably." << std::endl;
        return -1;
    }
    // Each nested "if" parses in a new block one level deeper; a refusal travels up as -1 through
    // every enclosing Parse.
    if (m_depth > kMaxBlockDepth) {
        GetDebugLog() << "ScriptBlock::Parse: Blocks nested deeper than " << kMaxBlockDepth
                      << " levels, not parsed." << std::endl
                      << "\t" << m_section->GetName() << std::endl;
        return -1;
    }
    const std::vector<CStdString>& lines = m_section->GetLines();
    const int count = static_cast<int>(lines.size());
    ScriptStatement* current = nullptr;
    bool inBraces = false;
    int line = m_startLine;
    if (m_startLine == -1) {
        current = new ScriptStatement;
        current->condition.clear();
        m_statements.push_back(current);
        inBraces = true;
        line = 0;
    }
    std::vector<CStdString> words;
    while (line >= 0 && line < count) {
        const CStdString& text = lines[line];
        splitStatement(text, words);
        const bool startsIf = !words.empty() && words[0].EqualsNoCase("if");
        if (inBraces) {
            if (Trimmed(text) == "}") return line;
            // "} else" makes a statement with an empty condition, chosen when no earlier branch
            // was; "} else if Cond" takes word 3. Leaving braces waits for the branch's "{".
            if (words.size() >= 2 && words[0] == "}" && words[1].EqualsNoCase("else")) {
                current = new ScriptStatement;
                if (words.size() >= 4) current->condition = words[3];
                m_statements.push_back(current);
                inBraces = false;
            } else if (startsIf) {
                // The nested block starts at the "if" line, so it sees that line outside braces
                // and opens its first statement there; its chosen actions stand in for the whole
                // if/else.
                ScriptBlock nested(m_section, line, m_restartAnswer, m_variables, m_components);
                nested.m_depth = m_depth + 1;
                const int stopped = nested.Parse();
                // Too deep a nesting refuses the whole section.
                if (stopped < 0) return -1;
                if (current) nested.Execute(current->actions);
                // The nested parse returned its closing "}" line, so parsing resumes after it;
                // when it ran out of lines it returned the count, which ends this loop too.
                line = stopped + 1;
                continue;
            } else {
                CStdString action;
                if (parseAction(text, action) && !action.empty()) {
                    if (current) current->actions.push_back(action);
                } else {
                    GetDebugLog() << "ScriptBlock::Parse: Failure parsing statement: " << text << std::endl;
                }
            }
        } else {
            // Outside braces only "if" and "{" matter; other lines between a condition and its "{"
            // are ignored.
            if (startsIf) {
                current = new ScriptStatement;
                if (words.size() >= 2) {
                    current->condition = words[1];
                } else {
                    // "if" alone decides nothing: its branch is never chosen.
                    current->hasCondition = false;
                    GetDebugLog() << "ScriptBlock::Parse: Failure parsing statement: " << text << std::endl;
                }
                m_statements.push_back(current);
            } else if (Trimmed(text) == "{") {
                inBraces = true;
            }
        }
        ++line;
    }
    return count;
}

void ScriptBlock::Execute(std::vector<CStdString>& target) {
    for (ScriptStatement* statement : m_statements) {
        // Only the first statement with an empty or holding condition is used; later conditions
        // are never evaluated, and when none holds nothing is appended.
        if (!statement->hasCondition) continue;
        if (statement->condition.empty() || evalCondition(statement->condition)) {
            target.insert(target.end(), statement->actions.begin(), statement->actions.end());
            return;
        }
    }
}

bool ScriptBlock::evalCondition(const CStdString& condition) {
    CStdString action;
    // A condition needs the call form: "true()" holds, while a bare "true" fails parseAction and
    // counts as false.
    if (!parseAction(condition, action) || action.empty()) {
        GetDebugLog() << "ScriptBlock::evalCondition: parseAction failed for : " << condition << std::endl;
        return false;
    }
    CStdString name;
    std::vector<CStdString> args;
    SplitActionText(action, name, args);
    if (name.EqualsNoCase("true")) return true;
    bool known = false;
    // known separates a recognized condition that is false from a name the window family does not
    // know, so only the latter is handed to the system family.
    bool result = evalWindowCondition(name, args, known);
    if (!known) result = evalSystemCondition(name, args, known);
    if (!known) {
        GetDebugLog() << "ScriptBlock::evalCondition: Action name is invalid: " << name << std::endl;
        return false;
    }
    return result;
}

bool ScriptBlock::compareStrings(CStdString left, CStdString right, const CStdString& op) {
    // The word "empty" in any case stands for the empty text. eq, ne, lt and gt ignore case;
    // includes, begins and ends use an exact find and so respect case. An unknown operator gives
    // false.
    if (right.EqualsNoCase("empty")) right.clear();
    left = Trimmed(left);
    right = Trimmed(right);
    if (op.EqualsNoCase("eq")) return CompareLowered(left, right) == 0;
    if (op.EqualsNoCase("ne")) return CompareLowered(left, right) != 0;
    if (op.EqualsNoCase("lt")) return CompareLowered(left, right) < 0;
    if (op.EqualsNoCase("gt")) return CompareLowered(left, right) > 0;
    if (op.EqualsNoCase("includes")) return left.find(right) != CStdString::npos;
    if (op.EqualsNoCase("begins")) return left.find(right) == 0;
    if (op.EqualsNoCase("ends")) {
        const size_t at = left.find(right);
        return at != CStdString::npos && right.size() <= left.size() && at == left.size() - right.size();
    }
    return false;
}

bool ScriptBlock::compareNumbers(int left, const CStdString& op, int right) {
    if (op.EqualsNoCase("eq")) return left == right;
    if (op.EqualsNoCase("ne")) return left != right;
    if (op.EqualsNoCase("lt")) return left < right;
    if (op.EqualsNoCase("gt")) return left > right;
    return false;
}

// A block made without a variables map stores nothing.
void ScriptBlock::StoreVariable(const CStdString& name, const CStdString& value) {
    if (m_variables) (*m_variables)[name] = value;
}
