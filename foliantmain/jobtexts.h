#pragma once
// What the window says around a file job, in the operator's words: the question before Rename,
// an unfinished run and the undo question (a job's outcome is worded in apply/outcome.h). Each
// text follows the run it speaks of: moved or copied scans, with or without the SHA-256 manifest.

#include <QKeySequence>
#include <QString>

struct Journal;

// Rename found the scans' folder changed since Prepare: nothing was renamed, the plan is to be
// made again for the operator to look over.
QString ScansChangedText(const QString& source);

// What Rename is about to do, for its one question: the first line is «Вы хорошо подумали?»,
// then the scans, move or copy, the source and output folders, the sheets it writes and the
// warnings (`warnings` lists them, one a line, already shortened; empty when there are none).
// The one name of undoing a Rename: the command, the button, the guide. And its key.
QString UndoRenameCommand(); // «Отменить переименование»
QKeySequence UndoRenameKey(); // Ctrl+Alt+Z: Ctrl+Z and Ctrl+Y undo and redo order edits in the plan

// A plan shown that the fields no longer make: "План устарел" (the summary line; the plan view
// says why and what to do).
QString StalePlanText();

struct RenameWhat {
    bool replanned = false; // the fields had changed since Prepare: the plan was just made again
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

// The question about an unfinished run found in the working folder (its buttons are
// «Завершить переименование», «Отменить переименование», «Позже»).
QString UnfinishedRunQuestion(const Journal& journal, int doneLines);
// The question about an undo left unfinished in the working folder (its buttons are
// «Продолжить отмену», «Позже»): how many scans still stand under their new names.
QString UnfinishedUndoQuestion(const Journal& journal, int doneLines);
QString ContinueUndoCommand(); // «Продолжить отмену»
// The summary line while a run or its undo is left unfinished: "Не закончено: …".
QString UnfinishedRunNote(const Journal& journal, int doneLines);
// The question before undoing the last run.
QString UndoRunQuestion(const Journal& journal);
