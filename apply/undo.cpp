#include "apply/undo.h"

#include "files/fileops.h"
#include "apply/manifest.h"
#include "files/platform.h"
#include "files/unitpaths.h"
#include "files/wholefile.h"
#include "apply/worklock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Carries out one step; false with a reason when the system refuses it. The folders it changed
// go to `batch`.
bool undoStep(const JournalLine& line, LineFate::Act kind, FolderSyncBatch& batch, QString* problem)
{
    QString reason;
    if (kind == LineFate::RemoveTarget) {
        if (!PlatformRemoveFile(line.target, &reason)) {
            *problem = QStringLiteral("%1: не удалён (%2).").arg(native(line.target), reason);
            return false;
        }
        batch.addFolder(QFileInfo(line.target).path());
        return true;
    }
    const QString sourceFolder = QFileInfo(line.source).path();
    if (!sourceFolder.isEmpty() && sourceFolder != QLatin1String(".") && !QFileInfo(sourceFolder).isDir()
        && QDir().mkpath(sourceFolder))
        batch.addFolder(QFileInfo(sourceFolder).path());
    if (!MoveFileNoReplace(line.target, line.source, &reason)) {
        *problem = QStringLiteral("%1 не возвращён в %2 (%3).").arg(native(line.target), native(line.source), reason);
        return false;
    }
    batch.addFolder(sourceFolder);
    batch.addFolder(QFileInfo(line.target).path());
    return true;
}

// Removes a sheet of the run when it is the run's own: the certifying sheet that still holds what
// the run wrote, the manifest that lists the run's scans. A sheet of the unit that is not (edited
// since, or another run's) stays, and is named when this run wrote it or may have.
void undoSheet(const Journal& journal, const QString& path, bool mayBeOurs, QStringList* problems)
{
    PlatformFileStat stat;
    QString reason;
    if (!PlatformStatNoFollow(path, &stat, &reason)) {
        problems->append(QStringLiteral("%1: не удалось проверить (%2), оставлен.").arg(native(path), reason));
        return;
    }
    if (!stat.exists)
        return;
    QByteArray data;
    bool ours = false;
    if (!stat.isFile) {
        ours = false;
    } else if (!PlatformReadFileNoFollow(path, &data, &reason)) {
        problems->append(QStringLiteral("%1: не прочитан (%2), оставлен.").arg(native(path), reason));
        return;
    } else if (path == CertificatePath(journal.stem)) {
        ours = data == CertificateFileOf(journal);
    } else {
        QStringList expected;
        for (const JournalLine& line : journal.lines)
            if (!line.target.isEmpty())
                expected.append(QFileInfo(line.target).fileName());
        ours = !expected.isEmpty() && ManifestNames(data) == expected;
    }
    if (!ours) {
        if (mayBeOurs)
            problems->append(path == CertificatePath(journal.stem)
                                 ? QStringLiteral("%1: лист-заверитель изменён после переименования, оставлен.").arg(native(path))
                                 : QStringLiteral("%1: манифест изменён после переименования, оставлен.").arg(native(path)));
        return;
    }
    if (!PlatformRemoveFile(path, &reason))
        problems->append(QStringLiteral("%1: не удалён (%2).").arg(native(path), reason));
}

} // namespace

