#include "plan/certifying.h"

#include "plan/planview.h"
#include "sheets/jobfields.h"
#include "sheets/sheetlists.h"

#include <QLocale>

QString CertifyingDateText(const QDate& date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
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
    if (!letteredLabels.isEmpty())
        lines << FormatSheetList(letteredLabels);
    lines << QString() << QStringLiteral("- пропущенные номера листов: ");
    if (!missing.isEmpty())
        lines << FormatSheetList(missing);
    lines << QString() << QStringLiteral("- оборотные номера листов: ");
    if (!reverse.isEmpty())
        lines << FormatSheetList(reverse);
    lines << QString() << QStringLiteral("Дата оцифровки: ") + CertifyingDateText(date);
    return lines;
}

void AppendCertifyingSheet(PlanView& view, const JobFields& fields, int fileCount, qint64 totalSize,
                           const QString& letteredLabels, const QDate& date)
{
    view.appendLines(CertifyingSheetLines(fields, fileCount, totalSize, letteredLabels, date));
}
