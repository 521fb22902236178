#include "renameplan.h"

#include "fileops.h"
#include "journal.h"
#include "resume.h"
#include "plan/plan.h"
#include "plan/prepare.h"

#include <QDir>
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

QString RenameFailureMessage(const RenameResult& result)
{
    return result.refusal.isEmpty() ? RenameFailedMessage() : result.refusal;
}

QString OutputFolder(const QString& stem)
{
    return stem;
}

QString TargetPath(const QString& stem, const QString& newName)
{
    return stem.isEmpty() ? newName : stem + QLatin1Char('/') + newName;
}

QString CertificatePath(const QString& stem)
{
    return TargetPath(stem, stem + QStringLiteral("_элз.TXT"));
}

QString ManifestNotWrittenMessage(const QString& path, const QString& error)
{
    return QStringLiteral("Файлы переименованы, но манифест SHA-256 не записан: %1 (%2)")
        .arg(QDir::toNativeSeparators(path), error);
}

RenameResult RenamePlan(const Plan& plan, const QString& stem, bool lzok,
                        const std::function<bool()>& withCopy, const RenameProgress& progress,
                        const RenameOptions& options)
{
    {
        // A stem that cannot name a folder inside the working folder: nothing is touched.
        const QString refusal = NameStemProblem(stem);
        if (!refusal.isEmpty()) {
            RenameResult result;
            result.refusal = refusal;
            return result;
        }
    }
    Journal journal = JournalOfPlan(plan, stem, lzok, withCopy, options.withSha);
    // A plan without a plan line moves nothing and leaves nothing to finish or undo.
    const QString journalPath = options.journal && !plan.entries.isEmpty() ? JournalFileName() : QString();
    QString error;
    if (!journalPath.isEmpty() && !WriteJournal(journalPath, journal, &error)) {
        RenameResult result;
        result.kind = RenameResult::JournalError;
        result.journalError = JournalNotWrittenMessage(journalPath, error);
        return result;
    }
    return CarryOutJournal(journal, journalPath, false, progress);
}
