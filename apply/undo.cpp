#include "apply/undo.h"

#include "apply/fileops.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The file at the source path is the journaled source itself (never moved away).
bool isOriginalSource(const JournalLine& line)
{
    const QFileInfo info(line.source);
    return line.size >= 0 && info.size() == line.size
        && (line.modifiedMs == 0 || info.lastModified().toMSecsSinceEpoch() == line.modifiedMs);
}

// Undoes one line; returns false with a reason when it cannot be undone. *changed is set when
// something was moved back or removed.
bool undoLine(const JournalLine& line, bool failedInLastRun, bool* changed, QString* problem)
{
    *changed = false;
    if (line.target.isEmpty() || !QFileInfo(line.target).isFile())
        return true; // never done (or already undone)
    const bool hasSource = QFileInfo::exists(line.source);

    if (line.copy) {
        if (!hasSource) {
            *problem = QStringLiteral("%1: исходного файла %2 нет, копия оставлена.")
                           .arg(native(line.target), native(line.source));
            return false;
        }
        if (!SameContent(line.source, line.target)) {
            *problem = QStringLiteral("%1: копия отличается от исходного файла %2, оставлена.")
                           .arg(native(line.target), native(line.source));
            return false;
        }
        if (!QFile::remove(line.target)) {
            *problem = QStringLiteral("%1: копия не удалена.").arg(native(line.target));
            return false;
        }
        *changed = true;
        return true;
    }

    if (hasSource) {
        if (SameContent(line.source, line.target)) {
            // A move cut short left the scan in both places: the new name goes.
            if (!QFile::remove(line.target)) {
                *problem = QStringLiteral("%1: не удалён.").arg(native(line.target));
                return false;
            }
            *changed = true;
            return true;
        }
        if (failedInLastRun || isOriginalSource(line))
            return true; // this line never moved its scan: the target is another file
        *problem = QStringLiteral("%1 не возвращён: место %2 занято другим файлом.")
                       .arg(native(line.target), native(line.source));
        return false;
    }
    const QString sourceFolder = QFileInfo(line.source).path();
    if (!sourceFolder.isEmpty())
        QDir().mkpath(sourceFolder);
    if (!MoveFileNoReplace(line.target, line.source)) {
        *problem = QStringLiteral("%1 не возвращён в %2.").arg(native(line.target), native(line.source));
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

} // namespace

UndoResult UndoRename(const QString& journalPath, const RenameProgress& progress)
{
    UndoResult result;
    Journal journal;
    if (!ReadJournal(journalPath, &journal, &result.error))
        return result;

    const int count = int(journal.lines.size());
    if (progress.setPosition)
        progress.setPosition(0);
    if (progress.setMaximum)
        progress.setMaximum(qMax(0, count));

    for (int i = count - 1; i >= 0; --i) {
        bool changed = false;
        QString problem;
        if (!undoLine(journal.lines.at(i), journal.failedLines.contains(i), &changed, &problem))
            result.problems.append(problem);
        if (changed)
            ++result.undone;
        if (progress.setPosition)
            progress.setPosition(count - i);
    }

    // The sheets this run wrote. The certifying sheet goes only when it still holds what the run
    // wrote; the manifest is the run's own.
    for (const QString& path : journal.written) {
        if (!QFileInfo(path).isFile())
            continue;
        if (path == CertificatePath(journal.stem)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != certificateBytes(journal)) {
                result.problems.append(QStringLiteral("%1: лист-заверитель изменён после переименования, оставлен.")
                                           .arg(native(path)));
                continue;
            }
        }
        if (!QFile::remove(path))
            result.problems.append(QStringLiteral("%1: не удалён.").arg(native(path)));
    }

    RemoveLeftoverPartFiles(journal.stem);
    const QString folder = OutputFolder(journal.stem);
    if (!folder.isEmpty())
        QDir().rmdir(folder); // only when empty

    if (result.problems.isEmpty())
        QFile::remove(journalPath);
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
