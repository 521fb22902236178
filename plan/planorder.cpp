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
#include <utility>
#include <vector>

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
    const int count = int(naturalPaths.size());
    // The first path of each name (two folders may hold the same name: the order names the first).
    QHash<QStringView, int> byName;
    byName.reserve(count);
    for (int i = count - 1; i >= 0; --i)
        byName.insert(ScanFileNameView(naturalPaths.at(i)), i); // from the end: the first path is put in last

    // What the order makes of each scan, by its natural index.
    enum Place : char { Unnamed, Listed, Left };
    std::vector<char> place(size_t(count), Unnamed);
    QStringList gone, twice;
    QSet<QStringView> goneNames; // named, but no scan of the folder
    QVector<int> listed; // natural indexes in the order's numbering
    listed.reserve(order.numbered.size());
    for (const QString& name : order.numbered) {
        const auto it = byName.constFind(QStringView(name));
        if (it == byName.cend()) {
            if (goneNames.contains(QStringView(name))) {
                twice.append(name);
            } else {
                goneNames.insert(QStringView(name));
                gone.append(name);
            }
        } else if (place[size_t(it.value())] != Unnamed) {
            twice.append(name);
        } else {
            place[size_t(it.value())] = Listed;
            listed.append(it.value());
        }
    }
    for (const QString& name : order.leftOut) {
        const auto it = byName.constFind(QStringView(name));
        if (it == byName.cend()) {
            if (!goneNames.contains(QStringView(name))) {
                goneNames.insert(QStringView(name));
                gone.append(name);
            }
        } else if (place[size_t(it.value())] == Unnamed) { // numbered wins
            place[size_t(it.value())] = Left;
        }
    }

    // Scans the order does not name follow the scan that precedes them in the natural order
    // (or open the numbering). Walked in the natural order, the followers of each such scan are
    // one run of `fresh`: from[anchor + 1] .. from[next listed anchor + 1], anchor -1 the start.
    QVector<int> fresh;
    std::vector<int> runStart(size_t(count) + 1, 0);
    std::vector<int> runEnd(size_t(count) + 1, 0);
    int anchor = -1;
    for (int i = 0; i < count; ++i) {
        if (place[size_t(i)] == Listed) {
            anchor = i;
            runStart[size_t(anchor) + 1] = runEnd[size_t(anchor) + 1] = int(fresh.size());
        } else if (place[size_t(i)] == Unnamed) {
            fresh.append(i); // a run of new scans keeps its natural order
            runEnd[size_t(anchor) + 1] = int(fresh.size());
        }
    }
    QVector<int> numbered;
    numbered.reserve(count);
    const auto follow = [&](int after) {
        for (int k = runStart[size_t(after) + 1]; k < runEnd[size_t(after) + 1]; ++k)
            numbered.append(fresh.at(k));
    };
    follow(-1);
    for (int index : listed) {
        numbered.append(index);
        follow(index);
    }

    result.numbered.reserve(numbered.size());
    for (int index : numbered)
        result.numbered.append(naturalPaths.at(index));
    result.moved = OutOfOrder(numbered);
    for (int i = 0; i < count; ++i) {
        if (place[size_t(i)] == Left)
            result.leftOut.append(naturalPaths.at(i));
    }

    if (!fresh.isEmpty() && !order.numbered.isEmpty()) {
        QStringList freshNames;
        freshNames.reserve(fresh.size());
        for (int index : fresh)
            freshNames.append(ScanFileName(naturalPaths.at(index)));
        result.warnings.append(QStringLiteral("В папке исходных файлов есть сканы, которых нет в заданном порядке: %1. "
                                              "Они поставлены на свои места по естественному порядку; проверьте их.")
                                   .arg(NameList(freshNames)));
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

namespace {

// Whether a line of an order names a file within a folder.
bool HasFolderPart(QStringView line)
{
    for (const QChar c : line) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return true;
    }
    return false;
}

// The lines of a text, each a view into it, as a range for a loop: no list of them is made.
class TextLines {
public:
    explicit TextLines(QStringView text) : m_text(text) {}
    class const_iterator {
    public:
        const_iterator(QStringView text, qsizetype from) : m_text(text), m_from(from) { find(); }
        QStringView operator*() const { return m_text.mid(m_from, m_end - m_from); }
        const_iterator& operator++()
        {
            m_from = m_end + 1; // past the line and its '\n'
            find();
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_from != other.m_from; }

    private:
        void find()
        {
            if (m_from > m_text.size()) {
                m_end = m_from;
                return;
            }
            const qsizetype newline = m_text.indexOf(QLatin1Char('\n'), m_from);
            m_end = newline < 0 ? m_text.size() : newline;
        }
        QStringView m_text;
        qsizetype m_from;
        qsizetype m_end = 0;
    };
    const_iterator begin() const { return const_iterator(m_text, 0); }
    const_iterator end() const { return const_iterator(m_text, m_text.size() + 1); }

private:
    QStringView m_text;
};

// The order from the lines of its text, each line a view into it.
template <typename Lines>
bool OrderFromLineViews(const Lines& lines, const QStringList& naturalPaths, PlanOrder* order, QString* error)
{
    // Per scan name: whether a line has named it already.
    QHash<QStringView, bool> named;
    named.reserve(naturalPaths.size());
    for (const QString& path : naturalPaths)
        named.insert(ScanFileNameView(path), false);
    PlanOrder result;
    result.numbered.reserve(naturalPaths.size());
    for (QStringView line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const auto it = named.find(line);
        if (it != named.end() && it.value()) {
            *error = QStringLiteral("Скан «%1» назван в порядке дважды. Исправьте файл порядка.")
                         .arg(ShownWithEscapes(line.toString()));
            return false;
        }
        if (HasFolderPart(line)) {
            *error = QStringLiteral("В порядке «%1» — путь, а не имя файла: называйте сканы без папки. "
                                    "Исправьте файл порядка.")
                         .arg(ShownWithEscapes(line.toString()));
            return false;
        }
        if (it == named.end()) {
            *error = QStringLiteral("В папке исходных файлов нет скана «%1», названного в порядке. "
                                    "Исправьте файл порядка.")
                         .arg(ShownWithEscapes(line.toString()));
            return false;
        }
        it.value() = true;
        result.numbered.append(line.toString());
    }
    // Left out: the scans no line named, until every name is placed.
    for (const QString& path : naturalPaths) {
        if (result.numbered.size() + result.leftOut.size() == named.size())
            break;
        const auto it = named.find(ScanFileNameView(path));
        if (!it.value()) {
            it.value() = true;
            result.leftOut.append(ScanFileName(path));
        }
    }
    if (result.numbered.isEmpty()) {
        *error = QStringLiteral("Порядок не называет ни одного скана: переименовывать нечего.");
        return false;
    }
    *order = std::move(result);
    return true;
}

} // namespace

bool OrderFromLines(const QStringList& lines, const QStringList& naturalPaths, PlanOrder* order, QString* error)
{
    return OrderFromLineViews(lines, naturalPaths, order, error);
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
    const QString text = QString::fromUtf8(bytes);
    return OrderFromLineViews(TextLines(text), naturalPaths, order, error);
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
