#pragma once
// What the checks before Rename found: data that foliant-cli, the window and the tests share.
// Every finding is a warning to the operator; none of the checks writes to disk.

#include "plan/scanheader.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>

struct JobFields;
struct Plan;

struct Finding {
    enum Kind {
        // Unit-level (entry -1)
        StemFieldEmpty,    // a ticked Фонд, Опись or Дело left empty
        FirstSheetInvalid, // «Лист» is not a whole number
        LastSheetInvalid,  // «по» is not a sheet number, or lies before «Лист»
        Completeness,      // the scans do not cover the sheets from «Лист» to «по»
        OrderChanged,      // the operator's order met new scans or names no longer in the folder
        // Per plan line
        EmptyFile,
        NotAnImage,        // not an image of its extension, or unreadable
        Damaged,           // its header is broken or the file is cut short
        Duplicate,         // the same bytes as an earlier scan
        Orientation,       // turned, or a single page among spreads (or the other way)
        Resolution,        // pixel size or DPI stands out from the rest of the unit
        TargetTaken        // a file already stands under the line's new name in the output folder
    };
    Kind kind;
    int entry = -1;  // index into Plan::entries, -1 for the unit as a whole
    QString message; // in Russian, naming the file or the field and the reason
};
using Findings = QVector<Finding>;

// The job fields alone: ticked stem fields left empty, «Лист» that is not a number.
Findings CheckFields(const JobFields& fields);
// The plan against the paper certifying sheet's last sheet («по», `lastlist`); nothing when
// «по» is empty.
Findings CheckCompleteness(const Plan& plan, const JobFields& fields);
// The scans themselves, from their headers and, for files of equal size, their bytes.
// `ext` names the expected image format. `cancelled`, when given, is asked between files, on the
// calling thread; once it says yes the check stops and what it returns is incomplete (to be thrown
// away). A unit of many scans is read by a few threads at once: each stops before its next file.
Findings CheckScans(const Plan& plan, const QString& ext, const std::function<bool()>& cancelled = {});
// What reading the scans found, per source path: each scan's header and which scans hold the
// same bytes. The checks of the scans are judged from it, so that the same scans in another order
// (an order edit) are judged again without reading any of them.
struct ScanReadings {
    struct Scan {
        ScanHeader header;
        int sameBytes = -1; // scans with the same number hold the same bytes; -1: no copy
    };
    QString ext;
    QHash<QString, Scan> scans; // by source path as listed
    bool complete = false;      // false when the reading was cancelled
};
// Reads the plan's scans, the numbered ones and those left out of the plan, as CheckScans does.
ScanReadings ReadScans(const Plan& plan, const QString& ext, const std::function<bool()>& cancelled = {});
// True when `readings` are complete, made for `ext` and hold every numbered scan of `plan`.
bool ReadingsCover(const ScanReadings& readings, const Plan& plan, const QString& ext);
// The findings of CheckScans for `plan` from what was read before.
Findings JudgeScans(const Plan& plan, const ScanReadings& readings);
// The number of scans the unit needs by «Лист», «по», the sheet lists, the numbering kind and
// «ЛЗ»; -1 when «по» is empty or not a sheet number at or after «Лист».
int ExpectedScans(const JobFields& fields);
// What became of the operator's order when the source folder changed (Plan::orderWarnings).
Findings CheckOrder(const Plan& plan);
// The plan lines whose new name is already taken in the output folder (Plan::stem): Rename
// would refuse them.
Findings CheckTargets(const Plan& plan);
// All of them: fields, order, completeness, taken names, scans, in that order.
Findings CheckPlan(const Plan& plan, const JobFields& fields);

// The findings of one plan line, one reason a line.
QString ReasonsOf(const Findings& findings, int entry);
// Every finding as one line of text for the operator (line findings start with the file).
QStringList FindingLines(const Findings& findings);

// The sheets a plan covers: its first and last sheet (the certifying sheet's scan aside), whether
// it has that scan, and the scans' total size.
struct PlanSheets {
    QString first;
    QString last;
    bool certificateScan = false;
    qint64 bytes = 0;
};
PlanSheets SheetsOfPlan(const Plan& plan);

// The one-line summary under the plan: scans (and how many the unit needs, when that is known
// and differs: expected >= 0), total size, first and last sheet, the number of warnings and
// the absolute output folder (last, so that a long one can give way).
QString PlanSummary(const Plan& plan, const QString& outputFolder, int warnings, int expected = -1);
// A byte count as the operator reads it: "850 Б", "12,3 КБ", "4,7 МБ", "1,2 ГБ".
QString SizeText(qint64 bytes);
