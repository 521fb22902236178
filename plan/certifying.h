#pragma once
// The electronic certifying sheet appended after the plan lines.

#include <QDate>
#include <QString>
#include <QStringList>

struct JobFields;

#include <QLocale>

// Today's date (or the given one): the system's short date format on a Russian system,
// dd.MM.yyyy on any other.
QString CertifyingDateText(const QDate& date = QDate::currentDate());
QString CertifyingDateText(const QDate& date, const QLocale& system);
// The block's last line: "Дата оцифровки: " and the date.
QString CertifyingDateLine(const QDate& date = QDate::currentDate());

// The block's lines (13 to 16, the first one empty).
QStringList CertifyingSheetLines(const JobFields& fields, int fileCount, qint64 totalSize,
                                 const QString& letteredLabels, const QDate& date = QDate::currentDate());
