#include "renameplan.h"

#include "fileops.h"
#include "journal.h"
#include "resume.h"
#include "unitpaths.h"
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

QStringList RenameFailureLines(const RenameResult& result)
{
    if (!result.refusal.isEmpty() || result.kind == RenameResult::JournalError)
        return {}; // nothing was tried: RenameFailureMessage() says why
    QStringList lines = result.lineProblems;
    for (const QString& problem : result.shownProblems) {
        if (!result.lineProblems.contains(problem))
            lines.append(problem);
    }
    return lines;
}

QString RenameFailureMessage(const RenameResult& result)
{
    if (!result.refusal.isEmpty())
        return result.refusal;
    if (result.kind == RenameResult::JournalError && !result.journalError.isEmpty())
        return result.journalError;
    if (result.shownProblems.isEmpty())
        return RenameFailedMessage();
    const int shown = 15;
    QStringList lines = result.shownProblems.mid(0, shown);
    if (result.shownProblems.size() > shown)
        lines.append(QStringLiteral("… и ещё %1.").arg(result.shownProblems.size() - shown));
    return RenameFailedMessage() + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString ManifestNotWrittenMessage(const QString& path, const QString& error)
{
    return QStringLiteral("Файлы переименованы, но манифест SHA-256 не записан: %1 (%2)")
        .arg(QDir::toNativeSeparators(path), error);
}

QString OutsideWorkingFolderMessage(const QString& source)
{
    return QStringLiteral("Скан %1 лежит вне рабочей папки %2. Переименование выполняется только внутри рабочей"
                          " папки, чтобы его можно было завершить или отменить: перенесите папку сканов в рабочую"
                          " папку или откройте программу в папке, которая её содержит. Ни один файл не тронут.")
        .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(QDir::currentPath()));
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
        // A stem that cannot name a folder inside the working folder: nothing is touched.
        const QString refusal = NameStemProblem(stem);
        if (!refusal.isEmpty()) {
            RenameResult result;
            result.refusal = refusal;
            return result;
        }
    }
    Journal journal = JournalOfPlan(plan, stem, lzok, withCopy, options.withSha);
    if (options.journal) {
        // Only scans inside the working folder are renamed: the journal that finishes or undoes
        // the run names nothing outside it.
        for (const PlanEntry& entry : plan.entries) {
            if (PathInsideWorkingFolder(entry.source).isEmpty()) {
                RenameResult result;
                result.refusal = OutsideWorkingFolderMessage(entry.source);
                return result;
            }
        }
    }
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
    if (!journalPath.isEmpty() && !WriteJournal(journalPath, journal, &error)) {
        RenameResult result;
        result.kind = RenameResult::JournalError;
        result.journalError = JournalNotWrittenMessage(journalPath, error);
        return result;
    }
    return CarryOutJournal(journal, journalPath, false, progress);
}
