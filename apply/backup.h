#pragma once
#include <QString>

// The settings backup of New: the stem followed by ".ini".
QString BackupFileName(const QString& stem);
// Copies the settings file as it stands on disk to the backup name (replacing it, keeping its
// last-modified time). False when there is no settings file or the copy fails.
bool BackupSettings(const QString& settingsFile, const QString& stem);