UndoResult UndoRename(const QString& journalPath, const RenameProgress& progress)
{
    UndoResult result;
    // One job per working folder, from the journal read to its removal.
    WorkLock lock;
    if (!lock.acquire(&result.refusal))
        return result;
    Journal journal;
    if (!ReadJournal(journalPath, &journal, &result.error))
        return result;
    result.refusal = UnitFolderProblem(journal);
    if (!result.refusal.isEmpty())
        return result;
    // The part files a copy cut short left; a unit folder that cannot be read to its end is not
    // undone from: nothing moves.
    result.refusal = RemoveLeftoverPartFiles(journal.stem);
    if (!result.refusal.isEmpty())
        return result;

    // All or nothing: every line is looked at before anything is touched, and when one of them
    // cannot be undone (a taken name, a copy that differs from its scan) nothing is.
    const int count = int(journal.lines.size());
    QVector<LineFate> steps(count);
    for (int i = 0; i < count; ++i) {
        const JournalLine& line = journal.lines.at(i);
        steps[i] = line.target.isEmpty() ? LineFate{LineFate::Nothing, {}, true}
                                         : FateOfLine(line, LookAtLine(line), LineJob::Undo, journal.failedLines.contains(i));
        if (steps.at(i).act == LineFate::Leave)
            result.inTheWay.append(steps.at(i).problem);
    }
    if (!result.inTheWay.isEmpty())
        return result;

    if (!journal.undoing) {
        // Before the first file goes back: a stopped or cut-short undo is an unfinished run,
        // offered to be carried on, never a unit that looks finished.
        journal.undoing = true;
        QString reason;
        if (!WriteJournal(journalPath, journal, &reason)) {
            result.error = reason;
            return result;
        }
    }

    if (progress.setPosition)
        progress.setPosition(0);
    if (progress.setMaximum)
        progress.setMaximum(qMax(0, count));

    // What undo changed is on the disk before the journal goes.
    FolderSyncBatch batch;
    for (int i = count - 1; i >= 0; --i) {
        if (progress.stopRequested && progress.stopRequested()) {
            // The journal stays: what is left can be undone (or finished) later.
            result.stopped = true;
            QString reason;
            if (!batch.finish(&reason))
                result.problems.append(reason);
            return result;
        }
        if (steps.at(i).act != LineFate::Nothing) {
            QString problem;
            if (undoStep(journal.lines.at(i), steps.at(i).act, batch, &problem))
                ++result.undone;
            else
                result.problems.append(problem);
        }
        if (progress.setPosition)
            progress.setPosition(count - i);
    }

    // The sheets of the run. Without an end record the run may have written them just before it
    // was cut short: they are looked at all the same.
    const bool unended = journal.end == Journal::End::None;
    for (const QString& path : {CertificatePath(journal.stem), ManifestPath(journal.stem)}) {
        bool listed = false;
        for (const QString& file : journal.written)
            listed = listed || SamePathText(file, path);
        undoSheet(journal, path, listed || unended, &result.problems);
    }

    const QString journalPart = RemoveLeftoverJournalPart(journalPath);
    if (!journalPart.isEmpty())
        result.problems.append(journalPart);
    const QString folder = OutputFolder(journal.stem);
    if (QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).isDir())
        batch.addFolder(folder); // its sheets removed
    QString reason;
    if (!batch.finish(&reason)) {
        result.problems.append(reason);
        return result;
    }
    if (!folder.isEmpty()) {
        bool notEmpty = false;
        QString removal;
        if (PlatformRemoveEmptyFolder(folder, &notEmpty, &removal)) {
            batch.addFolder(QFileInfo(folder).path());
            if (!batch.finish(&reason))
                result.problems.append(reason);
        } else if (!notEmpty) {
            result.problems.append(QStringLiteral("%1: папка дела не удалена (%2).").arg(native(folder), removal));
        }
    }

    if (result.problems.isEmpty()) {
        if (!PlatformRemoveFile(journalPath, &reason)) {
            result.problems.append(QStringLiteral("%1: журнал не удалён (%2).").arg(native(journalPath), reason));
        } else {
            // Nothing is left to undo: a failed flush here is said, but offers no undo to go on with.
            batch.addFolder(QFileInfo(journalPath).path());
            if (!batch.finish(&reason))
                result.journalRemovalUnflushed = reason;
        }
    }
    return result;
}

QString UndoQuestion(const Journal& journal)
{
    return QStringLiteral("Отменить последнее переименование дела «%1»?\n"
                          "Сканы (%2) вернутся на прежние места, копии будут удалены,\n"
                          "лист-заверитель и манифест этого переименования — тоже.")
        .arg(journal.stem)
        .arg(journal.lines.size());
}

QString NothingToUndoMessage()
{
    return QStringLiteral("Отменять нечего: в рабочей папке нет журнала переименования %1.").arg(JournalFileName());
}
