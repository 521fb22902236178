#pragma once
// Prepare: the rename plan (and the certifying sheet) from the job fields and the source folder.

#include "plan/plan.h"
#include "plan/sourcefiles.h"

#include <QHash>
#include <QString>
#include <QStringList>

struct JobFields;

struct PrepareResult {
    enum Kind {
        Done,   // `plan` holds the plan; nothing to show
        Notice, // an information notice to show (no source files); no plan
        Error   // an error to show; no plan
    };
    Kind kind = Done;
    QString message;
    Plan plan; // Done: the plan; empty otherwise
};

// "Отсутствуют исходные файлы для переименования." (Prepare's notice adds, per folder and mask,
// what is wrong: the folder does not exist, is empty, or holds files of other extensions only).
QString NoSourceFilesMessage();

// Why a name stem cannot name the output folder, or empty text when it can (the rules of
// UnitStemProblem, files/unitpaths.h).
QString NameStemProblem(const QString& stem);

// The source folder as Prepare listed it: the files in natural order and what the listing said of
// each. An order edit numbers the same scans again from it, without listing the folder anew.
struct SourceListing {
    QStringList natural;
    QHash<QString, SourceFileInfo> infos; // each file's size and time
    // The folder and the mask it was made for.
    QString front;
    QString ext;
    QString problem; // why the folder could not be listed: nothing else holds
};

// Makes the plan. A field value or a file name holding a line break or another control character
// (or a file name holding " <=> ") is refused with an Error naming it: such a line could not be
// shown as one plan line, and nothing is planned. Never throws.
// `listing`, when given, receives the listing the plan was made from (empty when none was made).
PrepareResult Prepare(const JobFields& fields, SourceListing* listing = nullptr);
// The same from a listing made before (of fields.front and fields.ext): what an order edit plans.
PrepareResult PrepareFromListing(const JobFields& fields, const SourceListing& listing);

// The scans of a source folder as Prepare takes them (ListSourceFiles), in natural order: for a
// caller that needs them before Prepare (an order file), so that the folder is listed once.
SourceListing ListSources(const QString& front, const QString& ext);
