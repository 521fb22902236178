/*
 * Runs the checks of a plan and turns their findings into text: reasons per entry, plain lines, a
 * size in Russian units and a one-line summary. CheckPlan joins five checks in a fixed order, the
 * fields first. A finding carries the index of its plan entry, or -1 when it belongs to none;
 * ReasonsOf picks findings by that index.
 */
#include "plan/findings.h"
#include "plan/plan.h"
#include "sheets/jobfields.h"
#include "files/unitpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

Findings CheckPlan(const Plan& plan, const JobFields& fields)
{
    Findings findings = CheckFields(fields);
    findings += CheckOrder(plan);
    findings += CheckCompleteness(plan, fields);
    findings += CheckTargets(plan);
    findings += CheckScans(plan, fields.ext);
    return findings;
}

Findings CheckTargets(const Plan& plan)
{
    Findings findings;
    // Targets are looked for only inside an existing output folder. Here i is the entry's place in
    // plan.entries.
    if (!QFileInfo(OutputFolder(plan.stem)).isDir())
        return findings; // no folder yet: every name is free
    for (int i = 0; i < plan.entries.size(); ++i) {
        const QString target = TargetPath(plan.stem, plan.entries.at(i).newName);
        const QFileInfo taken(target);
        // isSymLink is tested as well, so a dangling link, for which exists() is false, still
        // counts as taken.
        if (taken.exists() || taken.isSymLink())
            findings.append({Finding::TargetTaken, i,
                             QStringLiteral("«%1»: новое имя уже занято, в папке есть файл «%2»; строка не будет "
                                            "выполнена")
                                 .arg(QDir::toNativeSeparators(plan.entries.at(i).source),
                                      QDir::toNativeSeparators(target))});
    }
    return findings;
}

Findings CheckOrder(const Plan& plan)
{
    Findings findings;
    for (const QString& warning : plan.orderWarnings)
        findings.append({Finding::OrderChanged, -1, warning});
    return findings;
}

QString ReasonsOf(const Findings& findings, int entry)
{
    QStringList reasons;
    for (const Finding& finding : findings) {
        if (finding.entry == entry)
            reasons.append(finding.message);
    }
    return reasons.join(QLatin1Char('\n'));
}

QStringList FindingLines(const Findings& findings)
{
    QStringList lines;
    for (const Finding& finding : findings)
        lines.append(finding.message);
    return lines;
}

QString SizeText(qint64 bytes)
{
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    // Below 1024 bytes the count is shown whole, and a negative size is shown as 0.
    if (bytes < 1024)
        return QStringLiteral("%1 Б").arg(qMax<qint64>(0, bytes));
    double value = double(bytes);
    int unit = -1;
    // Divides by 1024 until the value is under 1024 or the unit is ТБ: 1536 gives unit 0, shown as
    // "1,5 КБ". Beyond ТБ the number only grows.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QLocale(QLocale::Russian).toString(value, 'f', 1) + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
}

PlanSheets SheetsOfPlan(const Plan& plan)
{
    PlanSheets sheets;
    for (const PlanEntry& entry : plan.entries) {
        // Unknown sizes (-1) add nothing to the total.
        sheets.bytes += qMax<qint64>(0, entry.size);
        if (entry.sheet == QStringLiteral("лз")) {
            sheets.certificateScan = true;
            continue;
        }
        if (entry.sheet.isEmpty())
            continue;
        // first and last are the first and last labelled entries in plan order, not the smallest
        // and largest labels; the certifying-sheet scan and unlabelled entries are skipped.
        if (sheets.first.isEmpty())
            sheets.first = entry.sheet;
        sheets.last = entry.sheet;
    }
    return sheets;
}

QString PlanSummary(const Plan& plan, const QString& outputFolder, int warnings, int expected)
{
    const PlanSheets range = SheetsOfPlan(plan);
    const qint64 total = range.bytes;
    const QString firstSheet = range.first, lastSheet = range.last;
    const bool certificateScan = range.certificateScan;
    QString sheets;
    if (!firstSheet.isEmpty())
        sheets = QStringLiteral("листы %1–%2").arg(firstSheet, lastSheet);
    if (certificateScan)
        sheets += sheets.isEmpty() ? QStringLiteral("только ЛЗ") : QStringLiteral(" и ЛЗ");
    const int found = int(plan.entries.size());
    QString scans = QStringLiteral("Сканов: %1").arg(found);
    // A negative expected count means none is known, so no shortfall or excess is reported.
    if (expected >= 0 && expected != found) {
        scans += found < expected ? QStringLiteral(" — не хватает %1 из %2 ожидаемых").arg(expected - found).arg(expected)
                                  : QStringLiteral(" — лишних %1, ожидалось %2").arg(found - expected).arg(expected);
    }
    QStringList parts{scans, SizeText(total)};
    if (!sheets.isEmpty())
        parts.append(sheets);
    parts.append(warnings ? QStringLiteral("предупреждений: %1").arg(warnings) : QStringLiteral("предупреждений нет"));
    parts.append(QStringLiteral("в папку %1").arg(QDir::toNativeSeparators(QDir::cleanPath(outputFolder))));
    return parts.join(QStringLiteral(" · "));
}
