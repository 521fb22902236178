#pragma once
// What the window says around a file job, in the operator's words: the question before Rename,
// the notice after it, a stopped job, an unfinished run and the undo question. Each text follows
// the run it speaks of: moved or copied scans, with or without the SHA-256 manifest.

#include <QString>

struct Journal;

// "1 скан", "3 скана", "12 сканов".
QString ScansText(int count);
// After «из»: "1 скана", "3 сканов", "21 скана".
QString OfScansText(int count);

// Rename found the scans' folder changed since Prepare: nothing was renamed, the plan is to be
// made again for the operator to look over.
QString ScansChangedText(const QString& source);

// What Rename is about to do, for its one question: the first line is «Вы хорошо подумали?»,
// then the scans, move or copy, the source and output folders, the sheets it writes and the
// warnings (`warnings` lists them, one a line, already shortened; empty when there are none).
struct RenameWhat {
    int scans = 0;
    bool copy = false;
    bool withSha = false;
    bool certificate = false;
    QString source;     // the scans' folder as the operator typed it
    QString folder;     // the absolute output folder
    int warningCount = 0;
    QString warnings;
};
QString RenameQuestionText(const RenameWhat& what);

// The notice after a successful Rename: the design's sentence, then the count and the folder.
QString RenameDoneText(const QString& designSentence, int scans, bool copy, const QString& folder);

// A Rename or a finishing stopped by the operator: how far it got, and what is left.
QString RenameStoppedText(int done, int total, bool copy);
// An undo stopped by the operator.
QString UndoStoppedText(int undone);

// The question about an unfinished run found in the working folder (its buttons are
// «Завершить переименование», «Вернуть сканы», «Позже»).
QString UnfinishedRunQuestion(const Journal& journal, int doneLines);
// The question before undoing the last run.
QString UndoRunQuestion(const Journal& journal);
// True when the run copied its scans (rather than moved them).
bool RunCopies(const Journal& journal);
