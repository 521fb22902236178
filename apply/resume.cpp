#include "apply/resume.h"

#include "files/fileops.h"
#include "apply/manifest.h"
#include "files/platform.h"
#include "files/sha256.h"
#include "files/unitpaths.h"
#include "files/wholefile.h"
#include "apply/worklock.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The folder of a path, held open while the paths that follow lie in it too (most lines of a run
// share the folder of the line before), and the path's name in it.
class OpenFolderOf {
public:
    const PlatformFolder& folderOf(const QString& path, QStringView* name)
    {
        const qsizetype slash = LastSlash(path);
        *name = QStringView(path).mid(slash + 1);
        // "/scan.jpg" lies in "/"; a bare name in the working folder
        const QStringView folder = slash < 0 ? QStringView() : QStringView(path).left(qMax<qsizetype>(slash, 1));
        if (!m_folder || folder != QStringView(m_folder->path())) {
            m_folder.reset(); // closed before the next one is opened
            m_folder = std::make_unique<PlatformFolder>(folder.toString());
            m_noted = false;
        }
        return *m_folder;
    }
    // Notes the folder last given for its sync, once: a move changed it.
    void note(FolderSyncBatch& batch)
    {
        if (m_noted || !m_folder)
            return;
        m_noted = true;
        batch.addFolder(m_folder->path().isEmpty() ? QStringLiteral(".") : m_folder->path());
    }

private:
    std::unique_ptr<PlatformFolder> m_folder;
    bool m_noted = false;
};

// Carries out one line as the plan says, never over an existing file: a copy goes only to a free
// name, so it never replaces a file it did not make. A move names the source by its `name` in its
// open folder `from`, the target by `newName` in `to`.
bool carryOut(const JournalLine& line, const PlatformFolder& from, QStringView name, const PlatformFolder& to,
              QStringView newName, QString* error)
{
    if (line.target.isEmpty()) {
        *error = QStringLiteral("%1: новое имя не имя файла").arg(native(line.source));
        return false;
    }
    QString reason;
    bool ok = false;
    if (line.copy) {
        ok = CopyWholeFile(line.source, line.target, false, false, &reason);
    } else {
        ok = MoveFileNoReplaceAt(from, name, to, newName, &reason);
    }
    if (!ok)
        *error = QStringLiteral("%1 → %2: %3").arg(native(line.source), native(line.target), reason);
    return ok;
}

// Reads back a file just written: it must hold exactly `data`.
bool checkWritten(const QString& path, const QByteArray& data, QString* error)
{
    QByteArray back;
    if (!PlatformReadFileNoFollow(path, &back, error))
        return false;
    if (back != data) {
        *error = QStringLiteral("записанный файл не совпадает с тем, что записывалось");
        return false;
    }
    return true;
}

} // namespace

QString JournalNotWrittenMessage(const QString& path, const QString& error)
{
    return QStringLiteral("Журнал переименования не записан: %1 (%2).\nНи один файл не тронут.")
        .arg(QDir::toNativeSeparators(path), error);
}

QString JournalNotReadMessage(const QString& path, const QString& error)
{
    return QStringLiteral("Журнал переименования не прочитан: %1 (%2).\nНи один файл не тронут.")
        .arg(QDir::toNativeSeparators(path), error);
}

QString JournalEndNotWrittenMessage(const QString& path, const QString& error)
{
    return QStringLiteral("Файлы переименованы, но конец переименования не записан в журнал %1 (%2).\n"
                          "Переименование не считается завершённым: завершите его ещё раз или отмените.")
        .arg(QDir::toNativeSeparators(path), error);
}

