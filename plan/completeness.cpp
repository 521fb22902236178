// The job fields and the count of scans against the paper certifying sheet.

#include "plan/findings.h"
#include "plan/plan.h"
#include "sheets/jobfields.h"
#include "sheets/sheetlists.h"

#include <QSet>
#include <QStringList>

namespace {

// The number part of a sheet label ("4" of "4а"); false for "лз" or an empty label.
bool SheetNumber(const QString& label, int* number)
{
    // Counts the leading digits and reads only them. For "12а" two digits are found and 12 is
    // returned; for "лз" no digit is found, so the result is false without a read.
    int digits = 0;
    while (digits < label.size() && label.at(digits).isDigit())
        ++digits;
    return digits > 0 && ReadWholeNumber(label.left(digits), number);
}

} // namespace

Findings CheckFields(const JobFields& fields)
{
    Findings findings;
    // Holds a reference to the field text, so it is valid only while `fields` lives. The table
    // lets the three stem checks share one loop and one message pattern.
    struct Stem {
        bool ticked;
        const QString& text;
        const char* caption;
        const char* what;
    };
    const Stem stems[] = {
        {fields.isFond, fields.fond, "Фонд", "номера фонда"},
        {fields.isOpic, fields.Opic, "Опись", "номера описи"},
        {fields.isDelo, fields.delo, "Дело", "номера дела"},
    };
    for (const Stem& stem : stems) {
        // A field holding only spaces counts as empty, just as an empty one does.
        if (stem.ticked && stem.text.trimmed().isEmpty()) {
            findings.append({Finding::StemFieldEmpty, -1,
                             QStringLiteral("Поле «%1» отмечено для имени, но пусто: имена файлов и папка "
                                            "дела выйдут без %2.")
                                 .arg(QString::fromUtf8(stem.caption), QString::fromUtf8(stem.what))});
        }
    }
    int first = 0;
    if (!ReadWholeNumber(fields.list.trimmed(), &first) || first < 0) {
        findings.append({Finding::FirstSheetInvalid, -1,
                         QStringLiteral("В поле «Лист» не номер листа: «%1». Нумерация начнётся с листа 0.")
                             .arg(fields.list)});
    }
    return findings;
}

int ExpectedScans(const JobFields& fields)
{
    int last = 0;
    // Gives -1 when «по» cannot be read or lies before the first sheet, so CheckCompleteness
    // treats the count as unknown.
    if (!ReadWholeNumber(fields.lastlist.trimmed(), &last) || last < FirstSheetNumber(fields.list))
        return -1;
    // One scan per sheet label from the first sheet to the last (the lettered sheets of the
    // last one too, the missing ones not), one more per reverse side in the kinds that scan
    // them apart, and the certifying sheet's own scan.
    QString letteredLabels, sequenceText, reverseForm;
    // A malformed sheet list throws SheetListError from these calls. Any such error makes the
    // count unknown instead of guessed.
    try {
        reverseForm = Convertpasslist(JobFields::firstLine(fields.oborotlist));
        Addlists(Convertpasslist(JobFields::firstLine(fields.passlist)),
                 Convertpasslist(JobFields::firstLine(fields.literalist)), fields.list, letteredLabels, sequenceText);
    } catch (const SheetListError&) {
        return -1;
    }
    const QStringList reverseList = reverseForm.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QSet<QString> reverse(reverseList.cbegin(), reverseList.cend());
    int sheets = 0, reverses = 0;
    // Walks the numbering in order and stops at the first label that has no number or whose number
    // passes «по». With «по» 3, the sequence "1 2 3 3а 4" counts four sheets, because "3а" reads
    // as 3. A reverse side for "2" with vidnum 0 adds one, and a ticked lzok adds one more, giving
    // 6.
    for (const QString& label : sequenceText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        int number = 0;
        if (!SheetNumber(label, &number) || number > last)
            break;
        ++sheets;
        // Reverse sides add scans only when vidnum is below 2.
        if (fields.vidnum < 2 && reverse.contains(label))
            ++reverses;
    }
    return sheets + reverses + (fields.lzok ? 1 : 0);
}

Findings CheckCompleteness(const Plan& plan, const JobFields& fields)
{
    Findings findings;
    const QString typed = fields.lastlist.trimmed();
    // With no «по» typed, or no scans in the plan, there is nothing to compare.
    if (typed.isEmpty() || plan.entries.isEmpty())
        return findings;
    int last = 0;
    if (!ReadWholeNumber(typed, &last) || last < 0) {
        findings.append({Finding::LastSheetInvalid, -1,
                         QStringLiteral("В поле «по» должен стоять номер последнего листа дела, а стоит «%1»: "
                                        "полнота сканов не проверена.")
                             .arg(fields.lastlist)});
        return findings;
    }
    const int first = FirstSheetNumber(fields.list);
    if (last < first) {
        findings.append({Finding::LastSheetInvalid, -1,
                         QStringLiteral("Последний лист дела («по» %1) меньше первого («Лист» %2): "
                                        "полнота сканов не проверена.")
                             .arg(last)
                             .arg(first)});
        return findings;
    }

    const int expected = ExpectedScans(fields);
    if (expected < 0)
        return findings; // Prepare has reported the list already
    const int found = int(plan.entries.size());
    if (found == expected)
        return findings;

    // The >= lets a later entry with the same number win, so "4а" listed after "4" is the label
    // reported. highestLabel stays empty when no entry's label has a number.
    int highest = -1;
    QString highestLabel;
    for (const PlanEntry& entry : plan.entries) {
        int number = 0;
        if (SheetNumber(entry.sheet, &number) && number >= highest) {
            highest = number;
            highestLabel = entry.sheet;
        }
    }
    const QString reached = highestLabel.isEmpty()
        ? QStringLiteral("сканы не получили ни одного номера листа")
        : QStringLiteral("последний лист, которому достался скан, — %1").arg(highestLabel);
    const QString counts = QStringLiteral("ожидается сканов: %1, найдено: %2").arg(expected).arg(found);
    const QString sheetsText = QString::number(last);
    // The equal case has already returned, so the else branch only ever handles more scans than
    // expected.
    if (found < expected) {
        findings.append({Finding::Completeness, -1,
                         QStringLiteral("Не хватает сканов: по листу-заверителю дело кончается листом %1, "
                                        "а %2; %3 (не хватает %4). Вероятно, пропущена страница.")
                             .arg(sheetsText, reached, counts)
                             .arg(expected - found)});
    } else {
        findings.append({Finding::Completeness, -1,
                         QStringLiteral("Лишние сканы: по листу-заверителю дело кончается листом %1, "
                                        "а %2; %3 (лишних %4). Проверьте двойные сканы и вид нумерации.")
                             .arg(sheetsText, reached, counts)
                             .arg(found - expected)});
    }
    return findings;
}
