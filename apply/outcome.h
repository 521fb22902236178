#pragma once
// What a Rename, its finishing or an undo came to, in the operator's words: one report per
// result, the same for the window and for foliant-cli, which only show it. Each event is worded
// here once; the readers differ only in how the next step is taken.

#include <QString>
#include <QStringList>

struct Journal;
struct RenameResult;
struct UndoResult;

// Who reads the report.
enum class OutcomeReader {
    Window,     // the window offers the next step on buttons and keeps the certifying sheet's text
                // in the plan view
    CommandLine // foliant-cli names its commands and prints the certifying sheet's text
};

struct Outcome {
    enum Severity {
        Done,       // everything was done
        PartlyDone, // every scan was done, something beside them was not (a sheet, the journal's
                    // end, some files of an undo)
        Failed,     // nothing, or not every scan, was done
        Stopped     // the operator stopped it: left unfinished, to be carried on or undone
    };
    Severity severity = Done;
    QString text;            // the headline, the design's sentence first where there is one
    QStringList lines;       // the lines that failed, each with its reason, for the operator to copy
    bool unfinished = false; // the run (or undo) is left unfinished in the working folder: it is
                             // finished or undone before another run starts
    bool keepCertificate = false; // the certifying sheet is not in its file: its text is kept for
                                  // the operator (the plan view, standard output)
};

// What the front end knows of a run beside its result.
struct RenameRun {
    QString stem;           // the unit: its output folder is named after it
    int scans = 0;          // the scans of the run (plan lines, or journal lines when finishing)
    bool copy = false;      // copied rather than moved
    bool finishing = false; // finishing an earlier run (its journal is there whatever the result)
};
// The run of a journal, as finishing it goes.
RenameRun RunOfJournal(const Journal& journal);
// True when the run copied its scans (rather than moved them).
bool RunCopies(const Journal& journal);

Outcome RenameOutcome(const RenameResult& result, const RenameRun& run, OutcomeReader reader);
Outcome UndoOutcome(const UndoResult& result, OutcomeReader reader);

// "1 скан", "3 скана", "12 сканов".
QString ScansText(int count);
// After «из»: "1 скана", "3 сканов", "21 скана".
QString OfScansText(int count);