RenameResult CarryOutJournal(Journal& journal, const QString& journalPath, bool resuming,
                             const RenameProgress& progress)
{
    RenameResult result;
    const auto setPosition = [&progress](int position) {
        if (progress.setPosition)
            progress.setPosition(position);
    };
    if (resuming) {
        // Scans in the unit's own folder, or that folder a link: nothing is touched. (A first run
        // is asked this before its journal is written: RenamePlan.)
        const QString refusal = UnitFolderProblem(journal);
        if (!refusal.isEmpty()) {
            result.refusal = refusal;
            return result;
        }
    }

    // What the run changes is on the disk before its end is recorded: the copies' data (one wait
    // for all of them), the folders the scans left and went to, the unit's folder in its parent.
    FolderSyncBatch batch;
    const QString folder = OutputFolder(journal.stem);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir() && QDir().mkdir(folder)) // a failure shows in the moves into it
        batch.addFolder(QFileInfo(folder).path());
    if (resuming) {
        // A unit folder that cannot be read to its end is not finished into: nothing moves.
        result.refusal = RemoveLeftoverPartFiles(journal.stem);
        if (!result.refusal.isEmpty())
            return result;
    }

    const int lineCount = int(journal.lines.size() + journal.certificate.size());
    const int maximum = qMax(0, lineCount - 1);
    setPosition(0);
    if (progress.setMaximum)
        progress.setMaximum(maximum);

    QVector<QByteArray> digests;
    QStringList names;
    Sha256 hash; // every copied scan of the run is hashed in it, in turn
    // The folders of the line in hand, held open; the folders the moves change are noted for their
    // sync as each line is done.
    OpenFolderOf openSources;
    OpenFolderOf openTargets;
    // A moved scan (or one done by an earlier attempt) is read once in the unit's folder, by other
    // threads while the next scans move. A target elsewhere (a journal edited by hand) is read
    // after the moves, by its path.
    std::optional<FolderHashing> moved;
    if (journal.withSha)
        moved.emplace(OutputFolder(journal.stem), int(journal.lines.size()), true);
    QVector<int> movedAt;     // the manifest's line of each scan handed to `moved`, in turn
    QVector<int> elsewhereAt; // the manifest's lines of the targets read by their paths
    QStringList targets;      // each manifest line's target
    QVector<int> failed;
    result.lineOk.reserve(journal.lines.size());
    for (int i = 0; i < journal.lines.size(); ++i) {
        if (progress.stopRequested && progress.stopRequested()) {
            // The journal keeps its plan (and the end of an earlier attempt): finishable, undoable.
            result.kind = RenameResult::Stopped;
            result.planLines = i;
            return result;
        }
        const JournalLine& line = journal.lines.at(i);
        QByteArray digest;
        QString problem;
        bool shown = true;
        bool ok = false;
        // A first run looks at the source only, then moves or copies it: neither ever replaces a
        // file, so a taken name is refused by the system itself. A name found taken is then said
        // as a look beforehand would have said it; any other failure keeps the system's reason.
        QStringView sourceName;
        QStringView targetName;
        const PlatformFolder& from = openSources.folderOf(line.source, &sourceName);
        const PlatformFolder& to = openTargets.folderOf(line.target, &targetName);
        const bool firstLook = !resuming && SourceAsPlanned(line, from, sourceName);
        const LineJob job = resuming ? LineJob::Finish : LineJob::FirstRun;
        const LineFate fate = firstLook ? LineFate{LineFate::CarryOut, {}, true} : FateOfLine(line, LookAtLine(line), job);
        switch (fate.act) {
        case LineFate::CarryOut:
            if (line.copy && journal.withSha) {
                QString reason;
                ok = !line.target.isEmpty()
                    && CopyWholeFileThrough(line.source, line.target, false, false,
                                            [&hash](const char* data, qint64 size) { hash.addData(data, size); },
                                            &reason);
                digest = hash.result(); // afresh for the next scan, also after a failed copy
                if (!ok) {
                    digest.clear();
                    problem = QStringLiteral("%1 → %2: %3")
                                  .arg(native(line.source), native(line.target),
                                       line.target.isEmpty() ? QStringLiteral("новое имя не имя файла") : reason);
                }
            } else {
                ok = carryOut(line, from, sourceName, to, targetName, &problem);
            }
            if (!ok && firstLook) {
                const LineFacts after = LookAtLine(line);
                if (after.state == LineState::Taken || after.state == LineState::SameFile) {
                    const LineFate refused = FateOfLine(line, after, job);
                    problem = refused.problem;
                    shown = refused.shown;
                }
            }
            break;
        case LineFate::AlreadyDone:
            // Done by an attempt cut short, perhaps not yet on the disk: flushed with the others.
            ok = true;
            if (line.copy)
                batch.addFile(line.target);
            break;
        case LineFate::DropLeftoverSource: {
            // The scan is whole under its new name: once that is on the disk, the leftover source goes.
            QString reason;
            ok = PlatformFlushWritten(QFileInfo(line.target).path(), {line.target}, &reason)
                && PlatformRemoveFile(line.source, &reason);
            if (!ok)
                problem = QStringLiteral("%1: не удалён (%2)").arg(native(line.source), reason);
            break;
        }
        default:
            problem = fate.problem;
            shown = fate.shown;
            break;
        }
        if (ok && journal.withSha) {
            const QString name = line.target.mid(LastSlash(line.target) + 1); // the scan's name in the unit's folder
            if (digest.isEmpty()) {
                if (line.target == TargetPath(journal.stem, name)) {
                    movedAt.append(int(names.size()));
                    moved->add(name);
                } else {
                    elsewhereAt.append(int(names.size()));
                }
            }
            digests.append(digest);
            names.append(name);
            targets.append(line.target);
        }
        if (ok && !line.copy) {
            openSources.note(batch);
            openTargets.note(batch);
        }
        result.lineOk.append(ok);
        // The journal's failed lines are those whose target the run never wrote (undo leaves a file
        // at their name): any line of a first run, a line already failed before. A line found
        // taken when finishing a run cut short may hold a copy of that run: undo judges it.
        if (!ok && (!resuming || journal.failedLines.contains(i) || !LookAtLine(line).hasTarget))
            failed.append(i);
        if (!ok) {
            if (problem.isEmpty())
                problem = QStringLiteral("%1: не выполнено.").arg(native(line.source));
            result.lineProblems.append(problem);
            if (shown)
                result.shownProblems.append(problem);
        }
        setPosition(i);
    }
    result.planLines = int(journal.lines.size());
    if (journal.withSha) {
        // A scan that could not be read leaves the manifest unwritten; the last one is named.
        QVector<FileDigest> read(names.size());
        const QVector<FileDigest> readInFolder = moved->wait();
        for (int k = 0; k < readInFolder.size(); ++k)
            read[movedAt.at(k)] = readInFolder.at(k);
        for (const int at : elsewhereAt)
            read[at].read = hash.ofFile(targets.at(at), &read[at].digest, &read[at].error);
        for (int at = 0; at < digests.size(); ++at) {
            if (!digests.at(at).isEmpty())
                continue; // a copy, hashed on its way
            if (read.at(at).read) {
                digests[at] = read.at(at).digest;
            } else {
                result.manifestPath = ManifestPath(journal.stem);
                result.manifestError = QStringLiteral("%1: %2").arg(native(targets.at(at)), read.at(at).error);
            }
        }
    }
    QString flushError;
    const bool flushed = batch.finish(&flushError);
    if (!flushed) {
        // Not on the disk, so not done: the run stays unfinished and finishing it flushes again.
        result.lineProblems.append(flushError);
        result.shownProblems.append(flushError);
    }

    QString endError;
    if (!flushed || result.lineOk.contains(false) || journal.lines.isEmpty()) {
        result.kind = RenameResult::Failed;
        if (!journalPath.isEmpty() && !RecordJournalEnd(journalPath, journal, Journal::End::Failed, failed, {}, &endError))
            result.shownProblems.append(QStringLiteral("Конец переименования не записан в журнал %1 (%2).")
                                            .arg(native(journalPath), endError));
        return result;
    }

    result.kind = RenameResult::Succeeded;
    QStringList written;
    if (journal.lzok) {
        // The block opens with an empty line; its text follows it. Written, then read back.
        result.certificatePath = CertificatePath(journal.stem);
        const QByteArray sheet = CertificateFileOf(journal);
        if (WriteWholeFile(result.certificatePath, sheet, &result.certificateError)
            && checkWritten(result.certificatePath, sheet, &result.certificateError))
            written.append(result.certificatePath);
        else
            result.kind = RenameResult::CertificateNotWritten;
    }
    if (journal.withSha) {
        const QString manifest = ManifestPath(journal.stem);
        QByteArray expected;
        const bool ok = result.manifestPath.isEmpty()
            && WriteManifest(manifest, names, digests, &result.manifestError, &expected)
            && checkWritten(manifest, expected, &result.manifestError);
        if (ok) {
            written.append(manifest);
        } else {
            result.manifestPath = manifest;
            if (result.kind == RenameResult::Succeeded)
                result.kind = RenameResult::ManifestNotWritten;
        }
    }
    // A sheet that could not be written leaves the run unfinished: finishing it writes it again.
    // The end is recorded before success is reported: an end that is not on the disk is no success.
    if (!journalPath.isEmpty()) {
        const Journal::End end = result.kind == RenameResult::Succeeded ? Journal::End::Done : Journal::End::Failed;
        if (!RecordJournalEnd(journalPath, journal, end, {}, written, &endError)) {
            result.kind = RenameResult::JournalError;
            result.journalError = JournalEndNotWrittenMessage(journalPath, endError);
            return result;
        }
    }
    setPosition(maximum);
    return result;
}

RenameResult FinishRename(const QString& journalPath, const RenameProgress& progress)
{
    // One job per working folder, from the journal read to its end recorded.
    WorkLock lock;
    RenameResult busy;
    if (!lock.acquire(&busy.refusal))
        return busy;
    Journal journal;
    QString error;
    if (!ReadJournal(journalPath, &journal, &error)) {
        RenameResult result;
        result.kind = RenameResult::JournalError;
        result.journalError = JournalNotReadMessage(journalPath, error);
        return result;
    }
    return CarryOutJournal(journal, journalPath, true, progress);
}
