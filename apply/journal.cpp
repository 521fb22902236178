#include "apply/journal.h"

#include "files/fileops.h"
#include "files/platform.h"
#include "files/unitpaths.h"
#include "files/utf8.h"
#include "files/wholefile.h"
#include "plan/folderentries.h"
#include "plan/plan.h"
#include "plan/prepareguard.h"
#include "plan/sourcefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringEncoder>
#endif

#include <charconv>
#include <cstring>
#include <vector>

namespace {

const char Heading[] = "FOLIANT-JOURNAL 1";

// The escape of each ASCII byte that would break a record (a backslash, a tab, a line end): the
// letter after the backslash. Every other byte of a field, those of non-ASCII characters among
// them, passes untouched.
struct EscapeTable {
    char of[128] = {};
    constexpr EscapeTable() : of()
    {
        of[int('\\')] = '\\';
        of[int('\t')] = 't';
        of[int('\n')] = 'n';
        of[int('\r')] = 'r';
    }
};
constexpr EscapeTable Escapes;

// Writes the field at `out` as UTF-8 with its escapes and returns the end; `out` has room for
// Utf8BytesPerUnit bytes a UTF-16 unit, which an escaped field never exceeds.
char* writeEscaped(char* out, QStringView text)
{
    if (char* const end = WriteUtf8(out, text, Escapes.of))
        return end;
    // A lone half of a surrogate pair: Qt's encoder has its rule for it.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QByteArray bytes = QStringEncoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless).encode(text);
#else
    const QByteArray bytes = text.toUtf8();
#endif
    for (const char c : bytes) {
        const char escape = uchar(c) < 0x80 ? Escapes.of[int(c)] : 0;
        if (escape) {
            *out++ = '\\';
            *out++ = escape;
        } else {
            *out++ = c;
        }
    }
    return out;
}

// A field that holds nothing to escape, written at `out` as UTF-8; returns the end.
char* writeUnescaped(char* out, QStringView text)
{
    if (char* const end = WriteUtf8(out, text))
        return end;
    return writeEscaped(out, text); // a lone half of a surrogate pair: the encoder's rule for it
}

// The most a plan line's record takes besides its two paths: its kind, the tabs, two numbers, the
// line end.
constexpr qsizetype LineRecordRoom = 5 + 3 + 2 * 20 + 1;

char* writeNumber(char* out, qint64 value)
{
    return std::to_chars(out, out + 20, value).ptr; // 20 characters hold every qint64
}

void appendEscaped(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + Utf8BytesPerUnit * text.size());
    out.resize(writeEscaped(out.data() + start, text) - out.constData());
}

QString unescaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += next;
    }
    return out;
}

// The folder part of a journaled source ("FRONT" of "FRONT/IMG_1.JPG"; empty for a bare name).
QStringView sourceFolder(const QString& source)
{
    const qsizetype slash = LastSlash(source);
    return slash < 0 ? QStringView() : QStringView(source).left(slash);
}

// One record of the journal: its fields, tab-separated, on a line of its own.
void appendRecord(QByteArray& out, std::initializer_list<QString> fields)
{
    bool first = true;
    for (const QString& field : fields) {
        if (!first)
            out += '\t';
        first = false;
        appendEscaped(out, field);
    }
    out += '\n';
}

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Shown in a message: control characters replaced, so a name cannot forge lines of its own.
QString shown(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar(0xfffd);
    return native(out);
}

// The folder part of a source path ("" for a file of the working folder) and its file name.
// Two paths of the journal that passed its checks (no "." parts, no doubled separators) are the
// same by their text (letter case ignored on Windows).
bool samePath(QStringView a, QStringView b)
{
    // Letter case changes no length: texts of two lengths differ either way.
    return a.size() == b.size() && a.compare(b, PlatformFileNameCase()) == 0;
}

