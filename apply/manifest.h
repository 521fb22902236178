#pragma once
// The SHA-256 manifest of a unit: "<stem>_sha256.txt" beside the certifying sheet, one line per
// scan in plan order in the format of `sha256sum` ("<hex>  <name>", UTF-8, LF), so that
// `sha256sum -c` checks it from the output folder; and the check of a folder against it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "files/unitpaths.h" // ManifestPath

// One line of the manifest (a name with a backslash or a line break is escaped as sha256sum does).
QString ManifestLine(const QByteArray& digest, const QString& name);
// The names a manifest lists, in order, as ManifestLine wrote them (unescaped); empty when a line
// is not one of a manifest.
QStringList ManifestNames(const QByteArray& data);
// Writes the manifest whole (replacing an older one) through the whole-file writer, and the bytes
// written to *written when asked. Refuses (writing nothing) a digest that is not a whole SHA-256.
bool WriteManifest(const QString& path, const QStringList& names, const QVector<QByteArray>& digests,
                   QString* error = nullptr, QByteArray* written = nullptr);

struct VerifyResult {
    QString manifest;       // the manifest used; empty when the folder has none
    QString problem;        // the folder or the manifest could not be read
    int listed = 0;         // files the manifest names
    QStringList missing;    // named, not in the folder
    QStringList changed;    // named, with other content
    QStringList unreadable; // named, but could not be read: "<name> (<the system's reason>)"
    QStringList extra;      // in the folder, not named (the manifest and the certifying sheet aside)
    QStringList refused;    // named, but not a bare file name of the folder: never looked at
    QStringList links;      // named, but a link: reported, never followed nor hashed
    bool ok() const
    {
        return problem.isEmpty() && missing.isEmpty() && changed.isEmpty() && unreadable.isEmpty() && extra.isEmpty()
            && refused.isEmpty() && links.isEmpty();
    }
};

// Checks a unit folder against its manifest ("<folder name>_sha256.txt", or the one
// "*_sha256.txt" it holds; with several, none is taken). The folder that cannot be listed to its
// end, the manifest that cannot be read and a scan that cannot be read are each an error naming
// the file and the system's reason, never a pass, an extra file or a changed one. The manifest is untrusted: a name with "/" or "\", "." or "..", an
// absolute path or a control character is refused, a link is reported and never followed (nor is
// a manifest that is a link read), so nothing outside the folder is ever read.
VerifyResult VerifyFolder(const QString& folder);
// The outcome in Russian, one line per problem, or one line saying that all is well. Names are
// shown with their control characters escaped: a name cannot forge a line of the report.
QStringList VerifyReport(const VerifyResult& result);
