// foliant-cli: the headless front end over the same engine as the window.
//
//   foliant-cli prepare [NAME=VALUE ...]          prints the plan view's lines
//   foliant-cli rename [--yes] [--force] [NAME=VALUE ...]   prepares, then carries the plan out
//   foliant-cli queue TABLE [--rename] [--yes] [--force] [--report FILE] [NAME=VALUE ...]
//                                                  the units of a table: listed, or each renamed
//   foliant-cli resume [--yes] | undo [--yes] [STEM]   finishes or undoes the journaled Rename
//   foliant-cli verify FOLDER                      checks a unit folder against its manifest
//
// prepare and rename print the warnings of the checks before Rename to standard error; rename
// refuses to go on with warnings unless --force is given.

#include "apply/filenames.h"
#include "apply/journalarchive.h"
#include "files/unitpaths.h"
#include "files/utf8.h"
#include "apply/journal.h"
#include "apply/manifest.h"
#include "apply/outcome.h"
#include "apply/renameplan.h"
#include "apply/resume.h"
#include "apply/undo.h"
#include "apply/worklock.h"
#include "cli/terminal.h"
#include "queue/unitstate.h"
#include "queue/unittable.h"
#include "settings/jobfieldshost.h"
#include "settings/settingsstore.h"
#include "plan/findings.h"
#include "plan/naturalorder.h"
#include "plan/planorder.h"
#include "plan/prepare.h"
#include "plan/sourcefiles.h"
#include "sheets/jobfields.h"
#include "sheets/sheetnames.h"

#include <QStringBuilder>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

enum ExitCode { ExitOk = 0, ExitNotice = 1, ExitUsage = 2 };

// The first write to standard output that failed (a full disk behind a redirect, say): the
// command's result did not reach its reader, so the command does not end as a success.
int outputError = 0;

void put(FILE* stream, const char* data, size_t size)
{
    errno = 0;
    if (std::fwrite(data, 1, size, stream) != size && stream == stdout && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
}

void flushOut(FILE* stream)
{
    errno = 0;
    if (std::fflush(stream) != 0 && stream == stdout && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
}

void writeOut(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    put(stream, bytes.constData(), size_t(bytes.size()));
    flushOut(stream);
}

// Appends `text` in UTF-8, byte for byte as QString::toUtf8() writes it, without a buffer per line.
void appendUtf8(std::string& out, QStringView text)
{
    const size_t start = out.size();
    out.resize(start + size_t(text.size()) * Utf8BytesPerUnit);
    if (char* const end = WriteUtf8(&out[start], text)) {
        out.resize(size_t(end - out.data()));
        return;
    }
    out.resize(start); // half of a surrogate pair: Qt's own rule for it
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), size_t(bytes.size()));
}

// In pieces of about 64 KB: a write per piece, never a copy of thousands of lines at once. Each
// line after `lead`.
void writeLines(FILE* stream, const QStringList& lines, QStringView lead = {})
{
    constexpr size_t piece = 64 * 1024;
    std::string text;
    text.reserve(piece + 1024);
    for (const QString& line : lines) {
        appendUtf8(text, lead);
        appendUtf8(text, line);
        text += '\n';
        if (text.size() >= piece) {
            put(stream, text.data(), text.size());
            text.clear();
        }
    }
    put(stream, text.data(), text.size());
    flushOut(stream);
}