// The paths of one kind that a journal names, each kept once by its text (letter case ignored
// where PathTextKey ignores it). Sized for all of the journal's lines at once: a table of places,
// no node per path, and the paths themselves are not copied where their text is their key.
class PathSet {
public:
    explicit PathSet(qsizetype count) : m_folding(PlatformFileNameCase() == Qt::CaseInsensitive)
    {
        size_t size = 16;
        while (size < size_t(count) * 2)
            size *= 2;
        m_slots.assign(size, -1);
        m_keys.reserve(size_t(count));
        if (m_folding)
            m_folded.reserve(size_t(count));
    }
    // Adds the path (which must outlive the set): false when it was there already.
    bool insertedNew(const QString& path)
    {
        QStringView key = path;
        if (m_folding) {
            m_folded.push_back(PathTextKey(path));
            key = m_folded.back();
        }
        const size_t mask = m_slots.size() - 1;
        // A seed of its own: Qt takes its fast hash only with one.
        for (size_t at = size_t(qHash(key, 0x9e3779b9u)) & mask;; at = (at + 1) & mask) {
            int& slot = m_slots[at];
            if (slot < 0) {
                slot = int(m_keys.size());
                m_keys.push_back(key);
                return true;
            }
            if (m_keys[size_t(slot)] == key)
                return false;
        }
    }

private:
    bool m_folding;
    std::vector<int> m_slots;         // an index into m_keys, or -1 where the place is free
    std::vector<QStringView> m_keys;
    std::vector<QString> m_folded;    // the keys' own texts where letter case is ignored
};

// A number field of the journal: decimal, nothing else.
bool readNumber(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

} // namespace

QByteArray CertificateFileOf(const Journal& journal)
{
    return TextLinesFile(journal.certificate.mid(1));
}

QString JournalFileName()
{
    return QStringLiteral("foliant-journal.txt");
}

Journal JournalOfPlan(const Plan& plan, const QString& stem, bool lzok,
                      const std::function<bool()>& withCopy, bool withSha)
{
    Journal journal;
    journal.stem = stem;
    journal.lzok = lzok;
    journal.withSha = withSha;
    journal.certificate = plan.certificate;
    journal.lines.reserve(plan.entries.size());
    for (const PlanEntry& entry : plan.entries) {
        JournalLine line;
        // The working folder's own form of the path ("/" separators, relative). A source outside it
        // is taken as an absolute path, and its folder is the run's scans folder: a second folder
        // outside, or scans inside and outside, are refused by JournalProblem().
        const QString inside = PathInsideWorkingFolder(entry.source);
        if (inside.isEmpty()) {
            line.source = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(entry.source)).absoluteFilePath());
            if (journal.scansFolder.isEmpty())
                journal.scansFolder = sourceFolder(line.source).toString();
        } else {
            line.source = inside;
        }
        // A line whose new name is not a bare file name has no target and always fails.
        if (IsBareFileName(entry.newName))
            line.target = TargetPath(stem, entry.newName);
        line.copy = withCopy && withCopy();
        line.size = entry.size;
        line.modifiedMs = entry.modifiedMs;
        journal.lines.append(std::move(line));
    }
    return journal;
}

namespace {

// Why the end of the last attempt could not be one this program recorded, or empty text.
QString endProblem(const Journal& journal)
{
    for (const QString& file : journal.written) {
        if (!SamePathText(file, CertificatePath(journal.stem)) && !SamePathText(file, ManifestPath(journal.stem)))
            return QStringLiteral("записанный файл «%1» не лист-заверитель и не манифест дела «%2»")
                .arg(shown(file), shown(journal.stem));
    }
    for (int index : journal.failedLines) {
        if (index < 0 || index >= journal.lines.size())
            return QStringLiteral("номер строки %1 вне плана").arg(index);
    }
    return QString();
}

// The records of the end of an attempt: its failed lines, the files the run wrote, the outcome.
void appendEnd(QByteArray& out, const Journal& journal)
{
    for (int index : journal.failedLines)
        appendRecord(out, {QStringLiteral("failed"), QString::number(index)});
    for (const QString& file : journal.written)
        appendRecord(out, {QStringLiteral("wrote"), file});
    appendRecord(out, {QStringLiteral("end"),
                       journal.end == Journal::End::Done ? QStringLiteral("done") : QStringLiteral("failed")});
}

} // namespace

