#pragma once
// Opening a planned file with the program the system associates with its type.

#include <QString>
#include <functional>

// The source path of a plan line: the text before its first " <=> "; empty without one.
QString SourcePathOfPlanLine(const QString& line);

// Hands the path (full Unicode, no command interpreter) to the system's opener; returns at once
// and reports nothing. An empty path opens nothing.
void OpenWithAssociatedProgram(const QString& path);

using FileOpener = std::function<void(const QString& path)>;
