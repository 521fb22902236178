#pragma once
// Opening a planned file with the program the system associates with its type.

#include <QString>
#include <functional>

// The source path of a plan line: the text before its first " <=> "; empty without one.
QString SourcePathOfPlanLine(const QString& line);

// Hands the path (full Unicode, no command interpreter) to the system's opener and returns at
// once. False when the system has no program to open it with (or the path is empty).
bool OpenWithAssociatedProgram(const QString& path);

using FileOpener = std::function<bool(const QString& path)>;

// The notice for a file that could not be opened, naming it and saying why.
QString CannotOpenMessage(const QString& path);
