#include "apply/manifest.h"

#include "files/platform.h"
#include "files/sha256.h"
#include "files/utf8.h"
#include "plan/folderentries.h"
#include "plan/sourcefiles.h"
#include "files/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

const char Suffix[] = "_sha256.txt";

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The value of each byte as a hex digit, -1 for a byte that is none.
struct HexDigits {
    signed char value[256];
    constexpr HexDigits() : value{}
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'      ? c - 'a' + 10
                : c >= 'A' && c <= 'F'      ? c - 'A' + 10
                                            : -1;
    }
};
constexpr HexDigits Hex;

// Reads one manifest line: "<64 hex>  <name>" or "<64 hex> *<name>", optionally escaped.
bool parseLineText(QString line, QByteArray* digest, QString* name)
{
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    bool escapedName = false;
    if (line.startsWith(QLatin1Char('\\'))) {
        escapedName = true;
        line.remove(0, 1);
    }
    if (line.size() < 66 || line.at(64) != QLatin1Char(' ')
        || (line.at(65) != QLatin1Char(' ') && line.at(65) != QLatin1Char('*')))
        return false;
    *digest = QByteArray::fromHex(line.left(64).toLatin1());
    if (digest->size() != 32)
        return false;
    QString n = line.mid(66);
    if (escapedName) {
        QString out;
        for (int i = 0; i < n.size(); ++i) {
            if (n.at(i) == QLatin1Char('\\') && i + 1 < n.size()) {
                ++i;
                out += n.at(i) == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : n.at(i);
            } else {
                out += n.at(i);
            }
        }
        n = out;
    }
    *name = n;
    return !n.isEmpty();
}

// The same from the line's bytes (without the line break). The usual line, 64 hex digits and a
// plain name, is read from them straight; any other goes through its text.
bool parseLine(const char* line, qsizetype size, QByteArray* digest, QString* name)
{
    const qsizetype length = size > 0 && line[size - 1] == '\r' ? size - 1 : size;
    if (length >= 66 && line[0] != '\\' && line[64] == ' ' && (line[65] == ' ' || line[65] == '*')) {
        char bytes[32];
        int i = 0;
        for (; i < 32; ++i) {
            const int high = Hex.value[uchar(line[2 * i])];
            const int low = Hex.value[uchar(line[2 * i + 1])];
            if (high < 0 || low < 0)
                break;
            bytes[i] = char(high << 4 | low);
        }
        if (i == 32) {
            *digest = QByteArray(bytes, int(sizeof bytes));
            *name = QString::fromUtf8(line + 66, int(length - 66));
            return !name->isEmpty();
        }
    }
    return parseLineText(QString::fromUtf8(line, int(size)), digest, name);
}

// Hands each line of a manifest that is not empty to `take` (its bytes without the line break,
// and its number from 1), until `take` says false; false then. A byte-order mark before the first
// line is passed over.
template <typename Take>
bool forEachLine(const QByteArray& data, Take take)
{
    const char* p = data.constData();
    const char* const end = p + data.size();
    if (data.startsWith("\xEF\xBB\xBF"))
        p += 3;
    for (int number = 1; p < end; ++number) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        if (lineEnd > p && !take(p, qsizetype(lineEnd - p), number))
            return false;
        p = lineEnd + 1;
    }
    return true;
}

// Why a manifest name is not a bare file name of the unit's folder, or empty text when it is.
QString nameProblem(const QString& name)
{
    // An absolute path holds a slash on every system: it is a name with a path.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("имя с путём");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("имя «.» или «..»");
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char(':'))) // "C:name", "name:stream"
        return QStringLiteral("имя с «:»");
#endif
    if (HoldsLineBreakingCharacter(name) || name.contains(QChar(0x7f)))
        return QStringLiteral("управляющий символ в имени");
    return QString();
}

// A name or a path for a line of the report: control characters escaped.
QString shown(const QString& text)
{
    return ShownWithEscapes(text);
}

} // namespace

QString ManifestLine(const QByteArray& digest, const QString& name)
{
    const QString hex = QString::fromLatin1(digest.toHex());
    if (!name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('\n')))
        return hex + QStringLiteral("  ") + name;
    QString escapedName = name;
    escapedName.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escapedName.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('\\') + hex + QStringLiteral("  ") + escapedName;
}

