// foliant-cli: the headless front end over the same engine as the window.
//
//   foliant-cli prepare [NAME=VALUE ...]          prints the plan view's lines
//   foliant-cli rename [--yes] [--force] [NAME=VALUE ...]   prepares, then carries the plan out
//
// Both print the warnings of the checks before Rename to standard error; rename refuses to go
// on with warnings unless --force is given.

#include "apply/filenames.h"
#include "apply/renameplan.h"
#include "cli/terminal.h"
#include "settings/jobfieldshost.h"
#include "settings/settingsstore.h"
#include "plan/findings.h"
#include "plan/planview.h"
#include "plan/prepare.h"
#include "sheets/jobfields.h"
#include "sheets/sheetnames.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>

namespace {

enum ExitCode { ExitOk = 0, ExitNotice = 1, ExitUsage = 2 };

void writeOut(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void writeLines(FILE* stream, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    writeOut(stream, text);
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
        "  foliant-cli --help\n"
        "      Эта справка.\n"
        "\n"
        "ИМЯ — имя поля главного окна (регистр букв не важен):\n"
        "  поля:       prefix viddoc fond Opic delo list ext front\n"
        "              lastlist — последний лист дела («по»): с ним проверяется полнота сканов\n"
        "  списки:     vidnum (Развороты, Лицевые _1, Оборотные _2), razvorot (8~9_3, 8_2_9_1, 8об-9),\n"
        "              rezhim (цв, с, чб) — номер пункта с 0 или его текст\n"
        "  флажки:     isPrefix isViddoc isFond isOpic isDelo isRezhim lzok addzero withcopy — 0 или 1\n"
        "  номера листов: passlist (пропущенные), literalist (литерные), oborotlist (оборотные) — строка\n"
        "Значение берётся в точности как задано, с пробелами.\n"
        "\n"
        "Значения по умолчанию — как в окне программы; если в текущей папке есть foliant.ini,\n"
        "берутся сохранённые в нём значения, а аргументы заменяют их.\n"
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
        {QStringLiteral("passlist"), listEditor(&JobFields::passlist)},
        {QStringLiteral("literalist"), listEditor(&JobFields::literalist)},
        {QStringLiteral("oborotlist"), listEditor(&JobFields::oborotlist)},
    };
    return table;
}

// Design values, then foliant.ini of the working folder, then the arguments.
bool readFields(const QStringList& assignments, JobFields& fields, QString* problem)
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

// The warnings of the checks, one a line, to standard error.
void reportFindings(const Findings& findings)
{
    QStringList lines;
    for (const QString& line : FindingLines(findings))
        lines.append(QStringLiteral("Предупреждение: ") + line);
    writeLines(stderr, lines);
}

// Runs Prepare; on a notice or an error prints it and gives the exit code.
bool prepare(const JobFields& fields, Plan& plan, int* exitCode)
{
    PrepareResult result = Prepare(fields);
    if (result.kind == PrepareResult::Done) {
        plan = result.plan;
        return true;
    }
    writeOut(stderr, result.message + QLatin1Char('\n'));
    *exitCode = ExitNotice;
    return false;
}

int runPrepare(const QStringList& args)
{
    JobFields fields;
    QString problem;
    if (!readFields(args, fields, &problem))
        return usage(problem);
    Plan plan;
    int code = ExitOk;
    if (!prepare(fields, plan, &code))
        return code;
    writeLines(stdout, plan.viewLines());
    reportFindings(CheckPlan(plan, fields));
    return ExitOk;
}

bool confirmed()
{
    writeOut(stderr, QStringLiteral("Вы хорошо подумали? [да/нет] "));
    QString answer;
    if (!ReadStdinLine(&answer))
        return false;
    answer = answer.toLower();
    return answer == QStringLiteral("да") || answer == QStringLiteral("д") || answer == QLatin1String("y")
        || answer == QLatin1String("yes");
}

int runRename(QStringList args)
{
    const bool yes = args.removeAll(QStringLiteral("--yes")) > 0;
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    JobFields fields;
    QString problem;
    if (!readFields(args, fields, &problem))
        return usage(problem);
    if (!yes && !StdinIsTerminal())
        return usage(QStringLiteral("нет терминала, чтобы спросить подтверждение: добавьте ключ --yes"));

    Plan plan;
    int code = ExitOk;
    if (!prepare(fields, plan, &code))
        return code;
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

    const RenameResult result = RenamePlan(plan, BuildNameStem(fields), fields.lzok,
                                           [&fields] { return fields.withcopy; });
    switch (result.kind) {
    case RenameResult::Succeeded:
        writeOut(stdout, RenameSucceededMessage() + QLatin1Char('\n'));
        return ExitOk;
    case RenameResult::CertificateNotWritten:
        // The block goes to standard output so that it is not lost.
        writeOut(stderr, CertificateNotWrittenMessage(result.certificatePath, result.certificateError)
                               + QStringLiteral("\nТекст листа-заверителя выведен в стандартный поток вывода.\n"));
        writeLines(stdout, plan.certificate.mid(1));
        return ExitNotice;
    case RenameResult::Failed:
        break;
    }
    writeOut(stderr, RenameFailureMessage(result) + QLatin1Char('\n'));
    return ExitNotice;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    UseUtf8FileNames();
    PrepareConsoleOutput();

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage(QStringLiteral("не задана команда (prepare или rename)"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        writeOut(stdout, helpText());
        return ExitOk;
    }
    if (command == QLatin1String("prepare"))
        return runPrepare(args);
    if (command == QLatin1String("rename"))
        return runRename(args);
    return usage(QStringLiteral("неизвестная команда «%1»").arg(command));
}