QString helpText()
{
    return QStringLiteral(
        "foliant-cli — ФОЛИАНТ без окна: план переименования сканов и его выполнение.\n"
        "\n"
        "Использование:\n"
        "  foliant-cli prepare [ИМЯ=ЗНАЧЕНИЕ ...]\n"
        "      Составляет план, как кнопка «Подготовить», и печатает строки окна плана:\n"
        "      «старый путь <=> новое имя», затем электронный лист-заверитель.\n"
        "      Предупреждения проверки (пропущенные или лишние сканы, двойные сканы, повёрнутые\n"
        "      страницы, другое разрешение, пустые и негодные файлы, пустые поля) печатаются\n"
        "      в стандартный поток ошибок; код завершения от них не меняется.\n"
        "  foliant-cli rename [--yes] [--force] [ИМЯ=ЗНАЧЕНИЕ ...]\n"
        "      Составляет план и выполняет его, как кнопка «Переименовать». В терминале\n"
        "      спрашивает «Вы хорошо подумали?»; без терминала нужен ключ --yes.\n"
        "      При предупреждениях проверки ничего не делает (код 1), если не задан ключ --force.\n"
        "      Перед первым файлом весь план записывается в журнал foliant-journal.txt\n"
        "      рабочей папки. С withsha=1 рядом с листом-заверителем пишется манифест\n"
        "      <дело>_sha256.txt (проверяется командой sha256sum -c из папки дела).\n"
        "  foliant-cli resume [--yes]\n"
        "      Завершает прерванное или неудачное переименование в точности по журналу:\n"
        "      оставшиеся строки, затем лист-заверитель и манифест.\n"
        "  foliant-cli undo [--yes] [ДЕЛО]\n"
        "      Отменяет последнее переименование рабочей папки (завершённое или нет):\n"
        "      сканы возвращаются на прежние места, копии удаляются, если совпадают\n"
        "      с исходными файлами, лист-заверитель и манифест удаляются.\n"
        "      С именем дела (например, АРХ_Д_12_3_45) — последнее переименование этого дела:\n"
        "      его журнал хранится в рабочей папке как foliant-journal-ДЕЛО.txt.\n"
        "  foliant-cli queue ТАБЛИЦА [--rename] [--yes] [--force] [--report ФАЙЛ] [ИМЯ=ЗНАЧЕНИЕ ...]\n"
        "      Дела описи из таблицы (CSV, .xlsx, .ods; одна строка — одно дело). Без --rename\n"
        "      печатает по строке на дело: строку таблицы, дело, сканы, листы, предупреждения\n"
        "      или почему его нельзя переименовать; ничего не меняет. С --rename переименовывает\n"
        "      дела по порядку таблицы, каждое в точности как rename; дело, которое нельзя\n"
        "      переименовать, пропускается с номером строки и причиной (код 1).\n"
        "      --report ФАЙЛ — отчёт за день в CSV (UTF-8, «;»).\n"
        "  foliant-cli verify ПАПКА\n"
        "      Проверяет папку дела по её манифесту SHA-256 и называет каждый\n"
        "      недостающий, изменённый и лишний файл.\n"
        "  foliant-cli --help\n"
        "      Эта справка.\n"
        "\n"
        "ИМЯ — имя поля главного окна (регистр букв не важен):\n"
        "  поля:       prefix viddoc fond Opic delo list ext front\n"
        "              lastlist — последний лист дела («по»): с ним проверяется полнота сканов\n"
        "  списки:     vidnum (Развороты, Лицевые _1, Оборотные _2), razvorot (8~9_3, 8_2_9_1, 8об-9),\n"
        "              rezhim (цв, с, чб) — номер пункта с 0 или его текст\n"
        "  флажки:     isPrefix isViddoc isFond isOpic isDelo isRezhim lzok addzero withcopy withsha\n"
        "              — 0 или 1\n"
        "  номера листов: passlist (пропущенные), literalist (литерные), oborotlist (оборотные) — строка\n"
        "Значение берётся в точности как задано, с пробелами.\n"
        "\n"
        "order=ФАЙЛ — порядок сканов: текстовый файл UTF-8, по одному имени файла из папки\n"
        "исходных файлов в строке (без папки), в порядке нумерации; пустые строки не в счёт.\n"
        "Сканы, которых в нём нет, исключаются из плана и остаются в папке нетронутыми; prepare\n"
        "называет их в стандартном потоке ошибок. Имя, названное дважды или не названное среди\n"
        "сканов папки, — отказ (код 1). order= с пустым значением — естественный порядок.\n"
        "Без order= действует порядок, заданный в окне (раздел order_Lines файла foliant.ini).\n"
        "\n"
        "Значения по умолчанию — как в окне программы; если в текущей папке есть foliant.ini,\n"
        "берутся сохранённые в нём значения, а аргументы заменяют их.\n"
        "\n"
        "prepare и rename отказываются работать, пока в рабочей папке есть незавершённое\n"
        "переименование (завершите его: resume, или отмените: undo) и пока в папке дела уже\n"
        "лежат файлы этого дела; ключ --force снимает этот запрет.\n"
        "\n"
        "rename, resume и undo занимают рабочую папку (файл foliant.lock): пока идёт одна\n"
        "такая работа, другая в той же папке сразу получает отказ с указанием, кто её ведёт.\n"
        "\n"
        "Коды завершения: 0 — успешно; 1 — сообщение программы (в стандартный поток ошибок);\n"
        "2 — ошибка в командной строке.\n"
        "\n"
        "Пример:\n"
        "  foliant-cli prepare prefix=АРХ fond=12 Opic=3 delo=45 list=1 addzero=1 passlist=5\n");
}