QString JournalProblem(const Journal& journal)
{
    const auto bad = [](int line, const QString& what) {
        return line > 0 ? QStringLiteral("строка %1 плана: %2").arg(line).arg(what) : what;
    };
    const QString stemProblem = UnitStemProblem(journal.stem);
    if (!stemProblem.isEmpty())
        return QStringLiteral("имя дела «%1» не может быть именем папки дела").arg(shown(journal.stem));
    const QString unit = OutputFolder(journal.stem);
    const QString certificate = CertificatePath(journal.stem);
    const QString manifest = ManifestPath(journal.stem);
    PathSet sources(journal.lines.size());
    PathSet targets(journal.lines.size());
    if (!journal.scansFolder.isEmpty() && !IsScansFolderOutside(journal.scansFolder))
        return QStringLiteral("папка сканов «%1» не полный путь к папке").arg(shown(journal.scansFolder));
    // The scans of a run lie in one folder or a few: each folder is judged once.
    QString judgedFolder;
    bool judgedInside = false;
    bool judgedWorking = false; // the working folder itself, where the program's own files are
    bool judgedUnit = false;    // the unit's folder
    bool judged = false;
    for (int i = 0; i < journal.lines.size(); ++i) {
        const JournalLine& line = journal.lines.at(i);
        const qsizetype slash = LastSlash(line.source);
        const QStringView folder = slash < 0 ? QStringView() : QStringView(line.source).left(slash);
        const QStringView name = QStringView(line.source).mid(slash + 1);
        if (!judged || folder != judgedFolder) {
            judgedFolder = folder.toString();
            // Inside the working folder; or, for scans kept outside it, their one recorded folder.
            judgedInside = journal.scansFolder.isEmpty() ? IsFolderInsideWorkingFolder(judgedFolder)
                                                         : samePath(judgedFolder, journal.scansFolder);
            // The program's own files are never scans: refused in the working folder and in a
            // scans folder outside it (which may be another working folder).
            judgedWorking = judgedInside
                            && (!journal.scansFolder.isEmpty() || FolderKey(judgedFolder) == FolderKey(QString()));
            judgedUnit = samePath(judgedFolder, unit);
            judged = true;
        }
        if (!IsBareFileName(name) || !judgedInside)
            return bad(i + 1, QStringLiteral("источник «%1» не «папка сканов/имя файла» внутри рабочей папки")
                                  .arg(shown(line.source)));
        if (judgedWorking && IsProgramFileName(name))
            return bad(i + 1, QStringLiteral("источник «%1» — файл самой программы, а не скан").arg(shown(line.source)));
        // A plan takes each scan's size and time from the disk: a size or a time that no file has
        // would take the check of the scan's identity away.
        if (line.size < 0 || line.modifiedMs <= 0)
            return bad(i + 1, QStringLiteral("размер %1 или время %2 источника «%3» не бывают у файла")
                                  .arg(line.size)
                                  .arg(line.modifiedMs)
                                  .arg(shown(line.source)));
        if (judgedUnit)
            return bad(i + 1, QStringLiteral("источник «%1» лежит в папке дела «%2»").arg(shown(line.source), shown(unit)));
        if (!line.target.isEmpty()) {
            // "<unit>/<bare name>" (a bare name when the unit has no folder of its own)
            const QStringView targetName = QStringView(line.target).mid(LastSlash(line.target) + 1);
            const bool inUnit = journal.stem.isEmpty()
                ? targetName.size() == line.target.size()
                : targetName.size() + journal.stem.size() + 1 == line.target.size()
                    && QStringView(line.target).startsWith(journal.stem);
            if (!IsBareFileName(targetName) || !inUnit)
                return bad(i + 1, QStringLiteral("цель «%1» не «%2/имя файла»").arg(shown(line.target), shown(unit)));
            if (samePath(line.target, certificate) || samePath(line.target, manifest)
                || (unit.isEmpty()
                    && (samePath(targetName, JournalFileName()) || samePath(targetName, QStringLiteral("foliant.ini")))))
                return bad(i + 1, QStringLiteral("цель «%1» — файл самой программы").arg(shown(line.target)));
            if (!targets.insertedNew(line.target))
                return bad(i + 1, QStringLiteral("цель «%1» встречается в плане дважды").arg(shown(line.target)));
        }
        if (!sources.insertedNew(line.source))
            return bad(i + 1, QStringLiteral("источник «%1» встречается в плане дважды").arg(shown(line.source)));
    }
    return endProblem(journal);
}