QStringList ManifestNames(const QByteArray& data)
{
    QStringList names;
    const bool all = forEachLine(data, [&names](const char* line, qsizetype size, int) {
        QByteArray digest;
        QString name;
        if (!parseLine(line, size, &digest, &name))
            return false;
        names.append(name);
        return true;
    });
    return all ? names : QStringList();
}

bool WriteManifest(const QString& path, const QStringList& names, const QVector<QByteArray>& digests,
                   QString* error, QByteArray* written)
{
    if (names.size() != digests.size()) {
        if (error)
            *error = QStringLiteral("контрольных сумм %1, файлов %2").arg(digests.size()).arg(names.size());
        return false;
    }
    QByteArray out;
    out.reserve(names.size() * 100);
    for (int i = 0; i < names.size(); ++i) {
        if (digests.at(i).size() != 32) {
            if (error)
                *error = QStringLiteral("нет контрольной суммы файла %1").arg(names.at(i));
            return false;
        }
        // A name without a backslash or line break (every name Prepare gives) is written straight
        // into the manifest as ManifestLine() has it: the digest in lowercase hex, two spaces, the
        // name in UTF-8.
        const QString& name = names.at(i);
        const qsizetype at = out.size();
        char* end = nullptr;
        if (!name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('\n'))) {
            out.resize(at + 2 * 32 + 2 + Utf8BytesPerUnit * name.size() + 1);
            char* p = out.data() + at;
            static const char hexDigits[] = "0123456789abcdef";
            for (const char byte : digests.at(i)) {
                *p++ = hexDigits[uchar(byte) >> 4];
                *p++ = hexDigits[uchar(byte) & 0xf];
            }
            *p++ = ' ';
            *p++ = ' ';
            end = WriteUtf8(p, name);
        }
        if (end) {
            *end++ = '\n';
            out.resize(end - out.constData());
        } else {
            out.resize(at);
            out += ManifestLine(digests.at(i), name).toUtf8();
            out += '\n';
        }
    }
    if (!WriteWholeFile(path, out, error))
        return false;
    if (written)
        *written = out;
    return true;
}