int usage(const QString& problem)
{
    writeOut(stderr, QStringLiteral("foliant-cli: %1\nСправка: foliant-cli --help\n").arg(problem));
    return ExitUsage;
}

using Setter = std::function<bool(JobFields&, const QString&)>;

Setter checkBox(bool JobFields::*member)
{
    return [member](JobFields& f, const QString& v) {
        if (v != QLatin1String("0") && v != QLatin1String("1"))
            return false;
        f.*member = v == QLatin1String("1");
        return true;
    };
}

Setter dropDown(int JobFields::*member, const QStringList& items)
{
    return [member, items](JobFields& f, const QString& v) {
        const int byText = int(items.indexOf(v));
        if (byText >= 0) {
            f.*member = byText;
            return true;
        }
        bool ok = false;
        const int index = v.toInt(&ok);
        if (!ok || index < 0 || index >= items.size())
            return false;
        f.*member = index;
        return true;
    };
}

Setter edit(QString JobFields::*member)
{
    return [member](JobFields& f, const QString& v) {
        f.*member = v;
        return true;
    };
}

Setter listEditor(QStringList JobFields::*member)
{
    return [member](JobFields& f, const QString& v) {
        f.*member = QStringList{v};
        return true;
    };
}

const std::map<QString, Setter>& setters()
{
    static const std::map<QString, Setter> table = {
        {QStringLiteral("prefix"), edit(&JobFields::prefix)},
        {QStringLiteral("viddoc"), edit(&JobFields::viddoc)},
        {QStringLiteral("fond"), edit(&JobFields::fond)},
        {QStringLiteral("opic"), edit(&JobFields::Opic)},
        {QStringLiteral("delo"), edit(&JobFields::delo)},
        {QStringLiteral("list"), edit(&JobFields::list)},
        {QStringLiteral("ext"), edit(&JobFields::ext)},
        {QStringLiteral("front"), edit(&JobFields::front)},
        {QStringLiteral("lastlist"), edit(&JobFields::lastlist)},
        {QStringLiteral("vidnum"), dropDown(&JobFields::vidnum, VidnumItems())},
        {QStringLiteral("razvorot"), dropDown(&JobFields::razvorot, RazvorotItems())},
        {QStringLiteral("rezhim"), dropDown(&JobFields::rezhim, RezhimItems())},
        {QStringLiteral("isprefix"), checkBox(&JobFields::isPrefix)},
        {QStringLiteral("isviddoc"), checkBox(&JobFields::isViddoc)},
        {QStringLiteral("isfond"), checkBox(&JobFields::isFond)},
        {QStringLiteral("isopic"), checkBox(&JobFields::isOpic)},
        {QStringLiteral("isdelo"), checkBox(&JobFields::isDelo)},
        {QStringLiteral("isrezhim"), checkBox(&JobFields::isRezhim)},
        {QStringLiteral("lzok"), checkBox(&JobFields::lzok)},
        {QStringLiteral("addzero"), checkBox(&JobFields::addzero)},
        {QStringLiteral("withcopy"), checkBox(&JobFields::withcopy)},
        {QStringLiteral("withsha"), checkBox(&JobFields::withsha)},
        {QStringLiteral("passlist"), listEditor(&JobFields::passlist)},
        {QStringLiteral("literalist"), listEditor(&JobFields::literalist)},
        {QStringLiteral("oborotlist"), listEditor(&JobFields::oborotlist)},
    };
    return table;
}

