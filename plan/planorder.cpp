#include "plan/planorder.h"

#include "files/platform.h"

#include "plan/naturalorder.h"
#include "plan/plan.h"
#include "plan/sourcefiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Names in a warning: the first few, then how many more.
QString NameList(const QStringList& names)
{
    constexpr int shown = 10;
    QStringList quoted;
    for (const QString& name : names.mid(0, shown))
        quoted.append(QStringLiteral("«%1»").arg(ShownWithEscapes(name)));
    QString text = quoted.join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" и ещё %1").arg(names.size() - shown);
    return text;
}

// Marks the scans that are out of the natural order: all but one longest run of scans that
// keep their natural order among themselves. A scan moved from the end to third place is the
// one marked, not every scan after it.
QVector<bool> OutOfOrder(const QVector<int>& naturalIndex)
{
    const int n = int(naturalIndex.size());
    QVector<int> tails;        // positions: the run of each length with the smallest last index
    QVector<int> before(n, -1); // the previous position in the best run ending here
    for (int i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), naturalIndex.at(i),
                                         [&naturalIndex](int position, int value) { return naturalIndex.at(position) < value; });
        const int length = int(at - tails.begin());
        if (length > 0)
            before[i] = tails.at(length - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QVector<bool> moved(n, true);
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before.at(i))
        moved[i] = false;
    return moved;
}

QStringList Without(const QStringList& list, const QSet<QString>& names)
{
    QStringList kept;
    kept.reserve(list.size());
    for (const QString& name : list) {
        if (!names.contains(name))
            kept.append(name);
    }
    return kept;
}

} // namespace

QStringView ScanFileNameView(const QString& path)
{
    return QStringView(path).mid(path.lastIndexOf(QDir::separator()) + 1);
}

QString ScanFileName(const QString& path)
{
    return ScanFileNameView(path).toString();
}

ArrangedScans ArrangeScans(const QStringList& naturalPaths, const PlanOrder& order)
{
    ArrangedScans result;
    if (order.isNatural()) {
        result.numbered = naturalPaths;
        result.moved = QVector<bool>(naturalPaths.size(), false);
        return result;
    }
    // The first path of each name (two folders may hold the same name: the order names the first).
    const int count = int(naturalPaths.size());
    QHash<QStringView, int> byName;
    byName.reserve(count);
    for (int i = count - 1; i >= 0; --i)
        byName.insert(ScanFileNameView(naturalPaths.at(i)), i);

    // What the order makes of each scan, by its place in the natural order.
    enum Placed : char { NotNamed, Numbered, LeftOut };
    QVector<char> placed(count, NotNamed);
    QStringList gone, twice;
    QSet<QString> goneNamed; // names that name no scan, once given
    QVector<int> listed;     // natural indexes in the order's numbering
    listed.reserve(order.numbered.size());
    for (const QString& name : order.numbered) {
        const auto it = byName.constFind(QStringView(name));
        if (it == byName.cend()) {
            if (goneNamed.contains(name)) {
                twice.append(name);
            } else {
                goneNamed.insert(name);
                gone.append(name);
            }
        } else if (placed.at(it.value()) != NotNamed) {
            twice.append(name);
        } else {
            placed[it.value()] = Numbered;
            listed.append(it.value());
        }
    }
    for (const QString& name : order.leftOut) {
        const auto it = byName.constFind(QStringView(name));
        if (it == byName.cend()) {
            if (!goneNamed.contains(name)) {
                goneNamed.insert(name);
                gone.append(name);
            }
        } else if (placed.at(it.value()) == NotNamed) {
            placed[it.value()] = LeftOut; // numbered wins
        }
    }

    // Scans the order does not name follow the scan that precedes them in the natural order
    // (or open the numbering): anchor -1 is the start.
    QHash<int, QVector<int>> followers;
    QStringList fresh;
    int anchor = -1;
    for (int i = 0; i < count; ++i) {
        if (placed.at(i) == Numbered) {
            anchor = i;
        } else if (placed.at(i) == NotNamed) {
            followers[anchor].append(i); // a run of new scans keeps its natural order
            fresh.append(ScanFileName(naturalPaths.at(i)));
        }
    }
    QVector<int> numbered;
    if (followers.isEmpty()) {
        numbered = listed;
    } else {
        numbered.reserve(count);
        numbered += followers.value(-1);
        for (int index : listed) {
            numbered.append(index);
            numbered += followers.value(index);
        }
    }

    result.numbered.reserve(numbered.size());
    for (int index : numbered)
        result.numbered.append(naturalPaths.at(index));
    result.moved = OutOfOrder(numbered);
    for (int i = 0; i < count; ++i) {
        if (placed.at(i) == LeftOut)
            result.leftOut.append(naturalPaths.at(i));
    }

    if (!fresh.isEmpty() && !order.numbered.isEmpty()) {
        result.warnings.append(QStringLiteral("В папке исходных файлов есть сканы, которых нет в заданном порядке: %1. "
                                              "Они поставлены на свои места по естественному порядку; проверьте их.")
                                   .arg(NameList(fresh)));
    }
    if (!gone.isEmpty()) {
        result.warnings.append(QStringLiteral("Заданный порядок называет сканы, которых нет в папке исходных файлов: %1. "
                                              "Они убраны из порядка.")
                                   .arg(NameList(gone)));
    }
    if (!twice.isEmpty()) {
        result.warnings.append(QStringLiteral("Заданный порядок называет сканы дважды: %1. Оставлено первое место.")
                                   .arg(NameList(twice)));
    }
    return result;
}