bool WriteJournal(const QString& path, const Journal& journal, QString* error)
{
    const QString problem = JournalProblem(journal);
    if (!problem.isEmpty())
        return fail(error, problem);
    // Scans outside the working folder: their folder once, each source a bare name in it.
    const qsizetype sourceNameAt = journal.scansFolder.isEmpty() ? 0 : journal.scansFolder.size() + 1;
    qsizetype linesRoom = 0;
    for (const JournalLine& line : journal.lines)
        linesRoom += LineRecordRoom + Utf8BytesPerUnit * (line.source.size() - sourceNameAt + line.target.size());
    qsizetype room = 256 + linesRoom;
    for (const QString& line : journal.certificate)
        room += 8 + Utf8BytesPerUnit * line.size();
    QByteArray text;
    text.reserve(room);
    text += Heading;
    text += '\n';
    appendRecord(text, {QStringLiteral("stem"), journal.stem});
    appendRecord(text, {QStringLiteral("options"), QStringLiteral("lzok=%1").arg(journal.lzok ? 1 : 0),
                        QStringLiteral("sha=%1").arg(journal.withSha ? 1 : 0)});
    if (!journal.scansFolder.isEmpty())
        appendRecord(text, {QStringLiteral("scans"), journal.scansFolder});
    for (const QString& line : journal.certificate)
        appendRecord(text, {QStringLiteral("cert"), line});
    // The plan lines, one record each, written straight into the room made for them. Their paths
    // need no escapes: JournalProblem() has refused every path with a control character or a
    // backslash (each is a bare name, a folder of bare names or the stem, and the stem's name).
    const qsizetype linesAt = text.size();
    text.resize(linesAt + linesRoom);
    char* out = text.data() + linesAt;
    for (const JournalLine& line : journal.lines) {
        std::memcpy(out, line.copy ? "copy\t" : "move\t", 5);
        out = writeUnescaped(out + 5, QStringView(line.source).mid(sourceNameAt));
        *out++ = '\t';
        out = writeUnescaped(out, line.target);
        *out++ = '\t';
        out = writeNumber(out, line.size);
        *out++ = '\t';
        out = writeNumber(out, line.modifiedMs);
        *out++ = '\n';
    }
    text.resize(out - text.constData());
    // The plan is whole only with this record: a journal without it is not carried out.
    appendRecord(text, {QStringLiteral("plan"), QString::number(journal.lines.size())});
    if (journal.end != Journal::End::None)
        appendEnd(text, journal);
    if (journal.undoing)
        appendRecord(text, {QStringLiteral("undo")});
    return WriteWholeFile(path, text, error);
}

