// Checks of the scans themselves: empty or unreadable files, files that are not images of their
// extension, exact duplicates, and scans whose orientation or resolution stands out.

#include "plan/findings.h"
#include "plan/plan.h"
#include "plan/scanheader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

// A scan whose aspect ratio differs from the unit's median by this factor (or more) stands
// out: a turned page or a single page among spreads differs by about 2.
constexpr double kAspectFactor = 1.35;
// Pixel size (the square root of the area) this many times off the median: a preview or a
// scan at another resolution; a smaller sheet of the same unit stays well inside.
constexpr double kPixelFactor = 2.0;
// DPI this far off the median (300 among 600 is off, 300 among 305 is not).
constexpr double kDpiFactor = 1.15;
// With fewer scans than this in a group there is no "rest of the unit" to compare with.
constexpr int kMinGroup = 3;

QString Shown(const QString& path)
{
    return QStringLiteral("«%1»").arg(QDir::toNativeSeparators(path));
}

double Median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = int(values.size());
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool Outside(double value, double median, double factor)
{
    return median > 0 && value > 0 && (value >= median * factor || value * factor <= median);
}

QString Number(double value)
{
    return QLocale(QLocale::Russian).toString(value, 'f', value == std::floor(value) ? 0 : 2);
}

QString OrientationWord(double aspect, bool plural)
{
    if (aspect > 1.05)
        return plural ? QStringLiteral("альбомные") : QStringLiteral("альбомный");
    if (aspect < 0.95)
        return plural ? QStringLiteral("книжные") : QStringLiteral("книжный");
    return plural ? QStringLiteral("квадратные") : QStringLiteral("квадратный");
}

// A key of the file's bytes: of a sample (a few small blocks spread over the file, cheap to
// hash) or of all of them. Two scans of different pages differ in nearly every block, so the
// sample settles almost every pair of equal size, and only true copies are read whole.
QByteArray ContentKey(const QString& path, qint64 size, bool whole)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    if (whole) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (!hash.addData(&file))
            return QByteArray();
        return hash.result();
    }
    constexpr qint64 kBlock = 4 * 1024;
    constexpr int kSamples = 8;
    if (size <= kBlock * kSamples * 4)
        return QByteArray(); // small: hashed whole in the next stage
    QByteArray key;
    for (int i = 0; i < kSamples; ++i) {
        const qint64 at = (size - kBlock) * (i + 1) / kSamples;
        if (!file.seek(at))
            return QByteArray();
        const QByteArray block = file.read(kBlock);
        key += QByteArray::number(quint64(qHashBits(block.constData(), size_t(block.size()), 0x51f7u)), 16);
        key += ' ';
    }
    return key;
}

// Splits each group of entries by a key of their content; groups of one drop out.
QVector<QVector<int>> SplitBy(const QVector<QVector<int>>& groups,
                              const std::function<QByteArray(int)>& key)
{
    QVector<QVector<int>> out;
    for (const QVector<int>& group : groups) {
        QHash<QByteArray, QVector<int>> parts;
        QVector<QByteArray> order;
        for (int index : group) {
            const QByteArray k = key(index);
            if (!parts.contains(k))
                order.append(k);
            parts[k].append(index);
        }
        for (const QByteArray& k : order) {
            if (parts.value(k).size() > 1)
                out.append(parts.value(k));
        }
    }
    return out;
}

void CheckDuplicates(const Plan& plan, const QVector<bool>& readable, Findings& findings)
{
    QHash<qint64, QVector<int>> bySize;
    QVector<qint64> sizes;
    for (int i = 0; i < plan.entries.size(); ++i) {
        const qint64 size = plan.entries[i].size;
        if (size > 0 && readable[i]) {
            if (!bySize.contains(size))
                sizes.append(size);
            bySize[size].append(i);
        }
    }
    QVector<QVector<int>> groups;
    for (qint64 size : sizes) {
        if (bySize.value(size).size() > 1)
            groups.append(bySize.value(size));
    }
    if (groups.isEmpty())
        return;
    // Files of one size are compared by a sample of their bytes first, so that a unit of
    // uncompressed TIFFs (all of one size) is not read whole.
    groups = SplitBy(groups, [&](int i) {
        return ContentKey(plan.entries[i].source, plan.entries[i].size, false);
    });
    groups = SplitBy(groups, [&](int i) {
        const QByteArray key = ContentKey(plan.entries[i].source, plan.entries[i].size, true);
        // An unreadable file is never the copy of another.
        return key.isEmpty() ? QByteArray::number(i) : key;
    });
    for (const QVector<int>& group : groups) {
        const int first = group.first();
        for (int k = 1; k < group.size(); ++k) {
            const int i = group[k];
            findings.append({Finding::Duplicate, i,
                             QStringLiteral("%1: точная копия файла %2 — страница отсканирована дважды")
                                 .arg(Shown(plan.entries[i].source), Shown(plan.entries[first].source))});
        }
    }
}

} // namespace

