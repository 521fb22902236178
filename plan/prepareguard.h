#pragma once
// What Prepare refuses before anything moves, because Rename could not carry it out safely: the
// unit's folder (a file, a link, no right to write), new names longer than the file system
// takes, the program's own files (journal, settings, lock) listed as scans, scans that are links,
// and in the move mode a source folder that cannot give its files up.

#include <QString>
#include <QStringList>

struct JobFields;
struct Plan;

// The longest name of one folder entry the file systems take: 255 bytes of UTF-8 (NAME_MAX) off
// Windows, 255 UTF-16 units on Windows. True when `name` fits.
bool NameFitsFileSystem(const QString& name);

// The names of the program's files in the working folder, which are never scans.
QStringList ProgramFileNames();
// True for the name of one of the program's files in the working folder (those above, the
// journal's part file and the other names the journal has had).
bool IsProgramFileName(QStringView name);

// The first reason why `plan` (made from `fields`, whose name stem is `stem`) must not be carried
// out, in Russian, naming the file or the folder; empty text when there is none. Looks only at
// the disk, changes nothing.
QString PlanSafetyProblem(const Plan& plan, const JobFields& fields, const QString& stem);