bool ReadJournal(const QString& path, Journal* journal, QString* error)
{
    QByteArray bytes;
    QString reason;
    if (!PlatformReadFileNoFollow(path, &bytes, &reason))
        return fail(error, QStringLiteral("%1: %2").arg(native(path), reason));
    const QStringList rows = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    const QString damaged = QStringLiteral("журнал переименования повреждён: ") + native(path);
    if (rows.isEmpty() || rows.first().trimmed() != QLatin1String(Heading))
        return fail(error, damaged);
    const auto refused = [&](int row, const QString& what) {
        return fail(error, QStringLiteral("журнал переименования %1 отклонён, строка %2 журнала: %3")
                               .arg(native(path))
                               .arg(row + 1)
                               .arg(what));
    };

    Journal j;
    bool planWhole = false;
    QVector<int> failed;   // of the attempt whose end record has not come yet
    QStringList written;   // the same
    // The end of an attempt is appended to the journal: a crash may leave any first part of it,
    // and the row after the last line break is such a part.
    const int wholeRows = bytes.endsWith('\n') ? int(rows.size()) : int(rows.size()) - 1;
    QVector<int> lineRows; // the journal's row of each plan line, for the messages
    for (int r = 1; r < rows.size(); ++r) {
        QString row = rows.at(r);
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        const QStringList raw = row.split(QLatin1Char('\t'));
        QStringList f;
        for (const QString& field : raw)
            f.append(unescaped(field));
        const QString kind = f.first();
        if (!planWhole) {
            if (kind == QLatin1String("stem") && f.size() == 2) {
                j.stem = f.at(1);
            } else if (kind == QLatin1String("options")) {
                j.lzok = f.contains(QStringLiteral("lzok=1"));
                j.withSha = f.contains(QStringLiteral("sha=1"));
            } else if (kind == QLatin1String("scans") && f.size() == 2 && j.lines.isEmpty()) {
                if (!IsScansFolderOutside(f.at(1)))
                    return refused(r, QStringLiteral("папка сканов «%1» не полный путь к папке").arg(shown(f.at(1))));
                j.scansFolder = f.at(1);
            } else if (kind == QLatin1String("cert") && f.size() == 2) {
                j.certificate.append(f.at(1));
            } else if ((kind == QLatin1String("move") || kind == QLatin1String("copy")) && f.size() == 5) {
                JournalLine line;
                line.copy = kind == QLatin1String("copy");
#ifdef Q_OS_WIN
                line.source = QDir::fromNativeSeparators(f.at(1)); // journals of earlier versions
#else
                line.source = f.at(1);
#endif
                if (!j.scansFolder.isEmpty()) {
                    // A bare name in the recorded scans folder, nothing else.
                    if (!IsBareFileName(f.at(1)))
                        return refused(r, QStringLiteral("источник «%1» не имя файла в папке сканов").arg(shown(f.at(1))));
                    line.source = j.scansFolder + QLatin1Char('/') + f.at(1);
                }
                line.target = f.at(2);
                if (!readNumber(f.at(3), &line.size) || !readNumber(f.at(4), &line.modifiedMs))
                    return refused(r, QStringLiteral("размер или время файла не число"));
                j.lines.append(line);
                lineRows.append(r);
            } else if (kind == QLatin1String("plan") && f.size() == 2) {
                if (f.at(1) != QString::number(j.lines.size()))
                    return refused(r, QStringLiteral("план из «%1» строк, а в журнале их %2")
                                          .arg(shown(f.at(1)))
                                          .arg(j.lines.size()));
                planWhole = true;
            } else {
                return fail(error, damaged);
            }
            continue;
        }
        // After the plan: the end of the last attempt. A record cut short by a crash is ignored,
        // and so are the records of an attempt whose end record is not there (whole).
        if (r >= wholeRows)
            break;
        if (kind == QLatin1String("failed") && f.size() == 2) {
            qint64 index = -1;
            if (!readNumber(f.at(1), &index) || index < 0 || index >= j.lines.size())
                return refused(r, QStringLiteral("номер строки «%1» вне плана").arg(shown(f.at(1))));
            failed.append(int(index));
        } else if (kind == QLatin1String("wrote") && f.size() == 2) {
            const QString& file = f.at(1);
            if (!SamePathText(file, CertificatePath(j.stem)) && !SamePathText(file, ManifestPath(j.stem)))
                return refused(r, QStringLiteral("записанный файл «%1» не лист-заверитель и не манифест дела «%2»")
                                      .arg(shown(file), shown(j.stem)));
            written.append(file);
        } else if (kind == QLatin1String("undo") && f.size() == 1) {
            j.undoing = true;
        } else if (kind == QLatin1String("end") && f.size() == 2
                   && (f.at(1) == QLatin1String("done") || f.at(1) == QLatin1String("failed"))) {
            j.end = f.at(1) == QLatin1String("done") ? Journal::End::Done : Journal::End::Failed;
            j.failedLines = failed;
            failed.clear();
            for (const QString& file : written)
                if (!j.written.contains(file))
                    j.written.append(file);
            written.clear();
        }
    }
    if (!planWhole)
        return fail(error, damaged);
    const QString problem = JournalProblem(j);
    if (!problem.isEmpty()) {
        // The row of the plan line named, when it is one.
        int row = 1;
        const QRegularExpression planLine(QStringLiteral("^строка (\\d+) плана: (.*)$"));
        const QRegularExpressionMatch match = planLine.match(problem);
        if (match.hasMatch()) {
            row = lineRows.value(match.captured(1).toInt() - 1, 1);
            return refused(row, match.captured(2));
        }
        return refused(row, problem);
    }
    *journal = j;
    return true;
}

bool RecordJournalEnd(const QString& path, Journal& journal, Journal::End end,
                      const QVector<int>& failedLines, const QStringList& written, QString* error)
{
    journal.end = end;
    journal.failedLines = failedLines;
    for (const QString& file : written)
        if (!journal.written.contains(file))
            journal.written.append(file);
    const QString problem = endProblem(journal);
    if (!problem.isEmpty())
        return fail(error, problem);
    // The end goes after the plan or after the end of an earlier attempt, never after a part of
    // an end that a crash cut short: such a journal is written anew, whole.
    QByteArray records;
    appendEnd(records, journal);
    const QByteArrayList lastLines{"plan\t" + QByteArray::number(journal.lines.size()), "end\tdone", "end\tfailed",
                                   "undo"};
    bool otherEnd = false;
    QString reason;
    if (PlatformAppendAfterLine(path, lastLines, records, &otherEnd, &reason))
        return true;
    if (!otherEnd)
        return fail(error, reason);
    return WriteJournal(path, journal, error);
}

bool SameContent(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    const qint64 block = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(block);
        const QByteArray y = fb.read(block);
        if (x.isEmpty() && fa.error() != QFileDevice::NoError)
            return false;
        if (x != y)
            return false;
    }
    return fb.atEnd();
}

namespace {

// The source is still the file the plan was made of: a plain file of the journaled size and time.
bool isAsPlanned(const JournalLine& line, const PlatformFileStat& source)
{
    return source.isFile && (line.size < 0 || source.size == line.size)
        && (line.modifiedMs == 0 || source.modifiedMs == line.modifiedMs);
}

} // namespace

