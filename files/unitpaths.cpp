/*
 * Builds the paths of a unit's output files from its name stem and checks the folder names and
 * paths the program stores or reads back. TargetPath puts a new name inside the stem's folder; the
 * certificate and manifest paths put stem-named files there. The checks refuse any text that could
 * reach outside the working folder or name a file no file system keeps. PathInsideWorkingFolder
 * returns already clean text as it is and cleans the rest through QDir. SamePathText and
 * PathTextKey compare by the same letter-case rule, PlatformFileNameCase().
 */
#include "files/unitpaths.h"

#include "files/platform.h"

#include <QDir>
#include <QStringBuilder>
#include <QStringList>

namespace {

// Control characters are the units below 0x20 and 0x7f.
bool hasControlCharacter(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

bool looksAbsolute(const QString& path)
{
    // A leading "/" or "\\" counts as absolute on any system, whatever QDir::isAbsolutePath says
    // on this one.
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return true;
    // "C:" names a drive on Windows whatever the system this runs on.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

} // namespace

QString OutputFolder(const QString& stem)
{
    return stem;
}

QString TargetPath(const QString& stem, const QString& newName)
{
    // Stem "A1" and name "IMG.JPG" give "A1/IMG.JPG"; an empty stem gives "IMG.JPG" alone.
    return stem.isEmpty() ? newName : QString(stem % QLatin1Char('/') % newName);
}

QString CertificatePath(const QString& stem)
{
    // Stem "A1" gives "A1/A1_элз.TXT".
    return TargetPath(stem, stem + QStringLiteral("_элз.TXT"));
}

QString ManifestPath(const QString& stem)
{
    return TargetPath(stem, stem + QStringLiteral("_sha256.txt"));
}

QString UnitStemProblem(const QString& stem)
{
    bool bad = stem == QLatin1String(".") || stem == QLatin1String("..") || stem.contains(QLatin1Char('/'))
        || stem.contains(QLatin1Char('\\')) || looksAbsolute(stem) || hasControlCharacter(stem);
#ifdef Q_OS_WIN
    bad = bad || stem.contains(QLatin1Char(':')); // "C:name" names a folder on another drive
#endif
    if (!bad)
        return QString();
    // The copy shown in the message has each control character replaced by U+FFFD, so no raw
    // control character reaches the text.
    QString shown = stem;
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar(0xfffd);
    return QStringLiteral("Имя дела «%1» не может быть именем папки для файлов: оно не должно быть «.» "
                          "или «..», содержать «/», «\\» или «:» или быть полным путём. "
                          "Исправьте поля Префикс, ВидДок, Фонд, Опись и Дело.")
        .arg(shown);
}

bool IsBareFileName(QStringView name)
{
    const qsizetype size = name.size();
    // With size at most 2, a '.' at both ends matches exactly "." and "..".
    if (size == 0 || (size <= 2 && name.at(0) == QLatin1Char('.') && name.at(size - 1) == QLatin1Char('.')))
        return false; // "", "." or ".."
    // Every unit is looked at (no early end, a flag as wide as a unit), so that the compiler looks
    // at many at once.
    const char16_t* const chars = reinterpret_cast<const char16_t*>(name.data());
    char16_t bad = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = chars[i];
#ifdef Q_OS_WIN
        bad |= char16_t(u == u':');
#endif
        bad |= char16_t((u < 0x20) | (u == 0x7f) | (u == u'/') | (u == u'\\'));
    }
    return bad == 0;
}

bool IsFolderInsideWorkingFolder(const QString& folder)
{
    if (folder.isEmpty())
        return true;
    if (looksAbsolute(folder) || folder.contains(QLatin1Char('\\')))
        return false;
    // split keeps empty parts, so "a//b" or a trailing "/" fails on the empty part.
    for (const QString& part : folder.split(QLatin1Char('/')))
        if (!IsBareFileName(part))
            return false;
    return true;
}

bool IsScansFolderOutside(const QString& folder)
{
    if (!QDir::isAbsolutePath(folder) || folder.contains(QLatin1Char('\\')))
        return false;
    QString rest = folder;
    // "C:/scans" leaves "/scans"; the next check refuses a bare "/" (the root) and any rest
    // without a leading "/".
    if (rest.size() >= 2 && rest.at(1) == QLatin1Char(':') && rest.at(0).isLetter())
        rest = rest.mid(2); // the drive
    if (!rest.startsWith(QLatin1Char('/')) || rest.size() == 1)
        return false;
    for (const QString& part : rest.mid(1).split(QLatin1Char('/')))
        if (!IsBareFileName(part))
            return false;
    return true;
}

namespace {

// A relative path already in its clean form: "/" separators only, no empty, "." or ".." part.
bool isCleanRelative(const QString& path)
{
    const qsizetype size = path.size();
    const char16_t* const p = reinterpret_cast<const char16_t*>(path.constData());
    // Anything that might be absolute ("/", "\\", a drive, a resource ":") takes the long way.
    if (size == 0 || p[0] == u'/' || p[0] == u':' || (size >= 2 && p[1] == u':'))
        return false;
    qsizetype partStart = 0;
    // The loop runs to i == size, so the last part is checked as if a "/" followed it.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && p[i] != u'/') {
            if (p[i] == u'\\')
                return false;
            continue;
        }
        const qsizetype length = i - partStart;
        // Length 0 catches "a//b" and a trailing "/"; "a/./b" fails on its "." part.
        if (length == 0 || (length <= 2 && p[partStart] == u'.' && p[i - 1] == u'.'))
            return false;
        partStart = i + 1;
    }
    return true;
}

} // namespace

QString PathInsideWorkingFolder(const QString& path)
{
    if (isCleanRelative(path)) // the usual "FRONT/IMG_1.JPG": nothing to clean
        return path;
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (looksAbsolute(p)) {
        // An absolute path becomes relative to the current folder; one still absolute (another
        // drive) lies outside, so the result is empty.
        p = QDir::cleanPath(QDir::current().relativeFilePath(p));
        if (looksAbsolute(p))
            return QString();
    }
    if (p == QLatin1String("."))
        return QString();
    // A path that climbs above the working folder gives empty text.
    if (p == QLatin1String("..") || p.startsWith(QLatin1String("../")))
        return QString();
    return p;
}

bool SamePathText(const QString& a, const QString& b)
{
    // Both sides are cleaned first, so "a/./b" and "a/b" are the same path.
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), PlatformFileNameCase()) == 0;
}

QString PathTextKey(const QString& path)
{
    // The key is case-folded only, never cleaned.
    return PlatformFileNameCase() == Qt::CaseInsensitive ? path.toCaseFolded() : path;
}