// Design values, then foliant.ini of the working folder, then the NAME=VALUE arguments.
bool readAssignments(const QStringList& assignments, JobFields& fields, QString* problem)
{
    IniPropStorage store;
    if (QFileInfo::exists(store.fileName())) {
        JobFieldsPropertyHost host(fields);
        if (!store.restore(host, problem))
            return false;
    }
    for (const QString& assignment : assignments) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            *problem = QStringLiteral("ожидалось ИМЯ=ЗНАЧЕНИЕ, получено «%1»").arg(assignment);
            return false;
        }
        const QString name = assignment.left(equals);
        const QString value = assignment.mid(equals + 1);
        const auto it = setters().find(name.toLower());
        if (it == setters().end()) {
            *problem = QStringLiteral("неизвестное поле «%1»").arg(name);
            return false;
        }
        if (!it->second(fields, value)) {
            *problem = QStringLiteral("недопустимое значение «%1» для поля «%2»").arg(value, name);
            return false;
        }
    }
    return true;
}

// order=PATH: the order file against the source folder's scans (*problem names what is wrong);
// an empty PATH is the natural order. The listing it is read against is kept in *listing for
// Prepare.
bool readOrder(const QString& path, JobFields& fields, QString* problem, SourceListing* listing)
{
    fields.order.clear();
    fields.leftout.clear();
    if (path.isEmpty())
        return true;
    SourceListing listed = ListSources(fields.front, fields.ext);
    if (!listed.problem.isEmpty()) {
        *problem = listed.problem;
        return false;
    }
    PlanOrder order;
    if (!ReadOrderFile(path, listed.natural, &order, problem))
        return false;
    if (listing)
        *listing = std::move(listed);
    fields.order = order.numbered;
    fields.leftout = order.leftOut;
    return true;
}

// Design values, then foliant.ini of the working folder, then the arguments. An order file
// (order=PATH) is read last, against the source folder that the fields name; *orderProblem
// says why it is refused; the listing it was read against goes to *listing.
bool readFields(QStringList assignments, JobFields& fields, QString* problem, QString* orderProblem,
                SourceListing* listing)
{
    bool haveOrder = false;
    QString orderPath;
    for (int i = int(assignments.size()) - 1; i >= 0; --i) {
        if (assignments.at(i).section(QLatin1Char('='), 0, 0).compare(QLatin1String("order"), Qt::CaseInsensitive) == 0
            && assignments.at(i).contains(QLatin1Char('='))) {
            if (!haveOrder)
                orderPath = assignments.at(i).section(QLatin1Char('='), 1);
            haveOrder = true;
            assignments.removeAt(i);
        }
    }
    if (!readAssignments(assignments, fields, problem))
        return false;
    return !haveOrder || readOrder(orderPath, fields, orderProblem, listing);
}

// The warnings of the checks, one a line, to standard error.
void reportFindings(const Findings& findings)
{
    writeLines(stderr, FindingLines(findings), u"Предупреждение: ");
}

// The scans left out of the plan, one a line, to standard error.
void reportLeftOut(const Plan& plan)
{
    QStringList lines;
    for (const QString& path : plan.leftOut)
        lines.append(QStringLiteral("Исключён из плана, остаётся на месте: %1").arg(QDir::toNativeSeparators(path)));
    writeLines(stderr, lines);
}

// The fields, or the exit code of a command line or an order file that is refused. The source
// folder's listing, when an order file needed it, goes to *listing (when asked).
bool commandFields(const QStringList& args, JobFields& fields, int* exitCode, SourceListing* listing = nullptr)
{
    QString problem, orderProblem;
    if (readFields(args, fields, &problem, &orderProblem, listing))
        return true;
    if (orderProblem.isEmpty()) {
        *exitCode = usage(problem);
    } else {
        writeOut(stderr, orderProblem + QLatin1Char('\n'));
        *exitCode = ExitNotice;
    }
    return false;
}

// Runs Prepare (from `listing` when it holds the source folder's files); on a notice or an error
// prints it and gives the exit code.
bool prepare(const JobFields& fields, Plan& plan, int* exitCode, const SourceListing& listing = {})
{
    PrepareResult result = listing.natural.isEmpty() ? Prepare(fields) : PrepareFromListing(fields, listing);
    if (result.kind == PrepareResult::Done) {
        plan = result.plan;
        return true;
    }
    writeOut(stderr, result.message + QLatin1Char('\n'));
    *exitCode = ExitNotice;
    return false;
}