Findings CheckScans(const Plan& plan, const QString& ext)
{
    Findings findings;
    const ScanHeader::Format expected = FormatOfExtension(ext);
    const int n = int(plan.entries.size());
    QVector<ScanHeader> headers(n);
    QVector<bool> readable(n, false);
    for (int i = 0; i < n; ++i) {
        const PlanEntry& entry = plan.entries[i];
        ScanHeader& h = headers[i];
        h = ReadScanHeader(entry.source, expected);
        readable[i] = h.status == ScanHeader::Ok;
        const QString file = Shown(entry.source);
        switch (h.status) {
        case ScanHeader::Ok:
            break;
        case ScanHeader::Empty:
            findings.append({Finding::EmptyFile, i, QStringLiteral("%1: %2").arg(file, h.problem)});
            break;
        case ScanHeader::Unreadable:
        case ScanHeader::WrongFormat:
            findings.append({Finding::NotAnImage, i, QStringLiteral("%1: %2").arg(file, h.problem)});
            break;
        case ScanHeader::Damaged:
            findings.append({Finding::Damaged, i, QStringLiteral("%1: %2").arg(file, h.problem)});
            break;
        }
    }

    CheckDuplicates(plan, readable, findings);

    // Orientation and pixel size are compared within scans of one kind: in a unit of spreads
    // the single pages (first page, reverse sides) are a group of their own.
    // Ordered maps: the warnings come in plan order, the same on every run.
    QMap<int, QVector<int>> groups;
    QMap<int, Finding> orientation; // entry -> its warning
    for (int i = 0; i < n; ++i) {
        if (readable[i] && headers[i].width > 0 && headers[i].height > 0)
            groups[plan.entries[i].side == PlanEntry::Spread ? 1 : 0].append(i);
    }
    QHash<int, QStringList> resolution; // entry -> reasons
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QVector<int>& group = it.value();
        if (group.size() < kMinGroup)
            continue;
        QVector<double> aspects, pixels;
        for (int i : group) {
            aspects.append(double(headers[i].shownWidth()) / headers[i].shownHeight());
            pixels.append(std::sqrt(double(headers[i].width) * headers[i].height));
        }
        const double aspect = Median(aspects);
        const double pixel = Median(pixels);
        int medianAt = 0; // a scan of the median's size, to name it
        for (int k = 0; k < group.size(); ++k) {
            if (std::abs(pixels[k] - pixel) < std::abs(pixels[medianAt] - pixel))
                medianAt = k;
        }
        const ScanHeader& typical = headers[group[medianAt]];
        for (int k = 0; k < group.size(); ++k) {
            const int i = group[k];
            const ScanHeader& h = headers[i];
            if (Outside(aspects[k], aspect, kAspectFactor)) {
                const bool turned = (aspects[k] > 1) != (aspect > 1);
                const QString what = !turned ? QStringLiteral("пропорции скана выделяются из остальных")
                    : aspects[k] < 1 ? QStringLiteral("одиночная страница среди разворотов или повёрнутый скан")
                                     : QStringLiteral("разворот среди одиночных страниц или повёрнутый скан");
                orientation.insert(i, {Finding::Orientation, i,
                                 QStringLiteral("%1: %2 — %3×%4 (%5), а у большинства сканов дела %6×%7 (%8)")
                                     .arg(Shown(plan.entries[i].source), what)
                                     .arg(h.shownWidth()).arg(h.shownHeight())
                                     .arg(OrientationWord(aspects[k], false))
                                     .arg(typical.shownWidth()).arg(typical.shownHeight())
                                     .arg(OrientationWord(aspect, true))});
            }
            if (Outside(pixels[k], pixel, kPixelFactor)) {
                resolution[i].append(QStringLiteral("размер %1×%2 пикселей, а у большинства сканов дела около %3×%4")
                                         .arg(h.width).arg(h.height).arg(typical.width).arg(typical.height));
            }
        }
    }
    for (const Finding& finding : orientation)
        findings.append(finding);
    QVector<double> dpis;
    for (int i = 0; i < n; ++i) {
        if (readable[i] && headers[i].dpiX > 0)
            dpis.append(headers[i].dpiX);
    }
    if (dpis.size() >= kMinGroup) {
        const double dpi = Median(dpis);
        for (int i = 0; i < n; ++i) {
            if (readable[i] && Outside(headers[i].dpiX, dpi, kDpiFactor)) {
                resolution[i].prepend(QStringLiteral("разрешение %1 dpi, а у остальных сканов дела %2 dpi")
                                          .arg(Number(headers[i].dpiX), Number(dpi)));
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        if (resolution.contains(i)) {
            findings.append({Finding::Resolution, i,
                             QStringLiteral("%1: %2").arg(Shown(plan.entries[i].source),
                                                          resolution.value(i).join(QStringLiteral("; ")))});
        }
    }
    return findings;
}
