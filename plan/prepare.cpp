/*
 * Turns the job fields and a listing of the source folder into a rename plan. Prepare and
 * PrepareFromListing both go through PlanOf, which checks the fields, builds the name stem and
 * converts the sheet lists before it lists the folder or takes the given listing. It then arranges
 * the scans by the operator's order and walks the numbered files, taking sheet labels one at a
 * time from the sequence text. Each label names a front side, a spread with the previous sheet, or
 * a front followed by a reverse side on the next file. The plan is finished with the order's
 * flags, the certifying sheet and a last safety check.
 */
#include "plan/prepare.h"

#include "files/unitpaths.h"

#include "plan/certifying.h"
#include "plan/naturalorder.h"
#include "plan/planorder.h"
#include "plan/prepareguard.h"
#include "plan/sourcefiles.h"
#include "sheets/jobfields.h"
#include "sheets/sheetlists.h"
#include "sheets/sheetnames.h"

#include <QStringBuilder>
#include <QDir>
#include <QMap>
#include <QSet>

#include <utility>

QString NoSourceFilesMessage()
{
    return QStringLiteral("Отсутствуют исходные файлы для переименования.");
}

namespace {

// The sheet part of a label: the label written into a file name.
QString F(const QString& label)
{
    // Only the text before the first space is formatted: a label "5 x" gives
    // FormatSheetLabelText("5").
    const qsizetype space = label.indexOf(QLatin1Char(' '));
    return space < 0 ? FormatSheetLabelText(label) : FormatSheetLabelText(QStringView(label).left(space));
}

// An Error result keeps a default, empty plan.
PrepareResult error(const QString& message)
{
    PrepareResult result;
    result.kind = PrepareResult::Error;
    result.message = message;
    return result;
}

// The first text field (by its caption) that holds a line break or another control character.
QString fieldProblem(const JobFields& fields)
{
    // Only the first line of each list field is checked, the same line PlanOf converts. The
    // array's order decides which field is reported when several are bad.
    const std::pair<const char*, QString> values[] = {
        {"Префикс", fields.prefix},
        {"ВидДок", fields.viddoc},
        {"Фонд", fields.fond},
        {"Опись", fields.Opic},
        {"Дело", fields.delo},
        {"Лист", fields.list},
        {"Формат", fields.ext},
        {"Исходные файлы в папке", fields.front},
        {"Пропущенные номера листов", JobFields::firstLine(fields.passlist)},
        {"Литерные номера листов", JobFields::firstLine(fields.literalist)},
        {"Оборотные номера листов", JobFields::firstLine(fields.oborotlist)},
    };
    for (const auto& value : values) {
        if (HoldsLineBreakingCharacter(value.second)) {
            return QStringLiteral("Поле «%1» содержит перевод строки или другой управляющий символ: «%2». "
                                  "Исправьте поле: план не составлен.")
                .arg(QString::fromUtf8(value.first), ShownWithEscapes(value.second));
        }
    }
    return QString();
}

// What is wrong when the folders list no file to plan: per folder of `front`, with the mask, that
// the folder does not exist, is empty, or holds files of other extensions only (counted).
QString NoSourceFilesDetail(const QString& front, const QString& ext)
{
    // "jpg; tif" gives the masks "*.jpg, *.tif".
    QStringList masks;
    for (const QString& mask : ext.split(QLatin1Char(';')))
        masks.append(QStringLiteral("*.") + mask.trimmed());
    const QString maskText = masks.join(QStringLiteral(", "));
    QStringList lines;
    // An empty entry of `front` stands for the working folder, shown and opened as ".".
    for (const QString& folder : front.split(QLatin1Char(';'))) {
        const QString shown = folder.isEmpty() ? QStringLiteral(".") : QDir::toNativeSeparators(folder);
        QString what;
        const QDir dir(folder.isEmpty() ? QStringLiteral(".") : QDir::fromNativeSeparators(folder));
        if (!dir.exists()) {
            what = QStringLiteral("папки нет");
        } else {
            // A QMap lists the counted extensions in sorted order. Files with no suffix are
            // counted under the empty key and shown as "без расширения".
            QMap<QString, int> others; // extension in capitals -> files
            for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden))
                ++others[file.suffix().toUpper()];
            QStringList counted;
            for (auto it = others.cbegin(); it != others.cend(); ++it)
                counted.append(it.key().isEmpty() ? QStringLiteral("%1 без расширения").arg(it.value())
                                                  : QStringLiteral("%1 *.%2").arg(it.value()).arg(it.key()));
            what = QStringLiteral("в папке нет файлов %1").arg(maskText);
            what += counted.isEmpty() ? QStringLiteral(" (она пуста)")
                                      : QStringLiteral(" (есть %1)").arg(counted.join(QStringLiteral(", ")));
        }
        lines.append(QStringLiteral("Папка «%1», маска %2: %3.").arg(shown, maskText, what));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

namespace {
PrepareResult PlanOf(const JobFields& fields, const SourceListing* given, SourceListing* listed);
} // namespace

QString NameStemProblem(const QString& stem)
{
    return UnitStemProblem(stem);
}

// The listing is reset first, so a caller gets an empty one when PlanOf hands none back.
PrepareResult Prepare(const JobFields& fields, SourceListing* listing)
{
    if (listing)
        *listing = SourceListing();
    return PlanOf(fields, nullptr, listing);
}

// A given listing is never handed back: `listed` is null.
PrepareResult PrepareFromListing(const JobFields& fields, const SourceListing& listing)
{
    return PlanOf(fields, &listing, nullptr);
}

SourceListing ListSources(const QString& front, const QString& ext)
{
    SourceListing listing;
    // ListSourceFiles fills the infos and the problem. The sort then puts the paths into natural
    // order, which ArrangeScans and numbering rely on.
    listing.natural = ListSourceFiles(front, ext, &listing.infos, &listing.problem);
    SortNaturally(listing.natural);
    listing.front = front;
    listing.ext = ext;
    return listing;
}

namespace {

// Prepare from `given` when there is one, otherwise from a listing of the folder made now and
// handed to `listed`.
PrepareResult PlanOf(const JobFields& fields, const SourceListing* given, SourceListing* listed)
{
    // The fields, the stem and the sheet lists are checked before the folder is listed, so a bad
    // field is reported without touching the disk.
    const QString badField = fieldProblem(fields);
    if (!badField.isEmpty())
        return error(badField);
    QString stemPart = BuildNameStem(fields);
    const QString badStem = NameStemProblem(stemPart);
    if (!badStem.isEmpty())
        return error(badStem);
    // The underscore is added only to a non-empty stem, so an empty stem gives names that start
    // with the sheet part.
    if (!stemPart.isEmpty())
        stemPart += QLatin1Char('_');

    QString reverseForm;
    QString letteredLabels;
    QString sequenceText;
    // A SheetListError from the list conversion becomes an Error result instead of leaving
    // Prepare.
    try {
        QString missingForm = Convertpasslist(JobFields::firstLine(fields.passlist));
        reverseForm = Convertpasslist(JobFields::firstLine(fields.oborotlist));
        QString letteredForm = Convertpasslist(JobFields::firstLine(fields.literalist));
        // Handed over: a long list is let go of once it has been counted.
        Addlists(std::move(missingForm), std::move(letteredForm), fields.list, letteredLabels, sequenceText);
    } catch (const SheetListError& e) {
        return error(e.message());
    }

    SourceListing made;
    if (!given) {
        made = ListSources(fields.front, fields.ext);
        // A fresh listing is handed back only when it has no problem.
        if (listed && made.problem.isEmpty())
            *listed = made;
    }
    const SourceListing& listing = given ? *given : made;
    if (!listing.problem.isEmpty())
        return error(listing.problem);
    const QHash<QString, SourceFileInfo>& infos = listing.infos;
    QStringList files = listing.natural;
    if (files.isEmpty()) {
        PrepareResult notice;
        notice.kind = PrepareResult::Notice;
        notice.message = NoSourceFilesMessage() + QLatin1Char('\n') + NoSourceFilesDetail(fields.front, fields.ext);
        return notice;
    }
    // The operator's order: what is numbered, in which order.
    const ArrangedScans arranged = ArrangeScans(files, PlanOrder{fields.order, fields.leftout});
    files = arranged.numbered;
    if (files.isEmpty()) {
        PrepareResult notice;
        notice.kind = PrepareResult::Notice;
        notice.message = QStringLiteral("Все сканы исключены из плана: переименовывать нечего. "
                                        "Верните сканы в план или восстановите исходный порядок.");
        // This Notice still carries the left-out scans, so the operator can bring them back.
        notice.plan.leftOut = arranged.leftOut;
        return notice;
    }

    const int kind = fields.vidnum;
    // Only vidnum 0, 1 and 2 are planned: 0 pairs each sheet with the previous one as a spread, 1
    // marks fronts "_1", and 2 marks every file "_2" and reverse.
    if (kind < 0 || kind > 2)
        return error(QStringLiteral("Не выбран вид нумерации. Выберите его в списке «Вид нумерации»."));

    // SheetNumberWidth is set here, before any label is formatted: 4 with addzero, 0 without.
    SheetNumberWidth = fields.addzero ? 4 : 0;

    // A label is in the reverse-side list when it stands in its normal form between two spaces;
    // the empty label always does.
    const QStringList reverseElements = reverseForm.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QSet<QString> reverse(reverseElements.cbegin(), reverseElements.cend());
    auto inReverse = [&reverse](const QString& label) {
        return label.isEmpty() || (!reverse.isEmpty() && reverse.contains(label));
    };

    // The labels are taken from the sequence text one by one, as files need them: a long
    // lettered list is never split into a string per label.
    int nextLabel = 0; // where the next label starts in sequenceText
    // Skips spaces, then cuts up to the next space. For "1 2а 3" the first call gives "1" and
    // leaves nextLabel at 1, and the next call gives "2а". It returns false once only spaces
    // remain.
    auto takeLabel = [&sequenceText, &nextLabel](QString* label) {
        const int size = int(sequenceText.size());
        while (nextLabel < size && sequenceText.at(nextLabel) == QLatin1Char(' '))
            ++nextLabel;
        if (nextLabel >= size)
            return false;
        int end = int(sequenceText.indexOf(QLatin1Char(' '), nextLabel));
        if (end < 0)
            end = size;
        *label = sequenceText.mid(nextLabel, end - nextLabel);
        nextLabel = end;
        return true;
    };

    // With the mode off and ext "jpg" the tail is ".jpg".
    const QString tail = (fields.isRezhim ? QLatin1Char('_') + fields.rezhimText() : QString())
        + QLatin1Char('.') + fields.ext;
    const QString kindMark = QLatin1Char('_') + QString::number(kind);

    PrepareResult result;
    Plan& plan = result.plan;
    plan.entries.reserve(files.size());
    QSet<QString> newNames;
    newNames.reserve(files.size());
    // Each new name is made whole at once: the stem, the sheet part, the tail.
    auto addLine = [&](const QString& path, const QString& newName) {
        // A name already in the set leaves its size unchanged, and that is how a duplicate is
        // found. A path missing from the infos gets a default SourceFileInfo.
        const qsizetype before = newNames.size();
        newNames.insert(newName);
        if (newNames.size() == before)
            return false; // another file has the name already
        PlanEntry entry;
        entry.source = path;
        entry.newName = newName;
        const auto found = infos.constFind(path);
        const SourceFileInfo info = found != infos.cend() ? found.value() : SourceFileInfo();
        entry.size = info.size;
        entry.modifiedMs = info.modifiedMs;
        entry.link = info.link;
        plan.entries.append(std::move(entry));
        return true;
    };
    auto duplicate = [&](const QString& path, const QString& newName) {
        return error(QStringLiteral("Файл «%1» получил бы то же имя «%2», что и другой файл. "
                                    "Проверьте списки листов: план не составлен.")
                         .arg(path, newName));
    };

    // The sheet before the first label is derived from it. A first label "5" makes previous "4",
    // while "1" or "0" makes it empty, and the empty label counts as reverse, so the first sheet
    // gets a front name.
    bool previousSet = false; // the previous label is still the marker "#"
    QString previous;
    QString previousPart; // F(previous), kept from the file before
    bool completed = true;
    const int last = int(files.size()) - 1;
    for (int index = 0; index <= last; ++index) {
        QString current;
        // With lzok the last file is the certifying sheet: it is labelled "лз" and takes no label
        // from the sequence.
        if (index == last && fields.lzok) {
            current = QStringLiteral("лз");
        } else {
            const bool exhausted = !takeLabel(&current);
            if (!previousSet) {
                int n = 0;
                // The first label must read as a whole number, since the previous sheet is
                // computed from it.
                if (!ReadWholeNumber(current, &n))
                    return error(InvalidIntegerMessage(current));
                previous = n > 0 ? QString::number(n - 1) : QString();
                previousPart = F(previous);
                previousSet = true;
            }
            if (exhausted) {
                return error(QStringLiteral("Файлов в папке больше, чем номеров листов: для файла «%1» "
                                            "не осталось номера (нумерация охватывает не больше %2 "
                                            "листов после первого). План не составлен.")
                                 .arg(files.at(index))
                                 .arg(SheetSpan));
            }
        }

        const QString currentPart = F(current);
        QString newName;
        if (kind == 0) {
            // A lone certifying-sheet scan (no previous sheet yet) is a front side of its own.
            if (!previousSet || inReverse(previous))
                newName = stemPart % currentPart % QLatin1String("_1") % tail;
            else
                newName = BuildSpreadName(previousPart, currentPart, fields.razvorot, stemPart, tail);
        } else {
            newName = stemPart % currentPart % kindMark % tail;
        }
        if (!addLine(files.at(index), newName))
            return duplicate(files.at(index), newName);
        plan.entries.last().sheet = current;
        // The side follows the same choice as the name above. Kind 2 is always Reverse.
        plan.entries.last().side = kind == 2 ? PlanEntry::Reverse
            : kind == 0 && previousSet && !inReverse(previous) ? PlanEntry::Spread : PlanEntry::Front;

        // For kinds 0 and 1, a label in the reverse list consumes the next file as its "_2" side
        // with the same label. When no file is left, the loop stops and `completed` stays false.
        if (kind < 2 && inReverse(current)) {
            if (index == last) {
                completed = false; // the reverse side has no file left
                break;
            }
            ++index;
            const QString reverseName = stemPart % currentPart % QLatin1String("_2") % tail;
            if (!addLine(files.at(index), reverseName))
                return duplicate(files.at(index), reverseName);
            plan.entries.last().sheet = current;
            plan.entries.last().side = PlanEntry::Reverse;
        }
        // Only kind 0 needs the previous sheet, since only spreads combine two labels.
        if (kind == 0) {
            previous = current;
            previousPart = currentPart;
        }
    }

    qint64 totalSize = 0; // of the files in the plan
    // Each numbered file gets exactly one entry, in order, so entry i matches arranged.moved[i]. A
    // negative size adds nothing to the total.
    for (int i = 0; i < plan.entries.size(); ++i) {
        plan.entries[i].moved = arranged.moved.value(i);
        totalSize += qMax<qint64>(0, plan.entries.at(i).size);
    }
    plan.leftOut = arranged.leftOut;
    plan.orderWarnings = arranged.warnings;
    // The certifying sheet is written only when every reverse side found its file, lzok is on and
    // the kind is not 2.
    if (completed && fields.lzok && kind < 2)
        plan.certificate = CertifyingSheetLines(fields, int(files.size()), totalSize, letteredLabels);
    // The stem is rebuilt here because stemPart carries the trailing underscore.
    plan.stem = BuildNameStem(fields);
    plan.fields = fields;
    // The safety check runs on the finished plan. Any problem turns the whole result into an
    // Error.
    const QString unsafe = PlanSafetyProblem(plan, fields, plan.stem);
    if (!unsafe.isEmpty())
        return error(unsafe);
    return result;
}

} // namespace
