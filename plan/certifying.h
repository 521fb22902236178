#pragma once
// The electronic certifying sheet appended after the plan lines.

#include <QDate>
#include <QString>
#include <QStringList>

class PlanView;
struct JobFields;

// Today's date (or the given one) in the user's short date format.
QString CertifyingDateText(const QDate& date = QDate::currentDate());

// The block's lines (13 to 16, the first one empty).
QStringList CertifyingSheetLines(const JobFields& fields, int fileCount, qint64 totalSize,
                                 const QString& letteredLabels, const QDate& date = QDate::currentDate());

// Appends the block (13 to 16 lines, the first one empty) to the view.
void AppendCertifyingSheet(PlanView& view, const JobFields& fields, int fileCount, qint64 totalSize,
                           const QString& letteredLabels, const QDate& date = QDate::currentDate());
