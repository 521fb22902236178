// Checks of the scans themselves: empty or unreadable files, files that are not images of their
// extension, exact duplicates, and scans whose orientation or resolution stands out.

#include "plan/findings.h"
#include "plan/plan.h"
#include "plan/scanfile.h"
#include "plan/scanheader.h"
#include "files/sharedwork.h"
#include "files/sha256.h"

#include <QStringBuilder>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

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
    return QStringLiteral("«") % QDir::toNativeSeparators(path) % QStringLiteral("»");
}

double Median(QVector<double> values)
{
    // The middle value put in place, and for an even count the largest of the values before it.
    const int n = int(values.size());
    const auto middle = values.begin() + n / 2;
    std::nth_element(values.begin(), middle, values.end());
    return n % 2 ? *middle : (*std::max_element(values.begin(), middle) + *middle) / 2;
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

// What the duplicate check keeps of one scan while its header is read: for a small file the
// digest of all its bytes, for a larger one a key of its head. Taken only for files whose size
// another file has.
struct ContentKeys {
    bool taken = false;
    bool whole = false;   // `key` is the digest of the whole file
    QByteArray key;
};

// The scans of one folder, opened relative to it.
class FolderOfScans {
public:
    // Opens the scan at `source`, keeping the folder of the previous one open.
    bool open(ScanFile& file, const QString& source)
    {
        int cut = int(source.lastIndexOf(QLatin1Char('/')));
#ifdef Q_OS_WIN
        cut = qMax(cut, int(source.lastIndexOf(QLatin1Char('\\'))));
#endif
        // The folder text as listed ("/scan.jpg" lies in "/"), and the file name.
        const QStringView folder = cut < 0 ? QStringView() : QStringView(source).left(qMax(cut, 1));
        const QStringView name = QStringView(source).mid(cut + 1);
        if (!m_folder || folder != m_folderText) {
            m_folderText = folder.toString();
            m_folder = std::make_unique<ScanFolder>(m_folderText);
        }
        if (name.isEmpty() || !m_folder->isOpen())
            return file.open(nullptr, source);
        return file.open(m_folder.get(), name);
    }

private:
    std::unique_ptr<ScanFolder> m_folder;
    QString m_folderText;
};

quint64 KeyOf(const char* data, qint64 size, quint64 seed)
{
    return quint64(qHashBits(data, size_t(size), size_t(seed)));
}

// A key of a sample of the file's bytes: a few small blocks spread over it. Two scans of
// different pages differ in nearly every block, so the sample settles almost every pair whose
// heads agree, and only true copies are compared whole. Empty when the file cannot be read.
QByteArray SampleKey(FolderOfScans& folders, const QString& source, qint64 size)
{
    constexpr qint64 kBlock = 4 * 1024;
    constexpr int kSamples = 8;
    ScanFile file;
    if (!folders.open(file, source))
        return QByteArray();
    QByteArray block(int(kBlock), Qt::Uninitialized);
    quint64 key = 0x51f7u;
    for (int i = 0; i < kSamples; ++i) {
        const qint64 at = (size - kBlock) * (i + 1) / kSamples;
        if (file.readAt(at, block.data(), kBlock) != kBlock)
            return QByteArray();
        key = KeyOf(block.constData(), kBlock, key);
    }
    return QByteArray::number(key, 16);
}

// Splits each group of entries by a key of their content; groups of one drop out.
QVector<QVector<int>> SplitBy(const QVector<QVector<int>>& groups,
                              const std::function<QByteArray(int)>& key)
{
    QVector<QVector<int>> out;
    for (const QVector<int>& group : groups) {
        // A key seen once keeps only its file's place in the group (as -1 - place); a list is made
        // when a second file has it: most keys of a folder of scans are never seen twice.
        QHash<QByteArray, int> seen;
        seen.reserve(group.size());
        QVector<QPair<int, QVector<int>>> parts; // the place of the first file, the files
        for (int place = 0; place < group.size(); ++place) {
            const int index = group.at(place);
            const QByteArray k = key(index);
            const auto it = seen.find(k);
            if (it == seen.end()) {
                seen.insert(k, -1 - place);
            } else if (*it < 0) {
                parts.append({-1 - *it, QVector<int>{group.at(-1 - *it), index}});
                *it = int(parts.size()) - 1;
            } else {
                parts[*it].second.append(index);
            }
        }
        // In the order of the keys' first files, as the group lists them.
        std::sort(parts.begin(), parts.end(),
                  [](const QPair<int, QVector<int>>& a, const QPair<int, QVector<int>>& b) { return a.first < b.first; });
        for (const auto& part : parts)
            out.append(part.second);
    }
    return out;
}

// At most this many files of one group are compared side by side, each open.
constexpr int kMaxOpenAtOnce = 32;

// Files of one size whose samples agree, compared block by block from the start: the group
// splits at the first block where its files differ, and a file left alone is not read further.
// Returns the groups whose files hold the same bytes throughout.
QVector<QVector<int>> SameBytes(FolderOfScans& folders, const QStringList& sources, const QVector<int>& group,
                               qint64 size)
{
    constexpr qint64 kBlock = 4 * 1024 * 1024;
    std::vector<std::unique_ptr<ScanFile>> files;
    QVector<QVector<int>> classes(1);
    QHash<int, int> slot; // entry -> its file
    for (int i : group) {
        auto file = std::make_unique<ScanFile>();
        if (folders.open(*file, sources[i])) { // an unreadable file is never a copy
            slot.insert(i, int(files.size()));
            files.push_back(std::move(file));
            classes[0].append(i);
        }
    }
    std::vector<QByteArray> blocks(files.size());
    for (qint64 at = 0; at < size; at += kBlock) {
        const qint64 len = qMin(kBlock, size - at);
        QVector<QVector<int>> next;
        for (const QVector<int>& members : classes) {
            if (members.size() < 2)
                continue;
            QVector<QVector<int>> parts; // each led by its first member's block
            for (int i : members) {
                QByteArray& block = blocks[size_t(slot.value(i))];
                block.resize(int(len));
                if (files[size_t(slot.value(i))]->readAt(at, block.data(), len) != len)
                    continue;
                bool placed = false;
                for (QVector<int>& part : parts) {
                    const QByteArray& lead = blocks[size_t(slot.value(part.first()))];
                    if (std::memcmp(lead.constData(), block.constData(), size_t(len)) == 0) {
                        part.append(i);
                        placed = true;
                        break;
                    }
                }
                if (!placed)
                    parts.append(QVector<int>{i});
            }
            for (const QVector<int>& part : parts) {
                if (part.size() > 1)
                    next.append(part);
                else
                    files[size_t(slot.value(part.first()))]->close();
            }
        }
        classes = next;
        if (classes.isEmpty())
            break;
    }
    return classes;
}

// The files that share their size with another (those that `counted` takes), as groups of indexes,
// each in index order, the groups in the order of their first file.
QVector<QVector<int>> SizeGroups(const QVector<qint64>& sizes, const std::function<bool(int)>& counted)
{
    std::vector<std::pair<qint64, int>> bySize; // (size, index): one sort, no table of every size
    bySize.reserve(size_t(sizes.size()));
    for (int i = 0; i < sizes.size(); ++i) {
        if (counted(i))
            bySize.emplace_back(sizes[i], i);
    }
    std::sort(bySize.begin(), bySize.end());
    QVector<QVector<int>> groups;
    for (size_t k = 0; k < bySize.size();) {
        size_t end = k + 1;
        while (end < bySize.size() && bySize[end].first == bySize[k].first)
            ++end;
        if (end - k > 1) {
            QVector<int> group;
            group.reserve(int(end - k));
            for (size_t j = k; j < end; ++j)
                group.append(bySize[j].second);
            groups.append(group);
        }
        k = end;
    }
    std::sort(groups.begin(), groups.end(),
              [](const QVector<int>& a, const QVector<int>& b) { return a.first() < b.first(); });
    return groups;
}

// The scans that hold the same bytes, as groups of indexes into `sources`, each in the order of
// `sources`.
QVector<QVector<int>> SameBytesGroups(const QStringList& sources, const QVector<bool>& readable,
                                      const QVector<qint64>& sizes, const QVector<ContentKeys>& keys)
{
    // A file whose bytes were not read for a key is never a copy: only those read are grouped.
    QVector<QVector<int>> shared =
        SizeGroups(sizes, [&](int i) { return sizes[i] > 0 && readable[i] && keys[i].taken; });
    if (shared.isEmpty())
        return {};
    FolderOfScans folders;
    // First by the bytes already read: the digest of a small file settles it; the head of a
    // larger one is a first sample.
    shared = SplitBy(shared, [&](int i) { return keys[i].key; });
    QVector<QVector<int>> same;
    QVector<QVector<int>> large;
    Sha256 hash;
    for (const QVector<int>& group : shared)
        (keys[group.first()].whole ? same : large).append(group);
    // Files of one size are compared by a sample of their bytes next, so that a unit of
    // uncompressed TIFFs (all of one size) is not read whole.
    large = SplitBy(large, [&](int i) {
        const QByteArray key = SampleKey(folders, sources[i], sizes[i]);
        return key.isEmpty() ? QByteArray::number(i) : key;
    });
    for (const QVector<int>& group : large) {
        if (group.size() <= kMaxOpenAtOnce) {
            same += SameBytes(folders, sources, group, sizes[group.first()]);
            continue;
        }
        // More files than can be open together: each is read once for its digest.
        same += SplitBy({group}, [&](int i) {
            QByteArray digest;
            return hash.ofFile(sources[i], &digest) ? digest : QByteArray::number(i);
        });
    }
    return same;
}

} // namespace

