#pragma once
// Where the files of a unit live, and which names may stand in a path of this program. The engine
// builds its paths with these rules and the journal checks the paths it reads back against them,
// so that nothing read back from a file can name a place the program would not have chosen
// itself. QtCore only.

#include <QString>

// The output folder of a stem ("" for an empty stem: the working folder itself),
// the target path of a new name, and the certifying-sheet and manifest files of a stem.
QString OutputFolder(const QString& stem);
QString TargetPath(const QString& stem, const QString& newName);
QString CertificatePath(const QString& stem);
QString ManifestPath(const QString& stem);

// Why a name stem cannot name the output folder, or empty text when it can: "." and "..", a path
// separator, an absolute path, ":" on Windows or a control character would put the scans outside
// the working folder or give a name no file system keeps.
QString UnitStemProblem(const QString& stem);

// A bare file name: not empty, not "." or "..", no separator, no control character (and no ":"
// on Windows, where it names a stream of another file).
bool IsBareFileName(QStringView name);

// Where the last "/" of a path stands; -1 when there is none.
inline qsizetype LastSlash(QStringView path)
{
    qsizetype i = path.size();
    while (i > 0 && path[i - 1] != QLatin1Char('/'))
        --i;
    return i - 1;
}

// A relative folder inside the working folder ("" is the working folder itself): no absolute
// path, no drive, no "." or ".." part, no empty part, no control character. Separators are "/".
bool IsFolderInsideWorkingFolder(const QString& folder);

// A folder of scans outside the working folder as the journal records it: an absolute path with
// "/" separators (a drive first on Windows), no "." or ".." part, no empty part, no control
// character, not the root itself.
bool IsScansFolderOutside(const QString& folder);

// The same path as the working folder sees it: "/" separators, "." parts and doubled separators
// gone, an absolute path inside the working folder made relative. Empty when the path lies
// outside the working folder.
QString PathInsideWorkingFolder(const QString& path);

// True when two relative paths of the working folder name the same entry by their text (letter
// case ignored where the file systems ignore it: PlatformFileNameCase()).
bool SamePathText(const QString& a, const QString& b);
// The path as a key of a set or a map: two paths have the same key exactly when their texts are
// the same by that rule (as they are, not cleaned).
QString PathTextKey(const QString& path);
