#include "TextFileAction.h"

#include <set>

#include "DebugLog.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "LinesFile.h"
#include "PathObject.h"
#include "PutBackList.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

// Backslash + n written in an action's text stands for a line break.
CStdString Escaped(CStdString text) {
    text.Replace("\\n", "\n");
    return text;
}

// Whether the file holds more lines of the line's text than components of
// any product list in it: one of them may be the user's own, which an
// entry of a line that was never written would take at the removal.
bool UsersLineOfText(UninstallLog& record, const LinesFile& file, LinesFile::TextLine line) {
    const size_t inFile = file.CountLines(line.text);
    size_t listed = 0;
    for (line.occurrence = 1; listed < inFile; ++line.occurrence) {
        const int listers = record.CountItemReferences(UninstallLog::ItemTextLine, LinesFile::ItemOf(line));
        if (listers <= 0) break;
        listed += static_cast<size_t>(listers);
    }
    return inFile > listed;
}

}  // namespace

TextFileAction::TextFileAction(std::vector<CStdString> arguments) : operation(NoOperation), newLineFirst(true) {
    FitArguments(arguments, 4);
    weight = 1;
    filePath = arguments[1];
    text = arguments[2];
    const char* const words[] = {"APPEND", "DELETE", "REPLACE"};
    for (int i = 0; i < 3; ++i)
        if (arguments[0].EqualsNoCase(words[i])) operation = i;
    if (operation == Replace)
        replacement = arguments[3];
    else if (arguments[3].EqualsNoCase("FALSE"))
        newLineFirst = false;
    const PathObject path(filePath);
    fileName = path.GetName();
    folder = path.GetDir();
}

bool TextFileAction::Perform() {
    switch (operation) {
        case Append: return appendFile();
        case Delete:
        case Replace: return deleteFromFile();
        default:
            GetDebugLog() << "TextFileAction::Perform: no valid operation for the file " << fileName
                          << "; the file is left as it is." << std::endl;
            return false;
    }
}

bool TextFileAction::IsEqual(const Action* other) {
    const auto* file = dynamic_cast<const TextFileAction*>(other);
    return file && file->filePath.EqualsNoCase(filePath.c_str()) && file->text.EqualsNoCase(text.c_str()) &&
           file->replacement == replacement && file->operation == operation;
}

bool TextFileAction::appendFile() {
    // A file that the append makes is the product's lines file, listed
    // ahead of its making with the folders made for it (LinesAction); one
    // that was there stays unlisted unless lines made it. The lines that
    // the append adds are the product's in any file: each is listed ahead,
    // so that the removal takes it whatever the package's own lines do.
    const CStdString fullPath = PathObject(filePath).GetFullPath();
    PlanLines(fullPath, UninstallLog::ItemLinesFile);
    const CStdString output = newLineFirst ? Escaped("\n" + text) : text;
    // Written exactly, the text's first line joins the file's last one
    // when that has no line break: that line is not the product's alone.
    LinesFile current(fullPath, false);
    const bool read = Existed() && current.Read();
    const bool joined = !newLineFirst && Existed() && (!read || current.LastLineOpen());
    // Each line appended again (an install run again) is one more line to
    // take: it is listed as the next of its text that the component lists.
    std::vector<std::pair<int, CStdString>> appended;
    std::set<CStdString> taken, there;
    UninstallLog& record = GlobalUninstallLog();
    for (LinesFile::TextLine line : LinesFile::LinesAppended(output, joined)) {
        line.file = fullPath;
        CStdString item = LinesFile::ItemOf(line);
        while (record.HasItem(UninstallLog::ItemTextLine, "", item) || taken.count(CStdString(item).MakeLower())) {
            ++line.occurrence;
            item = LinesFile::ItemOf(line);
        }
        taken.insert(CStdString(item).MakeLower());
        appended.emplace_back(UninstallLog::ItemTextLine, item);
        if (Existed() && (!read || UsersLineOfText(record, current, line))) there.insert(item);
    }
    // The temporary's name rides the announcement of the lines.
    FileReplacement rewrite(filePath);
    rewrite.Pick();
    if (!AnnounceLines({}, appended, there)) return false;
    if (!folder.empty()) {
        PathObject dir;
        dir.SetDir(folder);
        if (!FileOp::DirectoryExists(dir, true)) {
            GetDebugLog() << "TextFileAction::appendFile: path " << folder << "could not be created." << std::endl;
            SettleLines(false);
            return false;
        }
    }
    const int detected = DetectTextEncoding(filePath);
    const int encoding = detected == TextFile::EncodingUtf16 ? TextFile::EncodingUtf16 : TextFile::EncodingAnsi;
    // The file with the text appended is written whole beside it and then
    // takes its place, on the disk: an append stopped anywhere, even by a
    // power loss, leaves the file as it was (or none), never cut or empty.
    const bool existed = FileOp::FileExists(PathObject(filePath));
    const bool opened = rewrite.Begin() && (!existed || rewrite.CopyFrom(filePath)) &&
                        outputFile.Open(rewrite.Temporary(), existed ? TextFile::ModeAppend : TextFile::ModeWrite,
                                        encoding);
    if (!opened) {
        rewrite.Abandon();
        GetDebugLog() << "TextFileAction::appendFile: could not open file " << fileName << "." << std::endl;
        SettleLines(false);
        return false;
    }
    bool written = outputFile.WriteString(output.c_str());
    written = outputFile.Close() && written && rewrite.Commit();
    if (!written) rewrite.Abandon();
    SettleLines(written);
    if (written) {
        PutBackList::Note(filePath);
        return true;
    }
    GetDebugLog() << "TextFileAction::appendToFile: could not append text to the file " << fileName << "."
                  << std::endl;
    return false;
}