namespace {

// What reading found of each scan: the plan's scans in plan order, then those left out of it.
struct ScansRead {
    QStringList sources;
    QVector<ScanHeader> headers;
    QVector<int> sameBytes; // scans with the same number hold the same bytes; -1: no copy
};

bool ReadAll(const Plan& plan, const QString& ext, const std::function<bool()>& cancelled, ScansRead* read)
{
    const ScanHeader::Format expected = FormatOfExtension(ext);
    // The numbered scans and the left-out ones: a scan brought back into the plan is judged
    // without being read then.
    QStringList& sources = read->sources;
    QVector<qint64> listed;
    sources.reserve(plan.entries.size() + plan.leftOut.size());
    listed.reserve(plan.entries.size() + plan.leftOut.size());
    for (const PlanEntry& entry : plan.entries) {
        sources.append(entry.source);
        listed.append(entry.size);
    }
    for (const QString& source : plan.leftOut) {
        sources.append(source);
        listed.append(-1);
    }
    const int n = int(sources.size());
    QVector<ScanHeader>& headers = read->headers;
    headers.resize(n);
    QVector<bool> readable(n, false);
    QVector<qint64> sizes(n, -1);
    QVector<ContentKeys> keys(n);
    // Sizes another file has too (from the listing): only such files are looked at for copies.
    QVector<bool> sizeShared(n, false);
    for (const QVector<int>& group : SizeGroups(listed, [](int) { return true; })) {
        for (int i : group)
            sizeShared[i] = true;
    }
    // Each reader has buffers, a hash and an open folder of its own, takes the next scan not yet
    // taken and writes what it finds at that scan's place: the outcome is the same whichever reader
    // took which scan.
    ScanHeader* const headerAt = headers.data();
    bool* const readableAt = readable.data();
    qint64* const sizeAt = sizes.data();
    ContentKeys* const keyAt = keys.data();
    const QStringList& sourceAt = sources; // read only, from every reader
    const qint64* const listedAt = listed.constData();
    const bool* const sizeSharedAt = sizeShared.constData();
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    const auto readScans = [&](bool asksToStop) {
        FolderOfScans folders;
        ScanFile file;
        ScanBytes bytes(file, -1); // its buffers serve every scan it takes
        Sha256 digest;             // and this hash every small one
        for (;;) {
            if (asksToStop && cancelled && cancelled())
                stop = true;
            if (stop.load(std::memory_order_relaxed))
                return;
            const int i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n)
                return;
            const qint64 size = listedAt[i];
            ScanHeader& h = headerAt[i];
            sizeAt[i] = size;
            if (size == 0) {
                h = EmptyScanHeader(); // the listing says so: nothing to open
            } else if (!folders.open(file, sourceAt[i])) {
                h.status = ScanHeader::Unreadable;
                h.problem = QStringLiteral("файл не читается: %1").arg(file.errorString());
            } else {
                bytes.restart(size);
                if (!bytes.readHead(expected == ScanHeader::Tiff ? ScanBytes::TiffHeadBytes : ScanBytes::HeadBytes)) {
                    h.status = ScanHeader::Unreadable;
                    h.problem = QStringLiteral("файл не читается: %1").arg(bytes.error());
                } else {
                    h = ReadScanHeader(bytes, expected);
                    sizeAt[i] = bytes.size();
                    if (h.status == ScanHeader::Ok && (size < 0 || sizeAt[i] != size || sizeSharedAt[i])) {
                        ContentKeys& k = keyAt[i];
                        k.taken = true;
                        k.whole = bytes.whole();
                        if (k.whole) {
                            digest.addData(bytes.head().constData(), bytes.head().size());
                            k.key = digest.result();
                        } else {
                            k.key = QByteArray::number(KeyOf(bytes.head().constData(), bytes.head().size(), 0x6a09u), 16);
                        }
                    }
                }
                file.close();
            }
            readableAt[i] = h.status == ScanHeader::Ok;
        }
    };
    // A unit of many scans is read by this thread and a few helpers. Only this thread asks whether
    // to stop; the helpers stop before their next scan.
    WorkWithHelpers(HelpersFor(n), readScans);
    if (stop)
        return false;
    if (cancelled && cancelled())
        return false;
    read->sameBytes.fill(-1, n);
    const QVector<QVector<int>> same = SameBytesGroups(sources, readable, sizes, keys);
    for (int group = 0; group < same.size(); ++group) {
        for (int i : same[group])
            read->sameBytes[i] = group;
    }
    return true;
}

