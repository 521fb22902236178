#pragma once
// Kept journals: the run under way and the last run keep foliant-journal.txt; when a new run
// starts, the finished journal it replaces is kept under its unit's name in the working folder
// ("foliant-journal-<stem>.txt", never in the unit's folder), so that any unit of a day can be
// undone. A kept journal is read back as untrusted input like the current one.

#include <QString>

// "foliant-journal-<stem>.txt" in the working folder.
QString KeptJournalPath(const QString& stem);

// Before a new run writes its journal: a finished journal in foliant-journal.txt is copied to
// its unit's kept name (replacing an older one of the same unit), *kept naming the copy. An
// unfinished journal, one that cannot be read or one of a unit without a stem is not kept
// (*kept empty). False (with the system's reason, *kept naming the file) only when a finished
// journal could not be kept.
bool KeepFinishedJournal(QString* kept, QString* error = nullptr);

// The journal of the unit's last run: foliant-journal.txt when it is that unit's, else its kept
// journal when there is one; empty text when neither is there. *problem says why the stem cannot
// name a unit (then the result is empty).
QString JournalOfUnit(const QString& stem, QString* problem = nullptr);
