/*
 * Turns the result of a rename, its finishing or an undo into an Outcome: a severity, a headline,
 * the failed lines to copy and whether the run is left unfinished in the working folder.
 * RenameOutcome and UndoOutcome each pick one case from their result and build the text with the
 * shared helpers above them. When the outcome is unfinished, remedy() appends the next commands
 * for the command line and nothing for the window. ScansText and OfScansText give the Russian
 * number agreement those sentences use, and RunOfJournal rebuilds the RenameRun of a journal being
 * finished.
 */
#include "apply/outcome.h"

#include "apply/journal.h"
#include "apply/renameplan.h"
#include "apply/undo.h"
#include "files/unitpaths.h"

#include <QDir>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Where the failed lines are shown, after «Причины — …».
QString listBelow(OutcomeReader reader)
{
    // The window's wording adds that the list can be selected and copied; the command line only
    // points to the lines printed below.
    return reader == OutcomeReader::Window ? QStringLiteral("в списке ниже (его можно выделить и скопировать)")
                                           : QStringLiteral("в строках ниже");
}

// How a run left unfinished is taken up: the window offers it on buttons, foliant-cli names its
// commands.
QString remedy(OutcomeReader reader, bool undoing)
{
    // During an undo only undo is named, because a stopped or partial undo is carried on, never
    // resumed as a rename.
    if (reader == OutcomeReader::Window)
        return QString();
    return undoing ? QStringLiteral("\nПродолжить отмену: foliant-cli undo.")
                   : QStringLiteral("\nЗавершить: foliant-cli resume; отменить: foliant-cli undo.");
}

QString doneText(const RenameRun& run)
{
    // The output folder is made absolute from the current directory, so the report names it in
    // full; run.copy picks the verb.
    return RenameSucceededMessage()
        + QStringLiteral("\n%1: %2 в папку «%3».")
              .arg(run.copy ? QStringLiteral("Скопировано") : QStringLiteral("Перенесено"), ScansText(run.scans),
                   native(QDir::current().absoluteFilePath(OutputFolder(run.stem))));
}

QString stoppedText(int done, const RenameRun& run)
{
    // done is the number of lines that succeeded; run.scans gives the total after «из».
    QString text = QStringLiteral("Переименование остановлено. %1: %2 из %3; остальные сканы не тронуты.")
                       .arg(run.copy ? QStringLiteral("Скопировано") : QStringLiteral("Перенесено"),
                            QString::number(done), OfScansText(run.scans));
    text += QStringLiteral("\nЕго можно завершить сейчас или позже, а можно отменить: ");
    text += run.copy ? QStringLiteral("сделанные копии будут удалены.")
                     : QStringLiteral("перенесённые сканы вернутся на прежние места.");
    return text;
}

// Every problem of a run that tried its lines: each plan line that was refused or failed with its
// reason, then what else went wrong.
QStringList failureLines(const RenameResult& result)
{
    // Line problems come first; other shown problems are added only when not already among them,
    // so one reported both ways appears once.
    QStringList lines = result.lineProblems;
    for (const QString& problem : result.shownProblems) {
        if (!result.lineProblems.contains(problem))
            lines.append(problem);
    }
    return lines;
}

} // namespace