// One file job per working folder. Rename, finishing and undoing take the lock themselves; a
// command holds it from its first look at the folder or the journal, so that what it prepared or
// asked about is what is carried out, and a job of another process is refused before any question.
bool lockWorkingFolder(WorkLock& lock, int* exitCode)
{
    QString message;
    if (lock.acquire(&message))
        return true;
    writeOut(stderr, message + QLatin1Char('\n'));
    *exitCode = ExitNotice;
    return false;
}

// Before Prepare and Rename: an unfinished journal stops the command unless --force is given.
bool noUnfinishedJournal(bool force, int* exitCode)
{
    QString running;
    if (WorkLock::heldElsewhere(&running)) { // its journal is unfinished because it is still going
        writeOut(stderr, running + QLatin1Char('\n'));
        *exitCode = ExitNotice;
        return false;
    }
    if (force)
        return true;
    Journal journal;
    int done = 0;
    if (FindUnfinishedJournal(&journal, &done)) {
        writeOut(stderr, UnfinishedJournalMessage(journal, done)
                             + QStringLiteral("\nЗавершите его: foliant-cli resume, или отмените: foliant-cli undo"
                                              " (продолжить без этого — ключ --force).\n"));
        *exitCode = ExitNotice;
        return false;
    }
    return true;
}

// After Prepare made a plan: files of this unit already in its output folder stop the command
// unless --force is given (the plan would number into them).
bool outputFolderFree(const JobFields& fields, bool force, int* exitCode)
{
    if (force)
        return true;
    const QString stem = BuildNameStem(fields);
    QString problem;
    const int taken = FilesOfStemInOutputFolder(stem, &problem);
    if (taken < 0) {
        writeOut(stderr, problem + QLatin1Char('\n'));
        *exitCode = ExitNotice;
        return false;
    }
    if (taken > 0) {
        writeOut(stderr, OutputFolderTakenMessage(stem, taken)
                             + QStringLiteral("\nЕсли переименование было прервано, завершите или отмените его"
                                              " (foliant-cli resume, foliant-cli undo); продолжить всё равно —"
                                              " ключ --force.\n"));
        *exitCode = ExitNotice;
        return false;
    }
    return true;
}

// The plan of a command that makes one: kept until the process ends, which frees all its memory
// at once, so that its thousands of strings are not freed one by one just before.
Plan& planOfProcess()
{
    static Plan* const plan = new Plan;
    return *plan;
}

int runPrepare(QStringList args)
{
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    JobFields fields;
    int code = ExitOk;
    SourceListing listing;
    if (!commandFields(args, fields, &code, &listing))
        return code;
    if (!noUnfinishedJournal(force, &code))
        return code;
    Plan& plan = planOfProcess();
    if (!prepare(fields, plan, &code, listing) || !outputFolderFree(fields, force, &code))
        return code;
    writeLines(stdout, plan.viewLines());
    reportLeftOut(plan);
    reportFindings(CheckPlan(plan, fields));
    return ExitOk;
}

bool confirmed(const QString& question = QStringLiteral("Вы хорошо подумали?"))
{
    writeOut(stderr, question + QStringLiteral(" [да/нет] "));
    QString answer;
    if (!ReadStdinLine(&answer))
        return false;
    answer = answer.toLower();
    return answer == QStringLiteral("да") || answer == QStringLiteral("д") || answer == QLatin1String("y")
        || answer == QLatin1String("yes");
}

// The outcome of a file job: on standard output when everything was done, else on standard error
// with the lines that failed; the certifying sheet's text that is not in its file goes to standard
// output, so that it is not lost. The exit code.
int reportOutcome(const Outcome& outcome, const QStringList& certificate = {})
{
    const bool done = outcome.severity == Outcome::Done;
    FILE* stream = done ? stdout : stderr;
    writeOut(stream, outcome.text + QLatin1Char('\n'));
    writeLines(stream, outcome.lines);
    if (outcome.keepCertificate)
        writeLines(stdout, certificate.mid(1));
    return done ? ExitOk : ExitNotice;
}

