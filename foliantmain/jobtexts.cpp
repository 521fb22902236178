/*
 * Builds the operator's texts around a file job from a RenameWhat or a Journal. Each text picks
 * its moved or copied wording from the copy flag or RunCopies, names the sheets the run writes
 * through SheetsWritten, and shows folders with native separators. The output folder is derived
 * from the journal's stem and made absolute against the current working directory. The command
 * names UndoRenameCommand and ContinueUndoCommand are reused inside the questions, so a button and
 * the text that explains it keep the same words.
 */
#include "foliantmain/jobtexts.h"

#include "apply/journal.h"
#include "apply/outcome.h"
#include "apply/renameplan.h"

#include <QDir>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The result depends on the working directory at the time of the call, because OutputFolder(stem)
// is resolved against QDir::current().
QString absoluteFolder(const QString& stem)
{
    return native(QDir::current().absoluteFilePath(OutputFolder(stem)));
}

// The files a run writes beside the scans, as the operator calls them.
QStringList SheetsWritten(bool certificate, bool manifest)
{
    // The certificate always comes before the manifest; both give "лист-заверитель и манифест
    // SHA-256" once joined by the callers, and neither gives an empty list, so the callers leave
    // out their sheets sentence.
    QStringList sheets;
    if (certificate)
        sheets << QStringLiteral("лист-заверитель");
    if (manifest)
        sheets << QStringLiteral("манифест SHA-256");
    return sheets;
}

} // namespace

QString RenameQuestionText(const RenameWhat& what)
{
    QString text = QStringLiteral("Вы хорошо подумали?\n\n");
    // The paragraph about re-planning appears only when the plan was just rebuilt from changed
    // fields.
    if (what.replanned)
        text += QStringLiteral("Поля изменены после «Подготовить»: план составлен заново по новым полям, он "
                               "показан в окне.\n\n");
    // Copy and move differ both in the verb and in the note that the scans stay where they are.
    if (what.copy)
        text += QStringLiteral("Будет скопировано: %1 из «%2» в папку «%3»; сами сканы останутся на месте.")
                    .arg(ScansText(what.scans), native(what.source), native(what.folder));
    else
        text += QStringLiteral("Будет перенесено: %1 из «%2» в папку «%3».")
                    .arg(ScansText(what.scans), native(what.source), native(what.folder));
    const QStringList sheets = SheetsWritten(what.certificate, what.withSha);
    if (!sheets.isEmpty())
        text += QStringLiteral(" Рядом с ними будет записан %1.").arg(sheets.join(QStringLiteral(" и ")));
    // With warnings the text ends on a question, and the warnings text goes in exactly as given;
    // with none it ends on a plain statement.
    if (what.warningCount > 0)
        text += QStringLiteral("\n\nПроверка нашла предупреждения (%1):\n%2\n\nПереименовать всё равно?")
                    .arg(what.warningCount)
                    .arg(what.warnings);
    else
        text += QStringLiteral("\n\nПроверка предупреждений не нашла.");
    return text;
}

QString UnfinishedRunQuestion(const Journal& journal, int doneLines)
{
    // The remainder is the journal's line count minus doneLines: 120 lines with 45 done shows 45
    // of 120 and 75 left.
    const int total = int(journal.lines.size());
    const bool copy = RunCopies(journal);
    QString text = QStringLiteral("Прошлое переименование дела «%1» не закончено: %2 %3 из %4, осталось %5.")
                       .arg(journal.stem, copy ? QStringLiteral("скопировано") : QStringLiteral("перенесено"))
                       .arg(doneLines)
                       .arg(OfScansText(total))
                       .arg(total - doneLines);
    // Only a run whose journal ended as Failed gets the extra sentence.
    if (journal.end == Journal::End::Failed)
        text += QStringLiteral(" В прошлый раз не всё удалось.");
    text += QStringLiteral("\n\n«Завершить переименование» — ");
    text += copy ? QStringLiteral("докопировать остальные сканы") : QStringLiteral("перенести остальные сканы");
    // The sheets come from the journal's own flags, not from the current fields, so the text
    // matches the run that was started.
    const QStringList sheets = SheetsWritten(journal.lzok, journal.withSha);
    if (!sheets.isEmpty())
        text += QStringLiteral(" и записать %1").arg(sheets.join(QStringLiteral(" и ")));
    text += QStringLiteral(" в папку «%1».").arg(absoluteFolder(journal.stem));
    // The same command name as the undo action, so the text and the button agree.
    text += QStringLiteral("\n«%1» — ").arg(UndoRenameCommand());
    text += copy ? QStringLiteral("удалить сделанные копии (сканы и так на месте).")
                 : QStringLiteral("вернуть перенесённые сканы на прежние места.");
    text += QStringLiteral("\n«Позже» — ничего не делать сейчас; пока переименование не закончено, новое не начнётся.");
    return text;
}