// The findings of the plan's scans from their headers and copies (an entry each, in plan order).
Findings Judge(const Plan& plan, const QVector<ScanHeader>& headers, const QVector<int>& sameBytes);

} // namespace

ScanReadings ReadScans(const Plan& plan, const QString& ext, const std::function<bool()>& cancelled)
{
    ScanReadings readings;
    ScansRead read;
    if (!ReadAll(plan, ext, cancelled, &read))
        return readings;
    readings.ext = ext;
    readings.scans.reserve(read.sources.size());
    for (int i = 0; i < read.sources.size(); ++i)
        readings.scans.insert(read.sources[i], ScanReadings::Scan{read.headers[i], read.sameBytes[i]});
    readings.complete = true;
    return readings;
}

bool ReadingsCover(const ScanReadings& readings, const Plan& plan, const QString& ext)
{
    if (!readings.complete || readings.ext != ext)
        return false;
    for (const PlanEntry& entry : plan.entries) {
        if (!readings.scans.contains(entry.source))
            return false;
    }
    return true;
}

Findings CheckScans(const Plan& plan, const QString& ext, const std::function<bool()>& cancelled)
{
    // Judged from what was read, scan by scan in plan order: no table by path in between.
    ScansRead read;
    if (!ReadAll(plan, ext, cancelled, &read))
        return Findings();
    return Judge(plan, read.headers, read.sameBytes);
}