QString noTerminal()
{
    return QStringLiteral("нет терминала, чтобы спросить подтверждение: добавьте ключ --yes");
}

// One unit exactly as `rename` does it, the working folder already locked: the checks, the
// question unless `yes`, the run. *plan is the plan that was carried out (or refused). `listing`:
// the source folder's, when the order file was read against it.
int renameFields(const JobFields& fields, bool yes, bool force, Plan& plan, const SourceListing& listing = {})
{
    int code = ExitOk;
    if (!noUnfinishedJournal(force, &code))
        return code;
    if (!prepare(fields, plan, &code, listing) || !outputFolderFree(fields, force, &code))
        return code;
    reportLeftOut(plan);
    const Findings findings = CheckPlan(plan, fields);
    reportFindings(findings);
    if (!findings.isEmpty() && !force) {
        writeOut(stderr, QStringLiteral("Переименование не выполнено: есть предупреждения (%1). Проверьте сканы и "
                                        "поля; чтобы переименовать всё равно, добавьте ключ --force.\n")
                             .arg(findings.size()));
        return ExitNotice;
    }
    if (!yes && !confirmed()) {
        // Any answer but "да" ends Rename with nothing done.
        writeOut(stderr, QStringLiteral("Переименование отменено: ничего не изменено.\n"));
        return ExitNotice;
    }
    if (plan.isEmpty()) {
        writeOut(stderr, NotPreparedMessage() + QLatin1Char('\n'));
        return ExitNotice;
    }

    RenameOptions options;
    options.withSha = fields.withsha;
    const RenameResult result = RenamePlan(plan, [&fields] { return fields.withcopy; }, {}, options);
    const RenameRun run{plan.stem, int(plan.entries.size()), fields.withcopy, false};
    return reportOutcome(RenameOutcome(result, run, OutcomeReader::CommandLine), plan.certificate);
}

int runRename(QStringList args)
{
    const bool yes = args.removeAll(QStringLiteral("--yes")) > 0;
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    JobFields fields;
    int code = ExitOk;
    SourceListing listing;
    if (!commandFields(args, fields, &code, &listing))
        return code;
    if (!yes && !StdinIsTerminal())
        return usage(noTerminal());
    WorkLock lock;
    if (!lockWorkingFolder(lock, &code))
        return code;
    return renameFields(fields, yes, force, planOfProcess(), listing);
}

// One line of the queue's listing: the row, the unit, its scans, sheets and warnings, or why it
// cannot be renamed.
QString queueLine(const UnitState& state)
{
    QStringList parts{QStringLiteral("Строка %1").arg(state.row)};
    if (state.kind == UnitState::Heading)
        return parts.first() + QStringLiteral(": ") + state.problem;
    if (state.kind == UnitState::Faulty)
        return state.problem;
    parts.append(state.stem);
    if (state.kind == UnitState::Failed || state.kind == UnitState::NoScans || state.kind == UnitState::Unfinished
        || state.kind == UnitState::Renamed) {
        parts.append(UnitStateText(state));
        return parts.join(QStringLiteral(" · "));
    }
    parts.append(QStringLiteral("сканов: %1").arg(state.scans));
    if (!state.firstSheet.isEmpty())
        parts.append(QStringLiteral("листы %1–%2").arg(state.firstSheet, state.lastSheet));
    parts.append(state.warnings ? QStringLiteral("предупреждений: %1 (%2)").arg(state.warnings).arg(state.firstWarning)
                                : QStringLiteral("готово"));
    return parts.join(QStringLiteral(" · "));
}

int writeReport(const QString& path, const QVector<UnitState>& states)
{
    QString error;
    if (WriteDayReport(path, states, &error))
        return ExitOk;
    writeOut(stderr, QStringLiteral("Отчёт «%1» не записан: %2\n").arg(QDir::toNativeSeparators(path), error));
    return ExitNotice;
}