bool TextFileAction::StopOnFailure() { return rewriteFailed; }

bool TextFileAction::deleteFromFile() {
    rewriteFailed = false;
    if (!FileOp::FileExists(PathObject(filePath))) {
        GetDebugLog() << "TextFileAction::deleteFromFile: could not open file " << fileName << "." << std::endl;
        return false;
    }
    if (operation == Delete) return deleteLines();
    const int encoding = DetectTextEncoding(filePath);
    // A read-only file is left as it is: the action fails when it would
    // change it, as the removal of a line out of any lines file does.
    const DWORD attributes = GetFileAttributesA(filePath.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    FileReplacement rewrite(filePath);
    if (!readOnly && !rewrite.Begin()) {
        GetDebugLog() << "TextFileAction::deleteFromFile: could not make a temporary file beside " << fileName << " ("
                      << LinesFile::WhyNotWritten(filePath, GetLastError()) << "); the file is left as it is."
                      << std::endl;
        rewriteFailed = true;
        return false;
    }
    TextFile input;
    bool ok = input.Open(filePath, TextFile::ModeRead, encoding) &&
              (readOnly || outputFile.Open(rewrite.Temporary(), TextFile::ModeWrite, encoding));
    bool changes = false;
    CStdString line;
    while (ok && input.ReadString(line)) {
        line += "\n";
        if (!text.empty() && line.Replace(text.c_str(), replacement.c_str()) > 0)
            changes = true;
        if (!readOnly) ok = outputFile.WriteString(line.c_str());
    }
    input.Close();
    // Nothing of the text in a read-only file: nothing to write.
    if (readOnly && ok && !changes) return true;
    if (!readOnly) {
        ok = outputFile.Close() && ok;
        if (ok) ok = rewrite.Commit();
    }
    if (ok && !readOnly) {
        PutBackList::Note(filePath);
        return true;
    }
    const DWORD error = GetLastError();
    if (!readOnly) rewrite.Abandon();
    return notRewritten(error);
}

bool TextFileAction::notRewritten(unsigned long error) {
    // What the package's line was to take out stays: its set fails, so
    // that a removal does not end as done and runs again.
    rewriteFailed = true;
    GetDebugLog() << "TextFileAction::deleteFromFile: could not rewrite the file " << fileName << " ("
                  << LinesFile::WhyNotWritten(filePath, error) << "); it is left as it was." << std::endl;
    return false;
}

bool TextFileAction::deleteLines() {
    // The lines of the text go and every other line stays byte for byte,
    // its line break as it was, as the record-driven removal gives a file
    // back; a line that an APPEND listed with the break it wrote before it
    // takes that break too (the blank line it made), of whichever product.
    const CStdString fullPath = PathObject(filePath).GetFullPath();
    LinesFile content(fullPath, false);
    if (!content.Read()) return notRewritten(GetLastError());
    UninstallLog& record = GlobalUninstallLog();
    LinesFile::TextLine appended;
    appended.file = fullPath;
    appended.text = text;
    appended.breakBefore = true;
    size_t withBreak = 0;
    for (;; ++appended.occurrence) {
        // Of every product, and of the component that runs the line
        // (wherever the record's walk finds it).
        const CStdString item = LinesFile::ItemOf(appended);
        int listers = record.CountItemReferences(UninstallLog::ItemTextLine, item);
        if (listers <= 0 && record.HasItem(UninstallLog::ItemTextLine, "", item)) listers = 1;
        if (listers <= 0) break;
        withBreak += static_cast<size_t>(listers);
    }
    if (!content.TakeOutEvery(text, withBreak)) return true;
    // A read-only file is left as it is: the action fails when it would
    // change it, as the removal of a line out of any lines file does.
    const DWORD attributes = GetFileAttributesA(filePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return notRewritten(ERROR_ACCESS_DENIED);
    if (!content.Write()) return notRewritten(GetLastError());
    PutBackList::Note(filePath);
    return true;
}
