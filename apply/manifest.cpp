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
#include <QSet>

#include <algorithm>

namespace {

const char Suffix[] = "_sha256.txt";

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Reads one manifest line: "<64 hex>  <name>" or "<64 hex> *<name>", optionally escaped.
bool parseLine(QString line, QByteArray* digest, QString* name)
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

// Why a manifest name is not a bare file name of the unit's folder, or empty text when it is.
QString nameProblem(const QString& name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("имя с путём");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("имя «.» или «..»");
    if (QDir::isAbsolutePath(name))
        return QStringLiteral("полный путь");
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
    for (const QString& line : QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QByteArray digest;
        QString name;
        if (!parseLine(line, &digest, &name))
            return {};
        names.append(name);
    }
    return names;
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
    switch (ReadFolderEntries(folder, &entries, &reason)) {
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
    QSet<QString> named{manifestName, stem + QStringLiteral("_элз.TXT")};
    // Each named file is found in the listing; a name the listing has not (another spelling of it
    // where the file system ignores letter case) is looked at on the disk.
    QHash<QString, const FolderEntry*> listed;
    listed.reserve(entries.size());
    for (const FolderEntry& entry : entries)
        listed.insert(entry.name, &entry);
    Sha256 hash; // every file in turn
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        QByteArray expected;
        QString name;
        if (!parseLine(lines.at(i), &expected, &name)) {
            result.problem = QStringLiteral("Манифест %1: строка %2 не в формате sha256sum.")
                                 .arg(shown(native(result.manifest)))
                                 .arg(i + 1);
            return result;
        }
        ++result.listed;
        const QString why = nameProblem(name);
        if (!why.isEmpty()) {
            result.refused.append(QStringLiteral("%1 (строка %2: %3)").arg(shown(name)).arg(i + 1).arg(why));
            continue;
        }
        named.insert(name);
        const QString path = dir.filePath(name);
        const FolderEntry* const entry = listed.value(name);
        bool link = false;
        bool file = false;
        if (entry) {
            link = entry->link;
            file = entry->type == FolderEntry::Regular;
        } else {
            const QFileInfo info(path);
            link = info.isSymLink();
            file = info.isFile();
        }
        if (link) {
            result.links.append(name);
            continue;
        }
        if (!file) {
            result.missing.append(name);
            continue;
        }
        QByteArray actual;
        if (!hash.ofFile(path, &actual, &reason))
            result.unreadable.append(QStringLiteral("%1 (%2)").arg(shown(name), reason));
        else if (actual != expected)
            result.changed.append(name);
    }
    for (const FolderEntry& entry : entries)
        if (entry.type != FolderEntry::Folder && !named.contains(entry.name))
            result.extra.append(entry.name);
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
