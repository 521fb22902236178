#pragma once
// The operator's order of the scans: which scans of the source folder are numbered, in which
// order, and which are left out of the plan (they stay in the source folder, untouched). An
// empty order is the natural order with every scan numbered.
//
// Orders name scans by their file names only (no folder part): they come back from foliant.ini
// and from an order file, both untrusted, and a name is only ever matched against the names
// that the listing of the source folder gives.

#include <QString>
#include <QStringList>
#include <QVector>

struct Plan;

struct PlanOrder {
    QStringList numbered; // file names in numbering order
    QStringList leftOut;  // file names of the scans left out of the plan
    bool isNatural() const { return numbered.isEmpty() && leftOut.isEmpty(); }
    bool operator==(const PlanOrder& other) const
    {
        return numbered == other.numbered && leftOut == other.leftOut;
    }
    bool operator!=(const PlanOrder& other) const { return !(*this == other); }
};

// The file name of a listed source path (the text after the listing's separator).
QString ScanFileName(const QString& path);
QStringView ScanFileNameView(const QString& path); // the same, within `path`

// The scans of the listing arranged by an order.
struct ArrangedScans {
    QStringList numbered; // source paths in numbering order
    QStringList leftOut;  // source paths, in natural order
    QVector<bool> moved;  // per numbered path: out of the natural order (what the operator moved)
    QStringList warnings; // new scans placed by the natural order, names that name no scan
};
// `naturalPaths` is the listing in natural order. A scan that the order does not name (a new
// file) goes where the natural order puts it: right after the scan that precedes it there.
// A name that names no scan, or that the order gives twice, is dropped. Both are warned about.
ArrangedScans ArrangeScans(const QStringList& naturalPaths, const PlanOrder& order);

// The order of an order file's lines: one file name a line, in numbering order, empty lines
// ignored; the scans it does not name are left out. A name given twice, a name with a folder
// part or one that names no scan of the listing is refused: false, and *error names it.
bool OrderFromLines(const QStringList& lines, const QStringList& naturalPaths, PlanOrder* order, QString* error);
// The same from a UTF-8 text file (a byte-order mark and CR LF line ends are allowed).
bool ReadOrderFile(const QString& path, const QStringList& naturalPaths, PlanOrder* order, QString* error);

// The order a plan shows, every scan named; the empty order when that is the natural order
// with no scan left out.
PlanOrder OrderOfPlan(const Plan& plan);

// The operator's edits of a whole order (every scan named). Names not in the order are ignored.
// Moves the named numbered scans, in their present order, to stand before the scan now at
// `before` in the numbering (its size: to the end).
PlanOrder MoveScans(const PlanOrder& order, const QStringList& names, int before);
// Leaves the named scans out of the numbering.
PlanOrder LeaveOut(const PlanOrder& order, const QStringList& names);
// Brings left-out scans back into the numbering, each right after the scan that precedes it in
// the natural order.
PlanOrder ReturnToPlan(const PlanOrder& order, const QStringList& names);
// The empty order when `order` is the natural order of its scans with none left out.
PlanOrder Simplified(const PlanOrder& order);
