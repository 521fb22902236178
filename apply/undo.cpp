#include "apply/undo.h"

#include "apply/fileops.h"
#include "apply/platform.h"
#include "apply/unitpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Undoes one line as the disk shows it (LookAtLine); returns false with a reason when it cannot
// be undone. *changed is set when something was moved back or removed.
bool undoLine(const JournalLine& line, bool failedInLastRun, bool* changed, QString* problem)
{
    *changed = false;
    if (line.target.isEmpty())
        return true; // never done
    const LineFacts facts = LookAtLine(line);
    if (facts.state == LineState::Unknown) {
        *problem = facts.problem + QStringLiteral(", строка не отменена.");
        return false;
    }
    if (facts.sameFile) {
        *problem = QStringLiteral("%1 и %2 — один и тот же файл: строка не отменяется.")
                       .arg(native(line.source), native(line.target));
        return false;
    }
    if (!facts.hasTarget) {
        if (facts.targetIsOther && !facts.hasSource) {
            *problem = QStringLiteral("%1: на месте скана не файл, %2 не возвращён.")
                           .arg(native(line.target), native(line.source));
            return false;
        }
        return true; // never done (or already undone)
    }
    // The source is still there and this line failed in the last attempt: the target is not its.
    if (failedInLastRun && (facts.hasSource || facts.sourceIsOther))
        return true;
    QString reason;

    if (line.copy) {
        if (!facts.hasSource) {
            *problem = QStringLiteral("%1: исходного файла %2 нет, копия оставлена.")
                           .arg(native(line.target), native(line.source));
            return false;
        }
        if (!SameContent(line.source, line.target)) {
            *problem = QStringLiteral("%1: копия отличается от исходного файла %2, оставлена.")
                           .arg(native(line.target), native(line.source));
            return false;
        }
        if (!PlatformRemoveFile(line.target, &reason)) {
            *problem = QStringLiteral("%1: копия не удалена (%2).").arg(native(line.target), reason);
            return false;
        }
        *changed = true;
        return true;
    }

    if (facts.hasSource || facts.sourceIsOther) {
        if (facts.hasSource && SameContent(line.source, line.target)) {
            // A move cut short left the scan in both places: the new name goes.
            if (!PlatformRemoveFile(line.target, &reason)) {
                *problem = QStringLiteral("%1: не удалён (%2).").arg(native(line.target), reason);
                return false;
            }
            *changed = true;
            return true;
        }
        if (facts.sourceAsPlanned)
            return true; // this line never moved its scan: the target is another file
        *problem = QStringLiteral("%1 не возвращён: место %2 занято другим файлом.")
                       .arg(native(line.target), native(line.source));
        return false;
    }
    const QString sourceFolder = QFileInfo(line.source).path();
    if (!sourceFolder.isEmpty() && sourceFolder != QLatin1String("."))
        QDir().mkpath(sourceFolder);
    if (!MoveFileNoReplace(line.target, line.source, &reason)) {
        *problem = QStringLiteral("%1 не возвращён в %2 (%3).").arg(native(line.target), native(line.source), reason);
        return false;
    }
    *changed = true;
    return true;
}

QByteArray certificateBytes(const Journal& journal)
{
    QByteArray data;
    for (const QString& line : journal.certificate.mid(1)) {
        data += line.toUtf8();
        data += "\r\n";
    }
    return data;
}

// The names a manifest lists, in order (empty when it is not one).
QStringList manifestNames(const QByteArray& data)
{
    QStringList names;
    for (const QString& row : QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = row.startsWith(QLatin1Char('\\')) ? row.mid(1) : row;
        if (line.size() < 67)
            return {};
        names.append(line.mid(66));
    }
    return names;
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
        ours = data == certificateBytes(journal);
    } else {
        QStringList expected;
        for (const JournalLine& line : journal.lines)
            if (!line.target.isEmpty())
                expected.append(QFileInfo(line.target).fileName());
        ours = !expected.isEmpty() && manifestNames(data) == expected;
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
    Journal journal;
    if (!ReadJournal(journalPath, &journal, &result.error))
        return result;
    result.refusal = UnitFolderProblem(journal);
    if (!result.refusal.isEmpty())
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

    const int count = int(journal.lines.size());
    if (progress.setPosition)
        progress.setPosition(0);
    if (progress.setMaximum)
        progress.setMaximum(qMax(0, count));

    for (int i = count - 1; i >= 0; --i) {
        if (progress.stopRequested && progress.stopRequested()) {
            // The journal stays: what is left can be undone (or finished) later.
            result.stopped = true;
            return result;
        }
        bool changed = false;
        QString problem;
        if (!undoLine(journal.lines.at(i), journal.failedLines.contains(i), &changed, &problem))
            result.problems.append(problem);
        if (changed)
            ++result.undone;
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

    RemoveLeftoverPartFiles(journal.stem);
    const QString folder = OutputFolder(journal.stem);
    if (!folder.isEmpty())
        QDir().rmdir(folder); // only when empty

    if (result.problems.isEmpty()) {
        QString reason;
        if (!PlatformRemoveFile(journalPath, &reason))
            result.problems.append(QStringLiteral("%1: журнал не удалён (%2).").arg(native(journalPath), reason));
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

QString UndoOutcomeMessage(const UndoResult& result)
{
    if (!result.error.isEmpty())
        return QStringLiteral("Журнал переименования не прочитан: %1").arg(result.error);
    if (!result.refusal.isEmpty())
        return result.refusal;
    if (result.stopped)
        return QStringLiteral("Отмена остановлена (файлов возвращено или удалено: %1). Журнал сохранён: отмену"
                              " можно продолжить.")
            .arg(result.undone);
    if (result.problems.isEmpty())
        return QStringLiteral("Переименование отменено (файлов: %1).").arg(result.undone);
    const int shown = 15;
    QStringList lines = result.problems.mid(0, shown);
    if (result.problems.size() > shown)
        lines.append(QStringLiteral("… и ещё %1.").arg(result.problems.size() - shown));
    return QStringLiteral("Отменено не всё (файлов возвращено или удалено: %1). Не отменены:\n")
               .arg(result.undone)
        + lines.join(QLatin1Char('\n'));
}