bool SourceAsPlanned(const JournalLine& line)
{
    PlatformFileStat source;
    return PlatformStatNoFollow(line.source, &source) && isAsPlanned(line, source);
}

bool SourceAsPlanned(const JournalLine& line, const PlatformFolder& folder, QStringView name)
{
    PlatformFileStat source;
    return PlatformStatNoFollowAt(folder, name, &source) && isAsPlanned(line, source);
}

LineFacts LookAtLine(const JournalLine& line)
{
    LineFacts facts;
    PlatformFileStat source;
    PlatformFileStat target;
    QString reason;
    if (!PlatformStatNoFollow(line.source, &source, &reason)) {
        facts.problem = QStringLiteral("%1: не удалось проверить (%2)").arg(native(line.source), reason);
        return facts;
    }
    if (!line.target.isEmpty() && !PlatformStatNoFollow(line.target, &target, &reason)) {
        facts.problem = QStringLiteral("%1: не удалось проверить (%2)").arg(native(line.target), reason);
        return facts;
    }
    facts.hasSource = source.isFile;
    facts.sourceIsOther = source.exists && !source.isFile;
    facts.sourceAsPlanned = isAsPlanned(line, source);
    facts.hasTarget = target.isFile;
    facts.targetIsOther = target.exists && !target.isFile;
    facts.sameFile = (source.exists && target.exists && source.device == target.device && source.node == target.node)
        || (!line.target.isEmpty() && samePath(line.source, line.target));
    if (!facts.sameFile && source.exists && target.exists) {
        // One file under two paths (a link in a path, another spelling of a name).
        const QString a = QFileInfo(line.source).canonicalFilePath();
        facts.sameFile = !a.isEmpty() && a == QFileInfo(line.target).canonicalFilePath();
    }
    facts.sameTime = source.isFile && target.isFile && source.size == target.size
        && source.modifiedMs == target.modifiedMs;

    LineState& state = facts.state;
    if (facts.sameFile)
        state = LineState::SameFile;
    else if (facts.targetIsOther)
        state = LineState::Taken;
    else if (!source.exists && !target.exists)
        state = LineState::Lost;
    else if (!target.exists)
        state = facts.sourceAsPlanned ? LineState::Pending : LineState::Changed;
    else if (!source.exists)
        state = LineState::Done;
    else if (facts.sourceIsOther)
        state = LineState::Taken;
    else if (line.copy) // a whole copy has the source's size and time; anything else is not this run's
        state = facts.sameTime ? LineState::Done : LineState::Taken;
    else
        state = SameContent(line.source, line.target) ? LineState::Doubled : LineState::Taken;
    return facts;
}

namespace {

LineFate leave(const QString& problem, bool shown = true)
{
    LineFate fate;
    fate.problem = problem;
    fate.shown = shown;
    return fate;
}

LineFate act(LineFate::Act what)
{
    LineFate fate;
    fate.act = what;
    return fate;
}

// Undo: the copy or the moved scan as the disk shows it.
LineFate undoFate(const JournalLine& line, const LineFacts& facts, bool failedBefore)
{
    if (line.target.isEmpty())
        return act(LineFate::Nothing); // never done
    if (facts.state == LineState::Unknown)
        return leave(facts.problem + QStringLiteral(", строка не отменена."));
    if (facts.sameFile)
        return leave(QStringLiteral("%1 и %2 — один и тот же файл: строка не отменяется.")
                         .arg(native(line.source), native(line.target)));
    if (!facts.hasTarget) {
        if (facts.targetIsOther && !facts.hasSource)
            return leave(QStringLiteral("%1: на месте скана не файл, %2 не возвращён.")
                             .arg(native(line.target), native(line.source)));
        return act(LineFate::Nothing); // never done (or already undone)
    }
    if (line.copy) {
        // A copy is judged by the disk: its own bytes go, failed in the last attempt or not; a
        // file of other bytes at the name of a line that failed is not the run's; at any other
        // line's name it may be a copy cut short, and is named.
        if (failedBefore && facts.hasSource && !SameContent(line.source, line.target))
            return act(LineFate::Nothing);
        if (!facts.hasSource)
            return leave(QStringLiteral("%1: исходного файла %2 нет, копия оставлена.")
                             .arg(native(line.target), native(line.source)));
        if (!SameContent(line.source, line.target))
            return leave(QStringLiteral("%1: копия отличается от исходного файла %2, оставлена.")
                             .arg(native(line.target), native(line.source)));
        return act(LineFate::RemoveTarget);
    }
    // The source is still there and this move failed in the last attempt: the target is not its.
    if (failedBefore && (facts.hasSource || facts.sourceIsOther))
        return act(LineFate::Nothing);
    if (facts.hasSource && SameContent(line.source, line.target))
        return act(LineFate::RemoveTarget); // a move cut short left the scan in both places
    if (facts.sourceAsPlanned)
        return act(LineFate::Nothing); // this line never moved its scan: the target is another file
    if (facts.hasSource || facts.sourceIsOther)
        return leave(QStringLiteral("%1 не возвращён: место %2 занято другим файлом.")
                         .arg(native(line.target), native(line.source)));
    return act(LineFate::MoveBack);
}

} // namespace

