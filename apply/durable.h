#pragma once
// Small files that must survive a crash or a power cut (the rename journal): written whole and
// flushed to the disk before the call returns. One implementation per platform.

#include <QByteArray>
#include <QString>

// Replaces `path` with `data`: written beside it, flushed, renamed over it, folder flushed.
bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error = nullptr);

// Appends `data` to the existing file `path` and flushes it.
bool AppendFileDurably(const QString& path, const QByteArray& data, QString* error = nullptr);