QString UndoRunQuestion(const Journal& journal)
{
    const bool copy = RunCopies(journal);
    QString text = QStringLiteral("Отменить последнее переименование дела «%1»?\n").arg(journal.stem);
    // The count is the journal's whole line count, not the lines done, because the undo covers the
    // entire last run.
    if (copy)
        text += QStringLiteral("Копии сканов (%1) будут удалены из папки «%2»; сами сканы и так на месте.")
                    .arg(journal.lines.size())
                    .arg(absoluteFolder(journal.stem));
    else
        text += QStringLiteral("Сканы (%1) вернутся из папки «%2» на прежние места.")
                    .arg(journal.lines.size())
                    .arg(absoluteFolder(journal.stem));
    const QStringList sheets = SheetsWritten(journal.lzok, journal.withSha);
    if (!sheets.isEmpty())
        text += QStringLiteral(" Будут удалены также %1 этого переименования.").arg(sheets.join(QStringLiteral(" и ")));
    return text;
}

QString ScansChangedText(const QString& source)
{
    // The source is shown with native separators, as native() does elsewhere.
    return QStringLiteral("Сканы в папке «%1» изменились после «Подготовить»: файлы добавлены, удалены или "
                          "изменены.\n\nНичего не переименовано. План будет составлен заново: проверьте его и нажмите "
                          "«Переименовать» ещё раз.")
        .arg(QDir::toNativeSeparators(source));
}

QString StalePlanText()
{
    return QStringLiteral("План устарел");
}

QString UndoRenameCommand()
{
    return QStringLiteral("Отменить переименование");
}

QKeySequence UndoRenameKey()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z);
}

QString UnfinishedUndoQuestion(const Journal& journal, int doneLines)
{
    const bool copy = RunCopies(journal);
    // doneLines is set against the journal's full line count: 30 left of 120 reads "30 из 120".
    QString text = QStringLiteral("Отмена переименования дела «%1» не закончена: в папке «%2» %3: %4 из %5.")
                       .arg(journal.stem, absoluteFolder(journal.stem),
                            copy ? QStringLiteral("остались копии") : QStringLiteral("остались сканы"))
                       .arg(doneLines)
                       .arg(journal.lines.size());
    text += QStringLiteral("\n\n«%1» — ").arg(ContinueUndoCommand());
    text += copy ? QStringLiteral("удалить остальные копии (сканы и так на месте).")
                 : QStringLiteral("вернуть остальные сканы на прежние места.");
    text += QStringLiteral("\n«Позже» — ничего не делать сейчас; пока отмена не закончена, новое переименование не начнётся.");
    return text;
}

QString ContinueUndoCommand()
{
    return QStringLiteral("Продолжить отмену");
}

QString UnfinishedRunNote(const Journal& journal, int doneLines)
{
    // The chosen phrase gets the stem first; then that finished phrase fills the outer text's
    // first placeholder.
    const QString what = journal.undoing ? QStringLiteral("отмена переименования дела «%1»")
                                         : QStringLiteral("переименование дела «%1»");
    return QStringLiteral("Не закончено: %1 (%2 из %3 на новых местах)")
        .arg(what.arg(journal.stem))
        .arg(doneLines)
        .arg(OfScansText(int(journal.lines.size())));
}
