#pragma once
// The rename plan as data: what Prepare produced and Rename carries out, line for line. The plan
// view only shows it; nothing is ever read back from the view's text.

#include "sheets/jobfields.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Separates the source path from the new name in a plan line.
inline QString PlanSeparator() { return QStringLiteral(" <=> "); }

struct PlanEntry {
    QString source;   // the source path as listed: the `front` text, a separator, the file name
    QString newName;  // a bare file name
    qint64 size = -1; // bytes, from the listing; -1 when it could not be read
    qint64 modifiedMs = 0; // last-modified time of the source (ms since the epoch, UTC), 0 unknown
    // The sheet label the file shows ("лз" for the certifying sheet's scan, empty when unknown)
    // and how: a spread of the previous sheet and this one, its front side, its reverse side.
    enum Side { Spread, Front, Reverse };
    QString sheet;
    Side side = Front;
    // Placed by the operator out of the natural order of the source files.
    bool moved = false;
    // The listing found a link, not a file, under the source path.
    bool link = false;

    // The line of the plan view: source path, " <=> ", new name.
    QString line() const;
};
Q_DECLARE_TYPEINFO(PlanEntry, Q_RELOCATABLE_TYPE);

// `scan` put at `place`: an order edit moves the scans, and the names, sheets and
// sides stay with the places.
PlanEntry ScanAtPlace(PlanEntry scan, const PlanEntry& place);

struct Plan {
    QVector<PlanEntry> entries;
    // The certifying-sheet block as the view shows it (its first line empty); empty when Prepare
    // appended none.
    QStringList certificate;
    // Source paths of the scans the operator left out of the plan, in natural order: not
    // numbered, never touched by Rename.
    QStringList leftOut;
    // What became of the operator's order when the source folder changed (new scans placed,
    // names dropped), for the operator to check.
    QStringList orderWarnings;
    // What the plan was made from: the name stem its names begin with (it also names the output
    // folder and the certifying-sheet file) and the fields Prepare read, the scans' folder, the
    // mask, the options and the order among them. Rename takes these, never the fields of the
    // moment.
    QString stem;
    JobFields fields;

    bool isEmpty() const { return entries.isEmpty() && certificate.isEmpty(); }
    void clear()
    {
        entries.clear();
        certificate.clear();
        leftOut.clear();
        orderWarnings.clear();
        stem.clear();
        fields = JobFields();
    }
    // Every line of the plan view: the plan lines, then the certifying-sheet block.
    QStringList viewLines() const;
    int viewLineCount() const { return int(entries.size() + certificate.size()); }
};

// True while `fields` hold every value the plan was made from as Prepare read it: the plan still
// is the one Prepare would make of them. The options of Rename alone (copy, SHA-256) and «по»,
// which only the checks read, do not count.
bool MadeFromFields(const Plan& plan, const JobFields& fields);
