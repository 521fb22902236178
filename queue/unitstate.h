#pragma once
// The state of one unit of a queue, read from the disk: its journal (the current one or its kept
// one), its folder with the certifying sheet, or else a Prepare and the checks of its scans.
// Nothing is written. Only the row's summary is kept, never the plan.

#include "queue/unittable.h"

#include <QDateTime>
#include <QString>

struct JobFields;

struct UnitState {
    enum Kind {
        Heading,    // not a unit: a section heading or a total
        Faulty,     // the table's row cannot be used (problem names the row and column)
        NoScans,    // «нет сканов»
        Ready,      // «готово»
        Warnings,   // «предупреждения: N»
        Renamed,    // «переименовано»
        Failed,     // «ошибка: …»
        Unfinished  // «не закончено»: its run is journaled and not finished
    };
    Kind kind = NoScans;
    int row = 0;
    QString fond, opic, delo, title;
    QString stem;
    QString scansFolder;
    int scans = 0;
    qint64 bytes = 0;
    QString firstSheet, lastSheet;
    int warnings = 0;
    QString firstWarning;
    QString problem;       // Faulty, Failed: why; Heading: the row's text
    QDateTime renamedAt;   // Renamed: when its run ended (its journal or certifying sheet)
};

// The state column's text: «готово», «предупреждения: 3», «ошибка: …» and so on.
QString UnitStateText(const UnitState& state);

// The unit of `row` with the fields `fields` (UnitFields of the row), looked at on the disk.
// Thread-safe: the queue looks at its units in parallel.
UnitState LookAtUnit(const UnitRow& row, const JobFields& fields);

// The day's report: one CSV row a unit (UTF-8 with a byte-order mark, ";"), opened as it is by a
// Russian Excel and by LibreOffice. False with the system's reason when it could not be written.
QByteArray DayReportCsv(const QVector<UnitState>& states);
bool WriteDayReport(const QString& path, const QVector<UnitState>& states, QString* error);
