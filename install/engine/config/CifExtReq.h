// The requirement statements of a component: comparisons that decide whether
// it may be installed here, the message shown when it may not, and the labels
// that satisfied statements lend to its action lines.
#pragma once

#include <vector>

#include "CStdString.h"

class CifExtReq {
public:
    CifExtReq() = default;
    explicit CifExtReq(const std::vector<CStdString>& values);

    // Syntax check of every statement; each fault is logged.
    bool isValid();
    // 0 satisfied, -1 not satisfied, -2 not satisfied with a message meant for
    // the user. Appends the labels of the comparisons that hold.
    int IsExtReqSatisfied();
    // True when there is a failure message.
    bool GetErrorMessage(CStdString& out) const;
    // Appends the collected labels; false when there are none.
    bool GetLabels(std::vector<CStdString>& out) const;

    // 3 error statement, 1 comparison with a message, 2 comparison without
    // one, 0 malformed.
    static int getStatementType(const CStdString& statement);
    // One comparison given as its five fields: 0, -1 or -2.
    int evaluateStatTokens(std::vector<CStdString> fields);

private:
    std::vector<CStdString> statements;
    std::vector<CStdString> labels;
    CStdString errorText;
};

// left, "OP[:TYPE]", right. An operator or a type that the language does not
// know never holds.
bool EvaluateComparison(const std::vector<CStdString>& fields);
