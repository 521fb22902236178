#include "renameplan.h"

#include "files/fileops.h"
#include "journal.h"
#include "journalarchive.h"
#include "resume.h"
#include "files/unitpaths.h"
#include "worklock.h"
#include "plan/plan.h"
#include "plan/prepare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString NotPreparedMessage()
{
    return QStringLiteral("Не выполнена подготовка данных.");
}

QString RenameSucceededMessage()
{
    return QStringLiteral("Опереция переименования успешно завершена.");
}

QString RenameFailedMessage()
{
    return QStringLiteral("Опереция не выполнена.");
}

QString CertificateNotWrittenMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("Файлы переименованы, но электронный лист-заверитель не записан в файл «%1»: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString ManifestNotWrittenMessage(const QString& path, const QString& error)
{
    return QStringLiteral("Файлы переименованы, но манифест SHA-256 не записан: %1 (%2)")
        .arg(QDir::toNativeSeparators(path), error);
}

RenameResult RenamePlan(const Plan& plan, const std::function<bool()>& withCopy, const RenameProgress& progress,
                        const RenameOptions& options)
{
    return RenamePlan(plan, plan.stem, plan.fields.lzok, withCopy, progress, options);
}

RenameResult RenamePlan(const Plan& plan, const QString& stem, bool lzok,
                        const std::function<bool()>& withCopy, const RenameProgress& progress,
                        const RenameOptions& options)
{
    {
        // A stem that cannot name a folder inside the working folder: nothing is touched (not
        // even the lock file made).
        const QString refusal = NameStemProblem(stem);
        if (!refusal.isEmpty()) {
            RenameResult result;
            result.refusal = refusal;
            return result;
        }
    }
    // One job per working folder, from the first look at the disk to the end recorded.
    WorkLock lock;
    RenameResult busy;
    if (!lock.acquire(&busy.refusal))
        return busy;
    // Scans outside the working folder are journaled with their folder (journal.h): the run can
    // be finished and undone like any other.
    Journal journal = JournalOfPlan(plan, stem, lzok, withCopy, options.withSha);
    {
        // Scans already in the unit's folder (or the folder a link): nothing is touched.
        const QString refusal = UnitFolderProblem(journal);
        if (!refusal.isEmpty()) {
            RenameResult result;
            result.refusal = refusal;
            return result;
        }
    }
    // A plan without a plan line moves nothing and leaves nothing to finish or undo.
    const QString journalPath = options.journal && !plan.entries.isEmpty() ? JournalFileName() : QString();
    QString error;
    // The last run's finished journal is kept under its unit's name: that unit stays undoable.
    QString kept;
    if (!journalPath.isEmpty() && !KeepFinishedJournal(&kept, &error)) {
        RenameResult result;
        result.kind = RenameResult::JournalError;
        result.journalError = JournalNotWrittenMessage(kept, error);
        return result;
    }
    if (!journalPath.isEmpty() && !WriteJournal(journalPath, journal, &error)) {
        if (!kept.isEmpty())
            QFile::remove(kept); // foliant-journal.txt still holds that run

        RenameResult result;
        result.kind = RenameResult::JournalError;
        result.journalError = JournalNotWrittenMessage(journalPath, error);
        return result;
    }
    return CarryOutJournal(journal, journalPath, false, progress);
}
