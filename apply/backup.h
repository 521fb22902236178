#pragma once
#include <QString>

// The settings backup of New: the stem followed by ".ini".
QString BackupFileName(const QString& stem);
// Copies the settings file as it stands on disk to the backup name (replacing it, keeping its
// last-modified time) through the whole-file writer. False when there is no settings file or the
// copy fails, with the reason in *error.
bool BackupSettings(const QString& settingsFile, const QString& stem, QString* error = nullptr);