bool OrderFromLines(const QStringList& lines, const QStringList& naturalPaths, PlanOrder* order, QString* error)
{
    QSet<QString> scans;
    for (const QString& path : naturalPaths)
        scans.insert(ScanFileName(path));
    PlanOrder result;
    QSet<QString> named;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (named.contains(line)) {
            *error = QStringLiteral("Скан «%1» назван в порядке дважды. Исправьте файл порядка.").arg(ShownWithEscapes(line));
            return false;
        }
        if (line.contains(QLatin1Char('/')) || line.contains(QLatin1Char('\\'))) {
            *error = QStringLiteral("В порядке «%1» — путь, а не имя файла: называйте сканы без папки. "
                                    "Исправьте файл порядка.")
                         .arg(ShownWithEscapes(line));
            return false;
        }
        if (!scans.contains(line)) {
            *error = QStringLiteral("В папке исходных файлов нет скана «%1», названного в порядке. "
                                    "Исправьте файл порядка.")
                         .arg(ShownWithEscapes(line));
            return false;
        }
        named.insert(line);
        result.numbered.append(line);
    }
    for (const QString& path : naturalPaths) {
        const QString name = ScanFileName(path);
        if (!named.contains(name)) {
            named.insert(name);
            result.leftOut.append(name);
        }
    }
    if (result.numbered.isEmpty()) {
        *error = QStringLiteral("Порядок не называет ни одного скана: переименовывать нечего.");
        return false;
    }
    *order = result;
    return true;
}

bool ReadOrderFile(const QString& path, const QStringList& naturalPaths, PlanOrder* order, QString* error)
{
    // An order is a short list of names: a file far larger than any such list is refused, and so
    // is anything but a regular file (a FIFO would never end, a device never stop).
    QByteArray bytes;
    QString reason;
    if (!PlatformReadRegularFile(path, &bytes, &reason)) {
        *error = QStringLiteral("Не удалось прочитать файл порядка «%1»: %2.")
                     .arg(ShownWithEscapes(QDir::toNativeSeparators(path)), reason);
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return OrderFromLines(QString::fromUtf8(bytes).split(QLatin1Char('\n')), naturalPaths, order, error);
}

PlanOrder OrderOfPlan(const Plan& plan)
{
    PlanOrder order;
    for (const PlanEntry& entry : plan.entries)
        order.numbered.append(ScanFileName(entry.source));
    for (const QString& path : plan.leftOut)
        order.leftOut.append(ScanFileName(path));
    return Simplified(order);
}

PlanOrder MoveScans(const PlanOrder& order, const QStringList& names, int before)
{
    const QSet<QString> moving(names.cbegin(), names.cend());
    QStringList moved;
    for (const QString& name : order.numbered) {
        if (moving.contains(name))
            moved.append(name);
    }
    if (moved.isEmpty())
        return order;
    before = qBound(0, before, int(order.numbered.size()));
    // The place is counted among the scans that stay.
    int stays = 0;
    for (int i = 0; i < before; ++i) {
        if (!moving.contains(order.numbered.at(i)))
            ++stays;
    }
    PlanOrder result = order;
    result.numbered = Without(order.numbered, moving);
    for (int i = 0; i < moved.size(); ++i)
        result.numbered.insert(stays + i, moved.at(i));
    return result;
}

PlanOrder LeaveOut(const PlanOrder& order, const QStringList& names)
{
    const QSet<QString> leaving(names.cbegin(), names.cend());
    PlanOrder result = order;
    result.numbered = Without(order.numbered, leaving);
    for (const QString& name : order.numbered) {
        if (leaving.contains(name) && !result.leftOut.contains(name))
            result.leftOut.append(name);
    }
    return result;
}

PlanOrder ReturnToPlan(const PlanOrder& order, const QStringList& names)
{
    QStringList natural = order.numbered + order.leftOut;
    SortNaturally(natural);
    QHash<QString, int> naturalIndex;
    for (int i = 0; i < natural.size(); ++i)
        naturalIndex.insert(natural.at(i), i);

    PlanOrder result = order;
    QStringList returning;
    for (const QString& name : order.leftOut) {
        if (names.contains(name))
            returning.append(name);
    }
    result.leftOut = Without(order.leftOut, QSet<QString>(returning.cbegin(), returning.cend()));
    for (const QString& name : returning) {
        // After the numbered scan that comes last before it in the natural order.
        const int own = naturalIndex.value(name);
        int at = 0, best = -1;
        for (int i = 0; i < result.numbered.size(); ++i) {
            const int index = naturalIndex.value(result.numbered.at(i), -1);
            if (index < own && index > best) {
                best = index;
                at = i + 1;
            }
        }
        result.numbered.insert(at, name);
    }
    return result;
}

PlanOrder Simplified(const PlanOrder& order)
{
    if (!order.leftOut.isEmpty())
        return order;
    return IsSortedNaturally(order.numbered) ? PlanOrder() : order;
}
