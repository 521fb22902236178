#include "plan/sourcefiles.h"

#include "files/unitpaths.h"
#include "plan/folderentries.h"
#include "plan/plan.h"

#include <QStringBuilder>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

bool IsLineBreakingCharacter(QChar c)
{
    const ushort u = c.unicode();
    return u < 32 || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool HoldsLineBreakingCharacter(const QString& text)
{
    const QChar* const end = text.constData() + text.size();
    for (const QChar* c = text.constData(); c != end; ++c) {
        const ushort u = c->unicode();
        if (u < 32 || (u >= 0x85 && IsLineBreakingCharacter(*c)))
            return true;
    }
    return false;
}

QString ShownWithEscapes(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (!IsLineBreakingCharacter(c) && c.unicode() != 0x7f)
            shown += c;
        else if (c.unicode() < 0x100)
            shown += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
    return shown;
}

namespace {

// "*" followed by letters, digits, dots, "_" or "-" only.
bool isPlainEnding(const QString& mask)
{
    if (mask.size() < 2 || mask.at(0) != QLatin1Char('*'))
        return false;
    for (int i = 1; i < mask.size(); ++i) {
        const ushort u = mask.at(i).unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                           || u == '_' || u == '-';
        if (!plain)
            return false;
    }
    return true;
}

// Whether `name` ends with the ASCII `ending`, letters in either case. A name with a character
// beyond ASCII where the ending would be is left to the wildcard expression's own rules, which
// know letters such as the Kelvin sign that fold to ASCII ones.
int endingMatch(const QString& name, const QString& ending)
{
    if (name.size() < ending.size())
        return 0;
    const QChar* tail = name.constData() + (name.size() - ending.size());
    for (int i = 0; i < ending.size(); ++i) {
        ushort a = tail[i].unicode();
        if (a >= 0x80)
            return -1;
        ushort b = ending.at(i).unicode();
        if (a >= 'A' && a <= 'Z')
            a = ushort(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = ushort(b - 'A' + 'a');
        if (a != b)
            return 0;
    }
    return 1;
}

QString refused(const QString& folder, const QString& name, const QString& why)
{
    const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    return QStringLiteral("Файл «%1» в папке исходных файлов %2. Уберите или переименуйте его: "
                          "план не составлен.")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QStringList ListSourceFiles(const QString& front, const QString& ext, QHash<QString, SourceFileInfo>* info,
                            QString* problem)
{
    // A mask "*" + a plain ASCII ending (the usual "*.JPG") is an ending compared without regard to
    // case; any other mask goes through a wildcard expression.
    struct Mask {
        QRegularExpression expression;
        QString ending; // empty when the mask is not "*" + a plain ending
    };
    QVector<Mask> masks;
    for (const QString& mask : (QStringLiteral("*.") + ext).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        masks.append(Mask{QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                             QRegularExpression::CaseInsensitiveOption),
                          isPlainEnding(mask) ? mask.mid(1) : QString()});
    }
    const auto matches = [&masks](const QString& name) {
        for (const Mask& mask : masks) {
            const int byEnding = mask.ending.isEmpty() ? -1 : endingMatch(name, mask.ending);
            if (byEnding == 1 || (byEnding < 0 && mask.expression.match(name).hasMatch()))
                return true;
        }
        return false;
    };

    // "A;B" lists both folders; an empty text lists the working folder.
    const QStringList folders = front.isEmpty() ? QStringList{QString()}
                                                : front.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QSet<QString> seen;
    QStringList entries;
    const auto fail = [&](const QString& message) {
        if (problem)
            *problem = message;
        if (info)
            info->clear();
        return QStringList();
    };
    for (const QString& folder : folders) {
        QVector<FolderEntry> items;
        QString reason;
        const FolderRead read = ReadFolderEntries(folder, &items, &reason);
        if (read == FolderRead::Missing)
            continue; // a folder that does not exist gives nothing
        if (read == FolderRead::Failed) // a part of a listing would number every later scan wrongly
            return fail(FolderNotReadMessage(folder, reason) + QStringLiteral(" План не составлен."));
        const QString key = FolderKey(folder);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString prefix = folder.isEmpty() ? QString() : folder + QDir::separator();
        entries.reserve(entries.size() + items.size());
        if (info)
            info->reserve(info->size() + items.size());
        for (const FolderEntry& item : items) {
            if (item.type == FolderEntry::Folder || !matches(item.name))
                continue;
            if (!item.validName) {
                return fail(refused(folder, item.shownName,
                                    QStringLiteral("назван не в кодировке системы (UTF-8)")));
            }
            if (HoldsLineBreakingCharacter(item.name)
                || (item.name.contains(QLatin1Char('<')) && item.name.contains(PlanSeparator()))) {
                return fail(refused(folder, ShownWithEscapes(item.name),
                                    QStringLiteral("содержит в имени перевод строки, управляющий символ "
                                                   "или « <=> »")));
            }
            if (item.type == FolderEntry::Unreadable)
                return fail(refused(folder, item.name, QStringLiteral("не читается (возможно, это битая ссылка)")));
            if (item.type != FolderEntry::Regular) {
                return fail(refused(folder, item.name,
                                    QStringLiteral("не является обычным файлом (это канал, сокет или устройство)")));
            }
            if (item.modifiedMs <= 0) { // the journal could not tell the planned scan from another
                return fail(refused(folder, item.name,
                                    QStringLiteral("помечен временем изменения не позже 1 января 1970 года (задайте "
                                                   "ему настоящее время)")));
            }
            // QString % QString would copy the prefix and grow it: one string of the exact size here.
            entries.append(prefix % QStringView(item.name));
            if (info) {
                SourceFileInfo i;
                i.size = item.size;
                i.modifiedMs = item.modifiedMs;
                i.link = item.link;
                info->insert(entries.last(), i);
            }
        }
    }
    return entries;
}

QString FolderNotReadMessage(const QString& folder, const QString& reason)
{
    return QStringLiteral("Папка «%1» не прочитана до конца: %2.")
        .arg(ShownWithEscapes(QDir::toNativeSeparators(folder.isEmpty() ? QStringLiteral(".") : folder)), reason);
}

bool SourcesUnchanged(const Plan& plan, const QString& front, const QString& ext)
{
    QHash<QString, SourceFileInfo> now;
    const QStringList files = ListSourceFiles(front, ext, &now);
    // The scans left out of the plan are listed too: they must still be there, but Rename never
    // touches them, so their sizes and times do not matter.
    if (files.size() != plan.entries.size() + plan.leftOut.size())
        return false;
    for (const QString& path : plan.leftOut) {
        if (!now.contains(path))
            return false;
    }
    for (const PlanEntry& entry : plan.entries) {
        const auto it = now.constFind(entry.source);
        if (it == now.cend() || it->size != entry.size || it->modifiedMs != entry.modifiedMs || it->link != entry.link
            || entry.size < 0)
            return false;
    }
    return true;
}

QString FolderKey(const QString& folder)
{
    const QFileInfo info(folder.isEmpty() ? QStringLiteral(".") : folder);
    QString key = info.canonicalFilePath();
    if (key.isEmpty())
        key = info.absoluteFilePath();
    return PathTextKey(key);
}