int runQueue(QStringList args)
{
    const bool rename = args.removeAll(QStringLiteral("--rename")) > 0;
    const bool yes = args.removeAll(QStringLiteral("--yes")) > 0;
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    QString reportPath;
    const int reportAt = int(args.indexOf(QStringLiteral("--report")));
    if (reportAt >= 0) {
        if (reportAt + 1 >= args.size())
            return usage(QStringLiteral("--report ждёт имя файла отчёта"));
        reportPath = args.at(reportAt + 1);
        args.removeAt(reportAt + 1);
        args.removeAt(reportAt);
    }
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return usage(QStringLiteral("queue ждёт таблицу дел: foliant-cli queue ТАБЛИЦА [ИМЯ=ЗНАЧЕНИЕ ...]"));
    const QString tablePath = args.takeFirst();
    JobFields base;
    int code = ExitOk;
    if (!commandFields(args, base, &code))
        return code;
    if (rename && !yes && !StdinIsTerminal())
        return usage(noTerminal());
    UnitTable table;
    QString error;
    if (!ReadUnitTable(tablePath, &table, &error)) {
        writeOut(stderr, error + QLatin1Char('\n'));
        return ExitNotice;
    }
    CheckUnitFolders(table, table.rows, base);
    const auto look = [&table, &base](const UnitRow& row) { return LookAtUnit(row, UnitFields(table, row, base)); };

    QVector<UnitState> states;
    if (!rename) {
        // The units are looked at in parallel, their lines written in the table's order as they come.
        QFuture<UnitState> future = QtConcurrent::mapped(table.rows, std::function<UnitState(const UnitRow&)>(look));
        for (int i = 0; i < table.rows.size(); ++i) {
            const UnitState state = future.resultAt(i);
            writeOut(stdout, queueLine(state) + QLatin1Char('\n'));
            if (!reportPath.isEmpty())
                states.append(state);
        }
        return reportPath.isEmpty() ? ExitOk : writeReport(reportPath, states);
    }

    WorkLock lock;
    if (!lockWorkingFolder(lock, &code))
        return code;
    bool anyFailed = false;
    for (const UnitRow& row : table.rows) {
        if (row.kind == UnitRow::Heading)
            continue;
        if (row.kind == UnitRow::Faulty) {
            writeOut(stderr, row.problem + QLatin1Char('\n'));
            anyFailed = true;
            if (!reportPath.isEmpty())
                states.append(LookAtUnit(row, UnitFields(table, row, base)));
            continue;
        }
        const JobFields fields = UnitFields(table, row, base);
        writeOut(stdout, QStringLiteral("Строка %1: дело %2\n").arg(row.row).arg(BuildNameStem(fields)));
        Plan plan;
        const int unitCode = renameFields(fields, yes, force, plan);
        if (unitCode != ExitOk) {
            writeOut(stderr, QStringLiteral("Строка %1: дело %2 не переименовано.\n").arg(row.row).arg(BuildNameStem(fields)));
            anyFailed = true;
        }
        if (!reportPath.isEmpty()) {
            UnitState state = LookAtUnit(row, fields);
            const PlanSheets sheets = SheetsOfPlan(plan);
            state.firstSheet = sheets.first;
            state.lastSheet = sheets.last;
            if (unitCode == ExitOk)
                state.warnings = int(CheckPlan(plan, fields).size());
            states.append(state);
        }
    }
    const int reportCode = reportPath.isEmpty() ? ExitOk : writeReport(reportPath, states);
    return anyFailed ? ExitNotice : reportCode;
}

// Takes --yes; anything else is a usage error. Asks on a terminal.
bool confirmJournalCommand(QStringList args, const QString& question, int* exitCode)
{
    const bool yes = args.removeAll(QStringLiteral("--yes")) > 0;
    if (!args.isEmpty()) {
        *exitCode = usage(QStringLiteral("лишний аргумент «%1»").arg(args.first()));
        return false;
    }
    if (!yes && !StdinIsTerminal()) {
        *exitCode = usage(noTerminal());
        return false;
    }
    if (!yes && !confirmed(question)) {
        writeOut(stderr, QStringLiteral("Отменено: ничего не изменено.\n"));
        *exitCode = ExitNotice;
        return false;
    }
    return true;
}

