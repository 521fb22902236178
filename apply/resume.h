#pragma once
// Carrying out a journaled Rename: the first run, and finishing a run that was interrupted or
// ended with failed lines, exactly as journaled.

#include "apply/journal.h"
#include "apply/renameplan.h"

// Carries out the lines of `journal` and, when all are done, writes the certifying sheet and the
// manifest it asks for; records the end in the journal at `journalPath` (none when empty).
// The disk decides every line (LookAtLine): only a line whose source is there as planned and
// whose target name is free is carried out; a resumed run also takes done lines as done and
// drops the leftover source of a move cut short. Every other line (a source changed since the
// plan, a taken name, source and target one file, a disk that cannot be asked) is left alone and
// named in lineProblems. Nothing is touched when UnitFolderProblem() has an objection.
// progress.stopRequested is asked before each line; a stop leaves the journal unfinished.
RenameResult CarryOutJournal(Journal& journal, const QString& journalPath, bool resuming,
                             const RenameProgress& progress = {});

// Finishes the unfinished run of the journal at `journalPath`, holding the working folder's lock
// (worklock.h) from the journal read to its end recorded; refused (refusal) while another job holds it.
RenameResult FinishRename(const QString& journalPath, const RenameProgress& progress = {});

// "Журнал переименования не записан: …" / "… не прочитан: …", no file touched.
QString JournalNotWrittenMessage(const QString& path, const QString& error);
QString JournalNotReadMessage(const QString& path, const QString& error);
// Every line done, but the end of the run could not be recorded in the journal.
QString JournalEndNotWrittenMessage(const QString& path, const QString& error);