QString ScansText(int count)
{
    // Numbers ending in 11–14 take "сканов" whatever their last digit; otherwise 1 gives "скан",
    // 2–4 "скана", the rest "сканов". Example: 112 has tens 12, so "112 сканов"; 22 has ones 2, so
    // "22 скана".
    const int tens = count % 100;
    const int ones = count % 10;
    const char* word = "сканов";
    if (tens < 11 || tens > 14) {
        if (ones == 1)
            word = "скан";
        else if (ones >= 2 && ones <= 4)
            word = "скана";
    }
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

QString OfScansText(int count)
{
    // After «из» only a last digit of 1 takes the singular, and not when the number ends in 11: 21
    // gives "21 скана", 111 gives "111 сканов", 3 gives "3 сканов".
    const bool one = count % 10 == 1 && count % 100 != 11;
    return QStringLiteral("%1 %2").arg(count).arg(one ? QStringLiteral("скана") : QStringLiteral("сканов"));
}

bool RunCopies(const Journal& journal)
{
    // The first copying line settles it; a journal with no lines counts as a move.
    for (const JournalLine& line : journal.lines) {
        if (line.copy)
            return true;
    }
    return false;
}

RenameRun RunOfJournal(const Journal& journal)
{
    // finishing is true, so a refusal while finishing still reports the run as unfinished.
    return RenameRun{journal.stem, int(journal.lines.size()), RunCopies(journal), true};
}

Outcome RenameOutcome(const RenameResult& result, const RenameRun& run, OutcomeReader reader)
{
    Outcome outcome;
    // A run that tried its lines is journaled until its end is recorded as done.
    const bool tried = !result.lineOk.isEmpty();
    switch (result.kind) {
    case RenameResult::Succeeded:
        outcome.text = doneText(run);
        return outcome;
    case RenameResult::CertificateNotWritten:
        outcome.severity = Outcome::PartlyDone;
        outcome.text = CertificateNotWrittenMessage(result.certificatePath, result.certificateError)
            + (reader == OutcomeReader::Window ? QStringLiteral("\nТекст листа-заверителя оставлен в окне плана.")
                                               : QStringLiteral("\nТекст листа-заверителя выведен в стандартный поток вывода."));
        // The sheet's text is not in its file, so the front end keeps it for the operator.
        outcome.keepCertificate = true;
        outcome.unfinished = true;
        break;
    case RenameResult::ManifestNotWritten:
        outcome.severity = Outcome::PartlyDone;
        outcome.text = ManifestNotWrittenMessage(result.manifestPath, result.manifestError);
        outcome.unfinished = true;
        break;
    case RenameResult::JournalError:
        // Either no file was touched, or every line was done and only the end is not recorded.
        outcome.severity = tried ? Outcome::PartlyDone : Outcome::Failed;
        outcome.text = result.journalError;
        outcome.unfinished = tried;
        break;
    case RenameResult::Stopped:
        outcome.severity = Outcome::Stopped;
        // Counts the lines marked done; the rest stayed untouched.
        outcome.text = stoppedText(int(result.lineOk.count(true)), run);
        outcome.unfinished = true;
        break;
    case RenameResult::Failed:
        outcome.severity = Outcome::Failed;
        if (!result.refusal.isEmpty()) {
            // Nothing was tried; a run being finished is still there to finish or undo.
            outcome.text = result.refusal;
            outcome.unfinished = run.finishing;
            break;
        }
        outcome.lines = failureLines(result);
        outcome.text = RenameFailedMessage();
        // The count sentence is added only when there are lines to list; count(false) is the
        // number of lines not done.
        if (!outcome.lines.isEmpty())
            outcome.text += QStringLiteral("\nНе выполнено: %1 из %2. Причины — %3.")
                                .arg(result.lineOk.count(false))
                                .arg(OfScansText(run.scans), listBelow(reader));
        outcome.unfinished = tried;
        break;
    }
    // Succeeded has already returned, so only the cases that break here can get a remedy.
    if (outcome.unfinished)
        outcome.text += remedy(reader, false);
    return outcome;
}

Outcome UndoOutcome(const UndoResult& result, OutcomeReader reader)
{
    Outcome outcome;
    // The branches are tried in order and the first that matches wins; a read error outranks a
    // refusal, a refusal outranks a stop, and so on.
    outcome.severity = Outcome::Failed;
    if (!result.error.isEmpty()) {
        outcome.text = QStringLiteral("Журнал переименования не прочитан: %1").arg(result.error);
    } else if (!result.refusal.isEmpty()) {
        outcome.text = result.refusal;
    } else if (result.stopped) {
        outcome.severity = Outcome::Stopped;
        outcome.text = QStringLiteral("Отмена переименования остановлена (файлов возвращено или удалено: %1).\n"
                                      "Её можно продолжить сейчас или позже.")
                           .arg(result.undone);
        // The problems met before the stop are listed along with the headline.
        outcome.lines = result.problems;
        outcome.unfinished = true;
    } else if (!result.inTheWay.isEmpty()) {
        // All or nothing: nothing was touched.
        outcome.text = QStringLiteral("Переименование не отменено, ни один файл не тронут: мешают файлы (%1). "
                                      "Какие и почему — %2.\nУберите или верните их и отмените снова.")
                           .arg(result.inTheWay.size())
                           .arg(listBelow(reader));
        outcome.lines = result.inTheWay;
    } else if (!result.problems.isEmpty()) {
        // The journal stays: what is left is undone later.
        outcome.severity = Outcome::PartlyDone;
        outcome.text = QStringLiteral("Отменено не всё (файлов возвращено или удалено: %1). Что не отменено и "
                                      "почему — %2.")
                           .arg(result.undone)
                           .arg(listBelow(reader));
        outcome.lines = result.problems;
        outcome.unfinished = true;
    } else if (!result.journalRemovalUnflushed.isEmpty()) {
        // The files are all back, so nothing is left unfinished and no remedy is added; only the
        // flushing of the journal's removal is reported.
        outcome.severity = Outcome::PartlyDone;
        outcome.text = QStringLiteral("Переименование отменено (файлов: %1), но удаление его журнала не сброшено на "
                                      "диск: почему — %2.\nЕсли после сбоя питания журнал вернётся, отмените ещё раз.")
                           .arg(result.undone)
                           .arg(listBelow(reader));
        outcome.lines = QStringList{result.journalRemovalUnflushed};
    } else {
        outcome.severity = Outcome::Done;
        outcome.text = QStringLiteral("Переименование отменено (файлов: %1).").arg(result.undone);
    }
    if (outcome.unfinished)
        outcome.text += remedy(reader, true);
    return outcome;
}
