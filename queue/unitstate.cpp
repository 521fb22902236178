/*
 * Works out the state of each queue unit from what is on the disk, and turns a list of states into
 * the day's CSV report. LookAtUnit tries its sources in a fixed order and returns at the first
 * that decides: the row's own kind, the name stem, a journaled run, a certifying sheet, and then a
 * fresh Prepare and CheckPlan of the scans. journaledRun fills the state in place, so LookAtUnit
 * sets the stem before calling it. DayReportCsv uses UnitStateText for the state column and passes
 * every cell through csvCell.
 */
#include "queue/unitstate.h"

#include "apply/journal.h"
#include "apply/journalarchive.h"
#include "files/unitpaths.h"
#include "files/wholefile.h"
#include "plan/findings.h"
#include "plan/prepare.h"
#include "sheets/jobfields.h"
#include "sheets/sheetnames.h"

#include <QDir>
#include <QFileInfo>

QString UnitStateText(const UnitState& state)
{
    switch (state.kind) {
    case UnitState::Heading:
        return QString();
    case UnitState::NoScans:
        return QStringLiteral("нет сканов");
    case UnitState::Ready:
        return QStringLiteral("готово");
    case UnitState::Warnings:
        return QStringLiteral("предупреждения: %1").arg(state.warnings);
    case UnitState::Renamed:
        return QStringLiteral("переименовано");
    case UnitState::Unfinished:
        return QStringLiteral("не закончено");
    case UnitState::Faulty:
    // Faulty and Failed break out of the switch to the shared «ошибка: …» text, which is built
    // from state.problem.
    case UnitState::Failed:
        break;
    }
    return QStringLiteral("ошибка: %1").arg(state.problem);
}

namespace {

// The run of a unit recorded on the disk: its journal and whether it is finished.
bool journaledRun(const QString& stem, UnitState& state)
{
    // An empty path is taken to mean there is no journal, and the unit falls through to the later
    // checks.
    const QString path = JournalOfUnit(stem);
    if (path.isEmpty())
        return false;
    Journal journal;
    // A journal that cannot be read, or that records a different stem, counts as no journal rather
    // than as an error.
    if (!ReadJournal(path, &journal) || !SamePathText(journal.stem, stem))
        return false;
    state.kind = journal.unfinished() ? UnitState::Unfinished : UnitState::Renamed;
    // The journal file's own modification time stands for the moment the run ended.
    state.renamedAt = QFileInfo(path).lastModified();
    state.scans = int(journal.lines.size());
    qint64 bytes = 0;
    for (const JournalLine& line : journal.lines)
        bytes += qMax<qint64>(0, line.size);
    state.bytes = bytes;
    return true;
}

} // namespace

UnitState LookAtUnit(const UnitRow& row, const JobFields& fields)
{
    UnitState state;
    state.row = row.row;
    state.title = row.value(UnitColumn::Title);
    if (row.kind == UnitRow::Heading) {
        state.kind = UnitState::Heading;
        state.problem = row.heading;
        return state;
    }
    // The fields the unit is renamed with: the table's cells over foliant.ini and the command line.
    state.fond = fields.fond;
    state.opic = fields.Opic;
    state.delo = fields.delo;
    if (row.kind == UnitRow::Faulty) {
        state.kind = UnitState::Faulty;
        state.problem = row.problem;
        return state;
    }
    state.stem = BuildNameStem(fields);
    state.scansFolder = fields.front;
    const QString stemProblem = NameStemProblem(state.stem);
    if (!stemProblem.isEmpty()) {
        state.kind = UnitState::Failed;
        state.problem = stemProblem;
        return state;
    }
    // A journaled run, finished or not, is what the unit is; Prepare would only see what is left.
    if (journaledRun(state.stem, state))
        return state;
    // A certifying sheet with no journal still marks the unit as renamed, and the sheet's file
    // time gives renamedAt.
    if (QFileInfo(CertificatePath(state.stem)).isFile()) {
        state.kind = UnitState::Renamed;
        state.renamedAt = QFileInfo(CertificatePath(state.stem)).lastModified();
        return state;
    }
    if (!QFileInfo(fields.front).isDir()) {
        state.kind = UnitState::NoScans;
        return state;
    }
    // Prepare runs only when the scans folder exists. A Notice from it means there is nothing to
    // plan and is shown as «нет сканов».
    const PrepareResult prepared = Prepare(fields);
    if (prepared.kind == PrepareResult::Notice) {
        state.kind = UnitState::NoScans;
        return state;
    }
    if (prepared.kind == PrepareResult::Error) {
        state.kind = UnitState::Failed;
        state.problem = prepared.message;
        return state;
    }
    const Plan& plan = prepared.plan;
    const PlanSheets sheets = SheetsOfPlan(plan);
    state.scans = int(plan.entries.size());
    state.bytes = sheets.bytes;
    state.firstSheet = sheets.first;
    state.lastSheet = sheets.last;
    // Scans, bytes and sheets are filled in before this check, so the report shows them even when
    // the output folder already holds files of this stem and the unit fails.
    const int taken = FilesOfStemInOutputFolder(state.stem);
    if (taken > 0) {
        state.kind = UnitState::Failed;
        state.problem = OutputFolderTakenMessage(state.stem, taken);
        return state;
    }
    const Findings findings = CheckPlan(plan, fields);
    state.warnings = int(findings.size());
    // Only the first line of the first finding is kept for display; the full count goes into
    // warnings.
    if (!findings.isEmpty())
        state.firstWarning = FindingLines(findings).constFirst();
    state.kind = findings.isEmpty() ? UnitState::Ready : UnitState::Warnings;
    return state;
}

namespace {

QString csvCell(const QString& text)
{
    // A cell is quoted only when it holds the delimiter, a quote or a line break. Inside the
    // quotes each quote is doubled, so a;"b" becomes "a;""b""".
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray DayReportCsv(const QVector<UnitState>& states)
{
    QStringList lines;
    lines.append(QStringLiteral("Строка;Фонд;Опись;Дело;Заголовок;Сканов;Объём, байт;Первый лист;Последний лист;"
                                "Предупреждений;Состояние;Папка дела;Переименовано"));
    for (const UnitState& s : states) {
        // Headings and totals are not units and get no report line.
        if (s.kind == UnitState::Heading)
            continue;
        // Faulty and NoScans rows leave the scans and bytes cells empty instead of showing 0.
        const bool counted = s.kind != UnitState::Faulty && s.kind != UnitState::NoScans;
        const QStringList cells{
            QString::number(s.row), s.fond, s.opic, s.delo, s.title,
            counted ? QString::number(s.scans) : QString(), counted ? QString::number(s.bytes) : QString(),
            s.firstSheet, s.lastSheet, QString::number(s.warnings), UnitStateText(s),
            s.stem.isEmpty() ? QString() : QDir::toNativeSeparators(QDir(OutputFolder(s.stem)).absolutePath()),
            s.renamedAt.isValid() ? s.renamedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString()};
        QStringList escaped;
        for (const QString& cell : cells)
            escaped.append(csvCell(cell));
        lines.append(escaped.join(QLatin1Char(';')));
    }
    // The UTF-8 byte-order mark comes first, and every line ends in CRLF, the last one included.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

bool WriteDayReport(const QString& path, const QVector<UnitState>& states, QString* error)
{
    return WriteWholeFile(path, DayReportCsv(states), error);
}
