#include "apply/resume.h"

#include "apply/fileops.h"
#include "apply/manifest.h"
#include "apply/sha256.h"
#include "apply/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Carries out one line as the plan says; with `digest` the SHA-256 of the scan is taken too
// (from the bytes as they are copied, or by reading the moved file once).
bool carryOut(const JournalLine& line, QByteArray* digest)
{
    if (line.target.isEmpty())
        return false;
    if (line.copy)
        return digest ? CopyFileReplaceHashing(line.source, line.target, digest)
                      : CopyFileReplace(line.source, line.target);
    return MoveFileNoReplace(line.source, line.target);
}

// A resumed line: what the disk holds decides.
bool finishLine(const JournalLine& line, QByteArray* digest)
{
    switch (StateOfLine(line)) {
    case LineState::Pending:
        return carryOut(line, digest);
    case LineState::Done:
        return true;
    case LineState::Doubled: // the scan is whole under its new name: drop the leftover source
        return QFile::remove(line.source);
    case LineState::Taken:
    case LineState::Lost:
        break;
    }
    return false;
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

RenameResult CarryOutJournal(Journal& journal, const QString& journalPath, bool resuming,
                             const RenameProgress& progress)
{
    RenameResult result;
    const auto setPosition = [&progress](int position) {
        if (progress.setPosition)
            progress.setPosition(position);
    };

    const QString folder = OutputFolder(journal.stem);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        QDir().mkdir(folder); // a failure shows in the moves into it
    if (resuming)
        RemoveLeftoverPartFiles(journal.stem);

    const int lineCount = int(journal.lines.size() + journal.certificate.size());
    const int maximum = qMax(0, lineCount - 1);
    setPosition(0);
    if (progress.setMaximum)
        progress.setMaximum(maximum);

    QVector<QByteArray> digests;
    QStringList names;
    QVector<int> failed;
    // Copies sync the unit's folder once, after the last of them and before the journal's end.
    FolderSyncBatch batch;
    for (int i = 0; i < journal.lines.size(); ++i) {
        if (progress.stopRequested && progress.stopRequested()) {
            // Stopped between two files: the journal keeps the run unfinished.
            result.kind = RenameResult::Stopped;
            result.planLines = int(journal.lines.size());
            return result;
        }
        const JournalLine& line = journal.lines.at(i);
        QByteArray digest;
        QByteArray* wanted = journal.withSha ? &digest : nullptr;
        bool ok = resuming ? finishLine(line, wanted) : carryOut(line, wanted);
        if (ok && journal.withSha) {
            // Moved, or done by an earlier attempt: the scan is read once.
            if (digest.isEmpty() && !Sha256OfFile(line.target, &digest, &result.manifestError))
                result.manifestPath = ManifestPath(journal.stem);
            digests.append(digest);
            names.append(QFileInfo(line.target).fileName());
        }
        result.lineOk.append(ok);
        if (!ok)
            failed.append(i);
        setPosition(i);
    }
    result.planLines = int(journal.lines.size());
    batch.finish();

    if (!failed.isEmpty() || journal.lines.isEmpty()) {
        result.kind = RenameResult::Failed;
        if (!journalPath.isEmpty())
            RecordJournalEnd(journalPath, journal, Journal::End::Failed, failed, {});
        return result;
    }

    result.kind = RenameResult::Succeeded;
    QStringList written;
    if (journal.lzok) {
        // The block opens with an empty line; its text follows it.
        result.certificatePath = CertificatePath(journal.stem);
        if (WriteTextLinesAtomic(result.certificatePath, journal.certificate.mid(1), &result.certificateError))
            written.append(result.certificatePath);
        else
            result.kind = RenameResult::CertificateNotWritten;
    }
    if (journal.withSha) {
        const QString manifest = ManifestPath(journal.stem);
        if (result.manifestPath.isEmpty()
            && WriteManifest(manifest, names, digests, &result.manifestError)) {
            written.append(manifest);
        } else {
            result.manifestPath = manifest;
            if (result.kind == RenameResult::Succeeded)
                result.kind = RenameResult::ManifestNotWritten;
        }
    }
    // A sheet that could not be written leaves the run unfinished: finishing it writes it again.
    if (!journalPath.isEmpty())
        RecordJournalEnd(journalPath, journal,
                         result.kind == RenameResult::Succeeded ? Journal::End::Done : Journal::End::Failed,
                         {}, written);
    setPosition(maximum);
    return result;
}

RenameResult FinishRename(const QString& journalPath, const RenameProgress& progress)
{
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