LineFate FateOfLine(const JournalLine& line, const LineFacts& facts, LineJob job, bool failedBefore)
{
    if (job == LineJob::Undo)
        return undoFate(line, facts, failedBefore);
    const bool finishing = job == LineJob::Finish;
    switch (facts.state) {
    case LineState::Pending:
        return act(LineFate::CarryOut);
    case LineState::Done:
        // Finishing takes it as done; on a first run the scan is gone and its name taken.
        return finishing ? act(LineFate::AlreadyDone)
                         : leave(QStringLiteral("%1: уже есть.").arg(native(line.target)), false);
    case LineState::Doubled:
        return finishing ? act(LineFate::DropLeftoverSource)
                         : leave(QStringLiteral("%1: не выполнено.").arg(native(line.source)));
    case LineState::Changed:
        return leave(QStringLiteral("%1: файл изменён или заменён после подготовки плана (другой размер или время),"
                                    " оставлен на месте.")
                         .arg(native(line.source)));
    case LineState::SameFile:
        return leave(QStringLiteral("%1 и %2 — один и тот же файл: строка не выполняется.")
                         .arg(native(line.source), native(line.target)));
    case LineState::Unknown:
        return leave(facts.problem);
    case LineState::Taken:
        if (finishing && line.copy && facts.hasSource && facts.hasTarget)
            return leave(QStringLiteral("%1: копия отличается от исходного файла %2 (другой размер или время),"
                                        " оставлена.")
                             .arg(native(line.target), native(line.source)));
        return leave(QStringLiteral("%1: имя занято другим файлом; скан %2 не тронут.")
                         .arg(native(line.target), native(line.source)));
    case LineState::Lost:
        return leave(QStringLiteral("%1: файла нет.").arg(native(line.source)));
    }
    return leave(QStringLiteral("%1: не выполнено.").arg(native(line.source)));
}

LineState StateOfLine(const JournalLine& line)
{
    return LookAtLine(line).state;
}

QString UnitFolderProblem(const Journal& journal)
{
    const QString unit = OutputFolder(journal.stem);
    PlatformFileStat stat;
    QString reason;
    if (!unit.isEmpty()) {
        if (!PlatformStatNoFollow(unit, &stat, &reason))
            return QStringLiteral("Папка дела «%1» не проверена: %2").arg(native(unit), reason);
        if (stat.isLink)
            return QStringLiteral("Папка дела «%1» — ссылка на другое место, а не папка: файлы в неё не переносятся"
                                  " и из неё не удаляются. Замените ссылку настоящей папкой.")
                .arg(native(unit));
    }
    const QString unitCanonical = QFileInfo(unit.isEmpty() ? QStringLiteral(".") : unit).canonicalFilePath();
    QSet<QString> folders;
    QString previous; // the folder of the line before: most lines share it
    for (const JournalLine& line : journal.lines) {
        const QStringView folderText = sourceFolder(line.source);
        if (!folders.isEmpty() && folderText == previous)
            continue;
        const QString folder = folderText.toString();
        previous = folder;
        if (folders.contains(folder))
            continue;
        folders.insert(folder);
        const QString canonical = QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).canonicalFilePath();
        if (SamePathText(folder, unit) || (!canonical.isEmpty() && canonical == unitCanonical))
            return QStringLiteral("Папка сканов «%1» — это папка дела «%2»: сканы уже лежат в ней под новыми"
                                  " именами, и переименование на месте погубило бы их. Ни один файл не тронут."
                                  " Отмените прошлое переименование этого дела или верните сканы в папку сканов"
                                  " и подготовьте план заново.")
                .arg(native(folder.isEmpty() ? QStringLiteral(".") : folder), native(unit.isEmpty() ? QStringLiteral(".") : unit));
    }
    return QString();
}

