#pragma once
// Carrying out a journaled Rename: the first run, and finishing a run that was interrupted or
// ended with failed lines, exactly as journaled.

#include "apply/journal.h"
#include "apply/renameplan.h"

// Carries out the lines of `journal` and, when all are done, writes the certifying sheet and the
// manifest it asks for; records the end in the journal at `journalPath` (none when empty).
// The first run does every line; a resumed one lets the disk decide (StateOfLine): done lines
// are left, a move cut short loses its leftover source, the rest is carried out again.
RenameResult CarryOutJournal(Journal& journal, const QString& journalPath, bool resuming,
                             const RenameProgress& progress = {});

// Finishes the unfinished run of the journal at `journalPath`.
RenameResult FinishRename(const QString& journalPath, const RenameProgress& progress = {});

// "Журнал переименования не записан: …" / "… не прочитан: …", no file touched.
QString JournalNotWrittenMessage(const QString& path, const QString& error);
QString JournalNotReadMessage(const QString& path, const QString& error);
