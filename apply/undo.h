#pragma once
// Undo of the last Rename of the working folder (finished or not), from its journal: every moved
// scan goes back to its source path (never replacing anything), copies are removed only when they
// are byte for byte their source, the certifying sheet and the manifest of that run are removed
// while they are the run's own (an edited sheet stays and is named), and the output folder too
// when it is left empty. It is all or nothing: every line is looked at first, and when one cannot
// be undone (its source name taken, a copy that differs from its scan) nothing is touched and each
// such line is named. The folders it changed are flushed before it reports success; when nothing
// is left over the journal is removed. progress.stopRequested is asked before each line.

#include "apply/journal.h"
#include "apply/renameplan.h"

struct UndoResult {
    QString error;         // the journal could not be read: nothing was done
    QString refusal;       // nothing may be undone: another job holds the working folder (WorkLock), or
                           // the journal was read and UnitFolderProblem() objects
    int undone = 0;        // scans moved back and copies removed
    QStringList inTheWay;  // the lines that cannot be undone (what is in the way, why): nothing was touched
    QStringList problems;  // one Russian line per line or file that could not be undone
    bool stopped = false;  // stopRequested ended it early: the journal stays, undo can go on later
    // Everything was undone and is on the disk, and the journal was removed, but its removal is not
    // (the reason): after a power cut the journal may come back, and undoing it again removes it.
    QString journalRemovalUnflushed;
    // Done: the unit's folder holds nothing of the run any more, that is on the disk, and the
    // journal is gone.
    bool ok() const
    {
        return error.isEmpty() && refusal.isEmpty() && inTheWay.isEmpty() && problems.isEmpty() && !stopped
            && journalRemovalUnflushed.isEmpty();
    }
};

// Holds the working folder's lock (worklock.h) from the journal read to its end.
UndoResult UndoRename(const QString& journalPath, const RenameProgress& progress = {});

// "Отменить последнее переименование дела «…»? …"
QString UndoQuestion(const Journal& journal);
// No journal to undo in the working folder.
QString NothingToUndoMessage();
// The outcome for the operator: UndoOutcome() in apply/outcome.h.