int runResume(const QStringList& args)
{
    int code = ExitOk;
    WorkLock lock;
    if (!lockWorkingFolder(lock, &code))
        return code;
    Journal journal;
    int done = 0;
    if (!FindUnfinishedJournal(&journal, &done)) {
        QString error;
        if (QFileInfo::exists(JournalFileName()) && !ReadJournal(JournalFileName(), &journal, &error))
            writeOut(stderr, JournalNotReadMessage(JournalFileName(), error) + QLatin1Char('\n'));
        else
            writeOut(stderr, QStringLiteral("Незавершённого переименования в рабочей папке нет.\n"));
        return ExitNotice;
    }
    writeOut(stderr, UnfinishedJournalMessage(journal, done) + QLatin1Char('\n'));
    if (!confirmJournalCommand(args, QStringLiteral("Завершить его в точности по журналу?"), &code))
        return code;
    return reportOutcome(RenameOutcome(FinishRename(JournalFileName()), RunOfJournal(journal), OutcomeReader::CommandLine),
                         journal.certificate);
}

// undo: the last run of the working folder; undo STEM: the last run of that unit, from the
// current journal or the one kept under the unit's name.
int runUndo(QStringList args)
{
    int code = ExitOk;
    QString stem;
    for (int i = 0; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1String("--"))) {
            stem = args.takeAt(i);
            break;
        }
    }
    WorkLock lock;
    if (!lockWorkingFolder(lock, &code))
        return code;
    QString path = JournalFileName();
    if (!stem.isNull()) {
        QString problem;
        path = JournalOfUnit(stem, &problem);
        if (!problem.isEmpty())
            return usage(problem);
        if (path.isEmpty()) {
            writeOut(stderr, QStringLiteral("Отменять нечего: в рабочей папке нет журнала переименования дела «%1»"
                                            " (%2 или %3).\n")
                                 .arg(stem, JournalFileName(), KeptJournalPath(stem)));
            return ExitNotice;
        }
    }
    if (!QFileInfo::exists(path)) {
        writeOut(stderr, NothingToUndoMessage() + QLatin1Char('\n'));
        return ExitNotice;
    }
    Journal journal;
    QString error;
    if (!ReadJournal(path, &journal, &error)) {
        writeOut(stderr, JournalNotReadMessage(path, error) + QLatin1Char('\n'));
        return ExitNotice;
    }
    if (!stem.isNull() && !SamePathText(journal.stem, stem)) {
        // A kept journal renamed by hand: it is not that unit's.
        writeOut(stderr, JournalNotReadMessage(path, QStringLiteral("журнал дела «%1», а не «%2»").arg(journal.stem, stem))
                             + QLatin1Char('\n'));
        return ExitNotice;
    }
    if (!confirmJournalCommand(args, UndoQuestion(journal), &code))
        return code;
    return reportOutcome(UndoOutcome(UndoRename(path), OutcomeReader::CommandLine));
}

int runVerify(const QStringList& args)
{
    if (args.size() != 1)
        return usage(QStringLiteral("verify ждёт одну папку: foliant-cli verify ПАПКА"));
    const VerifyResult result = VerifyFolder(args.first());
    writeLines(result.ok() ? stdout : stderr, VerifyReport(result));
    return result.ok() ? ExitOk : ExitNotice;
}

int runCommand(QStringList args)
{
    if (args.isEmpty())
        return usage(QStringLiteral("не задана команда (prepare, rename, queue, resume, undo или verify)"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        writeOut(stdout, helpText());
        return ExitOk;
    }
    if (command == QLatin1String("prepare"))
        return runPrepare(args);
    if (command == QLatin1String("rename"))
        return runRename(args);
    if (command == QLatin1String("resume"))
        return runResume(args);
    if (command == QLatin1String("undo"))
        return runUndo(args);
    if (command == QLatin1String("verify"))
        return runVerify(args);
    if (command == QLatin1String("queue"))
        return runQueue(args);
    return usage(QStringLiteral("неизвестная команда «%1»").arg(command));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    UseUtf8FileNames();
    PrepareConsoleOutput();

    const int code = runCommand(QCoreApplication::arguments().mid(1));
    flushOut(stdout);
    if (outputError != 0) {
        writeOut(stderr, QStringLiteral("Вывод команды не записан целиком: %1\n").arg(qt_error_string(outputError)));
        return code == ExitOk ? ExitNotice : code;
    }
    return code;
}