Findings JudgeScans(const Plan& plan, const ScanReadings& readings)
{
    const int n = int(plan.entries.size());
    QVector<ScanHeader> headers(n);
    QVector<int> sameBytes(n, -1);
    for (int i = 0; i < n; ++i) {
        const auto scan = readings.scans.constFind(plan.entries[i].source);
        if (scan == readings.scans.cend())
            continue; // never read: judged as a scan that cannot be read
        headers[i] = scan->header;
        sameBytes[i] = scan->sameBytes;
    }
    return Judge(plan, headers, sameBytes);
}

namespace {

Findings Judge(const Plan& plan, const QVector<ScanHeader>& headers, const QVector<int>& sameBytes)
{
    Findings findings;
    const int n = int(plan.entries.size());
    QVector<bool> readable(n, false);
    for (int i = 0; i < n; ++i) {
        const PlanEntry& entry = plan.entries[i];
        const ScanHeader& h = headers[i];
        readable[i] = h.status == ScanHeader::Ok;
        if (h.status == ScanHeader::Ok)
            continue;
        const QString shown = Shown(entry.source);
        switch (h.status) {
        case ScanHeader::Ok:
            break;
        case ScanHeader::Empty:
            findings.append({Finding::EmptyFile, i, shown % QLatin1String(": ") % h.problem});
            break;
        case ScanHeader::Unreadable:
        case ScanHeader::WrongFormat:
            findings.append({Finding::NotAnImage, i, shown % QLatin1String(": ") % h.problem});
            break;
        case ScanHeader::Damaged:
            findings.append({Finding::Damaged, i, shown % QLatin1String(": ") % h.problem});
            break;
        }
    }

    // Each copy names the first scan of its bytes in plan order.
    QHash<int, int> firstOfBytes; // group -> entry
    for (int i = 0; i < n; ++i) {
        if (sameBytes[i] < 0)
            continue;
        const auto first = firstOfBytes.constFind(sameBytes[i]);
        if (first == firstOfBytes.cend()) {
            firstOfBytes.insert(sameBytes[i], i);
            continue;
        }
        findings.append({Finding::Duplicate, i,
                         QStringLiteral("%1: точная копия файла %2 — страница отсканирована дважды")
                             .arg(Shown(plan.entries[i].source), Shown(plan.entries[first.value()].source))});
    }

    // Orientation and pixel size are compared within scans of one kind: in a unit of spreads
    // the single pages (first page, reverse sides) are a group of their own.
    QVector<int> groups[2]; // single pages, spreads
    QMap<int, Finding> orientation; // entry -> its warning, so that they come in plan order
    for (int i = 0; i < n; ++i) {
        if (readable[i] && headers[i].width > 0 && headers[i].height > 0)
            groups[plan.entries[i].side == PlanEntry::Spread ? 1 : 0].append(i);
    }
    QHash<int, QStringList> resolution; // entry -> reasons
    for (const QVector<int>& group : groups) {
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

} // namespace