QString RemoveLeftoverPartFiles(const QString& stem)
{
    const QString folder = OutputFolder(stem);
    QVector<FolderEntry> entries;
    QString reason;
    switch (ReadFolderEntries(folder, &entries, &reason)) {
    case FolderRead::Missing:
        return QString();
    case FolderRead::Failed:
        return FolderNotReadMessage(folder, reason);
    case FolderRead::Done:
        break;
    }
    // The program's own part names: ".<name>.foliant-part", and the random ones of earlier versions.
    const QString part = QStringLiteral(".foliant-part");
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const FolderEntry& entry : entries) {
        const QString& name = entry.name;
        const bool ours = name.startsWith(QLatin1Char('.'))
            && ((name.size() > part.size() + 1 && name.endsWith(part)) || name.contains(part + QLatin1Char('-')));
        if (ours && entry.type != FolderEntry::Folder && !PlatformRemoveFile(dir.filePath(name), &reason))
            return QStringLiteral("%1: не удалён (%2).").arg(native(dir.filePath(name)), reason);
    }
    return QString();
}

QString RemoveLeftoverJournalPart(const QString& journalPath)
{
    const QString part = PartFileName(journalPath);
    PlatformFileStat stat;
    QString reason;
    if (!PlatformStatNoFollow(part, &stat, &reason))
        return QStringLiteral("%1: не удалось проверить (%2).").arg(native(part), reason);
    if (stat.exists && !stat.isFolder && !PlatformRemoveFile(part, &reason))
        return QStringLiteral("%1: не удалён (%2).").arg(native(part), reason);
    return QString();
}

int DoneLineCount(const Journal& journal)
{
    int done = 0;
    for (const JournalLine& line : journal.lines) {
        const LineState state = StateOfLine(line);
        if (state == LineState::Done || state == LineState::Doubled)
            ++done;
    }
    return done;
}

bool FindUnfinishedJournal(Journal* journal, int* doneLines)
{
    PlatformFileStat stat;
    if (PlatformStatNoFollow(JournalFileName(), &stat) && !stat.exists)
        return false;
    Journal j;
    if (!ReadJournal(JournalFileName(), &j) || (!j.unfinished() && !j.undoing))
        return false;
    if (doneLines)
        *doneLines = DoneLineCount(j);
    *journal = j;
    return true;
}

QString UnfinishedJournalMessage(const Journal& journal, int doneLines)
{
    const int total = int(journal.lines.size());
    if (journal.undoing)
        return QStringLiteral("В рабочей папке осталась незавершённая отмена переименования дела «%1» (журнал %2):"
                              " на новых местах осталось %3 из %4 сканов; продолжите отмену.")
            .arg(journal.stem, JournalFileName())
            .arg(doneLines)
            .arg(total);
    QString text = QStringLiteral("В рабочей папке осталось незавершённое переименование дела «%1»"
                                  " (журнал %2): выполнено %3 из %4 строк плана, осталось %5.")
                       .arg(journal.stem, JournalFileName())
                       .arg(doneLines)
                       .arg(total)
                       .arg(total - doneLines);
    if (journal.end == Journal::End::Failed)
        text += QStringLiteral(" Прошлая попытка завершилась с ошибками.");
    return text;
}

int FilesOfStemInOutputFolder(const QString& stem, QString* problem)
{
    if (stem.isEmpty())
        return 0;
    const QString folder = OutputFolder(stem);
    QVector<FolderEntry> entries;
    QString reason;
    switch (ReadFolderEntries(folder, &entries, &reason)) {
    case FolderRead::Missing:
        return 0;
    case FolderRead::Failed:
        if (problem)
            *problem = FolderNotReadMessage(folder, reason);
        return -1;
    case FolderRead::Done:
        break;
    }
    const QString prefix = stem + QLatin1Char('_');
    int count = 0;
    for (const FolderEntry& entry : entries)
        if (entry.type != FolderEntry::Folder && entry.name.startsWith(prefix, Qt::CaseInsensitive))
            ++count;
    return count;
}

QString OutputFolderTakenMessage(const QString& stem, int count)
{
    return QStringLiteral("В папке «%1» уже есть файлы этого дела: %2. Новый план может занять их номера"
                          " или пронумеровать оставшиеся сканы заново.")
        .arg(QDir::toNativeSeparators(OutputFolder(stem)))
        .arg(count);
}
