/*
 * Builds the text block of the electronic certifying sheet: a blank line, a fixed heading, the
 * unit's fond, Opic and delo line, the file count with the byte total, three sheet-list sections
 * (lettered, missing, reverse), and a closing date line. The one-argument CertifyingDateText and
 * CertifyingDateLine both pass through to the two-argument form with the system locale, so the
 * locale check is made in one place. Of the missing and reverse fields, only the first line is
 * used.
 */
#include "plan/certifying.h"

#include "sheets/jobfields.h"
#include "sheets/sheetlists.h"

#include <QLocale>

QString CertifyingDateText(const QDate& date, const QLocale& system)
{
    // The sheet is a Russian archival document: a system of another language (or the C locale
    // of a bare Linux) would write an English month or a month-first date into it.
    if (system.language() == QLocale::Russian)
        return system.toString(date, QLocale::ShortFormat);
    // The day and month are zero-padded and the year has four digits, so the day comes before the
    // month whatever the system's language.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString CertifyingDateText(const QDate& date)
{
    return CertifyingDateText(date, QLocale::system());
}

QString CertifyingDateLine(const QDate& date)
{
    return QStringLiteral("Дата оцифровки: ") + CertifyingDateText(date);
}

QStringList CertifyingSheetLines(const JobFields& fields, int fileCount, qint64 totalSize,
                                 const QString& letteredLabels, const QDate& date)
{
    const QString missing = JobFields::firstLine(fields.passlist);
    const QString reverse = JobFields::firstLine(fields.oborotlist);

    QStringList lines;
    lines << QString()
          << QStringLiteral("ЭЛЕКТРОННЫЙ ЛИСТ-ЗАВЕРИТЕЛЬ ДЕЛА")
          << QStringLiteral("Фонд № ") + fields.fond + QStringLiteral(" Опись № ") + fields.Opic
                 + QStringLiteral(" Дело № ") + fields.delo
          << QString()
          << QStringLiteral("В электронной копии дела файлов: ") + QString::number(fileCount)
                 + QStringLiteral(" объёмом ") + QString::number(totalSize) + QStringLiteral(" байт")
          << QStringLiteral("В том числе:")
          << QStringLiteral("- литерные номера листов: ");
    // Each section's caption line is written even when its list is empty. An empty list leaves the
    // caption with only the blank separator after it, so the block always has the same captions.
    if (!letteredLabels.isEmpty())
        lines << FormatSheetList(letteredLabels);
    lines << QString() << QStringLiteral("- пропущенные номера листов: ");
    if (!missing.isEmpty())
        lines << FormatSheetList(missing);
    lines << QString() << QStringLiteral("- оборотные номера листов: ");
    if (!reverse.isEmpty())
        lines << FormatSheetList(reverse);
    lines << QString() << CertifyingDateLine(date);
    return lines;
}