VerifyResult VerifyFolder(const QString& folder)
{
    VerifyResult result;
    // The folder is listed once, to its end: an entry a failed read hid would be an extra file
    // that is never named.
    QVector<FolderEntry> entries;
    QString reason;
    switch (ReadFolderEntries(folder, &entries, &reason, FolderDetail::KindOnly)) {
    case FolderRead::Missing:
        result.problem = QStringLiteral("Нет папки %1.").arg(shown(native(folder)));
        return result;
    case FolderRead::Failed:
        result.problem = FolderNotReadMessage(folder, reason) + QStringLiteral(" Проверка не выполнена.");
        return result;
    case FolderRead::Done:
        break;
    }
    const QDir dir(folder);
    const QString own = QFileInfo(dir.absolutePath()).fileName() + QLatin1String(Suffix);
    QString manifestName;
    bool manifestIsLink = false;
    QStringList foreign; // "*_sha256.txt" files of another name
    for (const FolderEntry& entry : entries) {
        if (entry.name == own) {
            manifestName = own;
            manifestIsLink = entry.link;
        } else if (entry.type == FolderEntry::Regular && !entry.name.startsWith(QLatin1Char('.'))
                   && entry.name.endsWith(QLatin1String(Suffix), Qt::CaseInsensitive)) {
            foreign.append(entry.name);
        }
    }
    if (manifestName.isEmpty() && foreign.size() == 1) {
        manifestName = foreign.first();
        manifestIsLink = std::find_if(entries.cbegin(), entries.cend(), [&](const FolderEntry& entry) {
                             return entry.name == manifestName;
                         })->link;
    }
    if (manifestName.isEmpty()) {
        std::sort(foreign.begin(), foreign.end());
        QStringList names;
        for (const QString& name : foreign)
            names.append(shown(name));
        result.problem = foreign.isEmpty()
            ? QStringLiteral("В папке %1 нет манифеста *%2.").arg(shown(native(folder)), QLatin1String(Suffix))
            : QStringLiteral("В папке %1 нет манифеста %2, а других манифестов несколько (%3): неясно, по какому"
                             " проверять. Оставьте в папке один.")
                  .arg(shown(native(folder)), shown(own), names.join(QStringLiteral(", ")));
        return result;
    }
    result.manifest = dir.filePath(manifestName);
    if (manifestIsLink) {
        result.problem = QStringLiteral("Манифест %1 — ссылка, а не файл: он не прочитан.").arg(shown(native(result.manifest)));
        return result;
    }
    QByteArray bytes;
    if (!PlatformReadFileNoFollow(result.manifest, &bytes, &reason)) {
        result.problem = QStringLiteral("Манифест %1 не прочитан: %2").arg(shown(native(result.manifest)), reason);
        return result;
    }
    const QString stem = manifestName.left(manifestName.size() - int(qstrlen(Suffix)));
    // Each named file is found in the listing; a name the listing has not (another spelling of it
    // where the file system ignores letter case) is looked at on the disk. What is left of the
    // listing unnamed (the manifest and the certifying sheet aside) is extra.
    QHash<QString, int> listed;
    listed.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        listed.insert(entries.at(i).name, i);
    QVector<bool> named(entries.size(), false);
    for (const QString& name : {manifestName, stem + QStringLiteral("_элз.TXT")}) {
        const int at = listed.value(name, -1);
        if (at >= 0)
            named[at] = true;
    }
    // The files to hash, in the manifest's order, and the digests it gives them. Each is read by
    // its name in the folder, never through a link put there since, while the manifest is read on.
    QStringList files;
    QVector<QByteArray> expected;
    FolderHashing hashing(folder, int(bytes.size() / 67) + 1, false); // a line names one file in 67 bytes or more
    const bool parsed = forEachLine(bytes, [&](const char* line, qsizetype size, int number) {
        QByteArray digest;
        QString name;
        if (!parseLine(line, size, &digest, &name)) {
            result.problem = QStringLiteral("Манифест %1: строка %2 не в формате sha256sum.")
                                 .arg(shown(native(result.manifest)))
                                 .arg(number);
            return false;
        }
        ++result.listed;
        const QString why = nameProblem(name);
        if (!why.isEmpty()) {
            result.refused.append(QStringLiteral("%1 (строка %2: %3)").arg(shown(name)).arg(number).arg(why));
            return true;
        }
        const int at = listed.value(name, -1);
        bool link = false;
        bool file = false;
        if (at >= 0) {
            named[at] = true;
            link = entries.at(at).link;
            file = entries.at(at).type == FolderEntry::Regular;
        } else {
            const QFileInfo info(dir.filePath(name));
            link = info.isSymLink();
            file = info.isFile();
        }
        if (link)
            result.links.append(name);
        else if (!file)
            result.missing.append(name);
        else {
            files.append(name);
            expected.append(digest);
            hashing.add(name);
        }
        return true;
    });
    if (!parsed)
        return result;
    const QVector<FileDigest> digests = hashing.wait();
    for (int i = 0; i < files.size(); ++i) {
        if (!digests.at(i).read)
            result.unreadable.append(QStringLiteral("%1 (%2)").arg(shown(files.at(i)), digests.at(i).error));
        else if (digests.at(i).digest != expected.at(i))
            result.changed.append(files.at(i));
    }
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).type != FolderEntry::Folder && !named.at(i))
            result.extra.append(entries.at(i).name);
    std::sort(result.extra.begin(), result.extra.end());
    return result;
}

QStringList VerifyReport(const VerifyResult& result)
{
    if (!result.problem.isEmpty())
        return {result.problem};
    QStringList report;
    for (const QString& entry : result.refused)
        report.append(QStringLiteral("Недопустимое имя в манифесте, не проверено: %1").arg(entry));
    for (const QString& name : result.links)
        report.append(QStringLiteral("Ссылка, а не файл, не проверена: %1").arg(shown(name)));
    for (const QString& name : result.missing)
        report.append(QStringLiteral("Нет файла: %1").arg(shown(name)));
    for (const QString& entry : result.unreadable)
        report.append(QStringLiteral("Не прочитан, не проверен: %1").arg(entry));
    for (const QString& name : result.changed)
        report.append(QStringLiteral("Изменён: %1").arg(shown(name)));
    for (const QString& name : result.extra)
        report.append(QStringLiteral("Лишний файл: %1").arg(shown(name)));
    if (report.isEmpty())
        report.append(QStringLiteral("Все файлы (%1) совпадают с манифестом %2.")
                          .arg(result.listed)
                          .arg(shown(native(result.manifest))));
    return report;
}
