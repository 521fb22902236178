#pragma once
// Rename: carries out the plan that Prepare left in the plan view.

#include "files/unitpaths.h" // OutputFolder, TargetPath, CertificatePath

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

struct Plan;

QString NotPreparedMessage();          // "Не выполнена подготовка данных."
QString RenameSucceededMessage();      // "Опереция переименования успешно завершена."
QString RenameFailedMessage();         // "Опереция не выполнена."
// The files were renamed but the certifying-sheet file could not be written: names the file and
// gives the system's reason.
QString CertificateNotWrittenMessage(const QString& path, const QString& reason);
// What a result comes to for the operator: apply/outcome.h.

struct RenameProgress {
    std::function<void(int maximum)> setMaximum; // once, before the loop: line count - 1 (at least 0)
    std::function<void(int position)> setPosition;
    // Asked before each file is taken in hand; true ends the job after the file in hand
    // (RenameResult::Stopped, UndoResult::stopped). May be called from a worker thread.
    std::function<bool()> stopRequested;
};

struct RenameResult {
    enum Kind {
        Succeeded,                // every plan line done (certifying sheet written when asked)
        Failed,                   // some line failed or there was no plan line
        CertificateNotWritten,    // every line done, the certifying-sheet file could not be written
        ManifestNotWritten,       // every line done, the SHA-256 manifest could not be written
        JournalError,             // the journal could not be written or read: no file was touched;
                                  // or (journalError says which) every line was done but the end
                                  // of the run could not be recorded: finish or undo it
        Stopped                   // stopRequested said so: the run is unfinished and journaled,
                                  // finishable and undoable; planLines/lineOk tell how far it got
    };
    Kind kind = Failed;
    int planLines = 0;          // number of plan lines carried out (the view index of the first
                                // line that is not a plan line)
    QVector<bool> lineOk;       // outcome of each plan line, in plan order
    QString certificatePath;    // set when the file was to be written
    QString certificateError;   // why it was not written
    QString refusal;            // why nothing was tried (another job holds the working folder, the
                                // stem cannot name the output folder)
    QString manifestPath;       // set when the manifest was to be written
    QString manifestError;      // why it was not written
    QString journalError;       // JournalError: the message for the operator
    QStringList lineProblems;   // one Russian line per plan line that was refused or failed
                                // (the file and the reason)
    QStringList shownProblems;  // refusals and failures of the system among lineProblems (not a
                                // missing scan or a taken name), and what else went wrong
};

struct RenameOptions {
    bool withSha = false; // write the SHA-256 manifest beside the certifying sheet
    bool journal = true;  // keep the journal in the working folder (off only to measure its cost)
};

// The files were renamed but the manifest could not be written (names the file and the cause).
QString ManifestNotWrittenMessage(const QString& path, const QString& error);

// Steps after the question and the empty-plan check: creates the output folder, moves or
// copies every entry of the plan exactly as Prepare made it (withCopy is asked per line), writes
// the certifying-sheet block of the plan to its file when lzok is set and every line succeeded.
// Progress counts the lines of the plan view (plan lines and the block).
// Before the first file is touched the whole plan goes to the journal of the working folder
// (journal.h); its end is recorded there. With withSha the manifest (manifest.h) is written too.
// The progress callbacks are called on the thread that runs the rename. The working folder's lock
// (worklock.h) is held for the whole run; when another job holds it nothing is touched (refusal).
RenameResult RenamePlan(const Plan& plan, const QString& stem, bool lzok,
                        const std::function<bool()>& withCopy, const RenameProgress& progress = {},
                        const RenameOptions& options = {});
// The same for a plan that Prepare made: its own stem and «ЛЗ» (Plan::stem, Plan::fields), so
// that the names, the folder and the certifying sheet are those of one set of fields.
RenameResult RenamePlan(const Plan& plan, const std::function<bool()>& withCopy, const RenameProgress& progress = {},
                        const RenameOptions& options = {});
