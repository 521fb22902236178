#include "apply/journal.h"

#include "apply/platform.h"
#include "apply/renameplan.h"
#include "plan/plan.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char Heading[] = "FOLIANT-JOURNAL 1";

// Appends the field as UTF-8 with its backslashes, tabs and line breaks escaped (all of them
// ASCII, so the bytes of other characters pass untouched).
void appendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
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

// The new name of a plan line must be a bare file name: a separator or a ".." would put the
// file somewhere outside the output folder.
bool IsBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char(':'))) // would name a stream of another file
        return false;
#endif
    return true;
}

bool sameSizeAndTime(const QFileInfo& a, const QFileInfo& b)
{
    return a.size() == b.size() && a.lastModified() == b.lastModified();
}

} // namespace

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
        line.source = entry.source;
        // A line whose new name is not a bare file name has no target and always fails.
        if (IsBareFileName(entry.newName))
            line.target = TargetPath(stem, entry.newName);
        line.copy = withCopy && withCopy();
        line.size = entry.size;
        line.modifiedMs = entry.modifiedMs;
        journal.lines.append(line);
    }
    return journal;
}

bool WriteJournal(const QString& path, const Journal& journal, QString* error)
{
    QByteArray text;
    text.reserve(int(64 + journal.lines.size() * 128));
    text += Heading;
    text += '\n';
    appendRecord(text, {QStringLiteral("stem"), journal.stem});
    appendRecord(text, {QStringLiteral("options"), QStringLiteral("lzok=%1").arg(journal.lzok ? 1 : 0),
                        QStringLiteral("sha=%1").arg(journal.withSha ? 1 : 0)});
    for (const QString& line : journal.certificate)
        appendRecord(text, {QStringLiteral("cert"), line});
    const QString move = QStringLiteral("move");
    const QString copy = QStringLiteral("copy");
    for (const JournalLine& line : journal.lines)
        appendRecord(text, {line.copy ? copy : move, line.source, line.target, QString::number(line.size),
                            QString::number(line.modifiedMs)});
    // The plan is whole only with this record: a journal without it is not carried out.
    appendRecord(text, {QStringLiteral("plan"), QString::number(journal.lines.size())});
    return WriteFileDurably(path, text, error);
}

bool ReadJournal(const QString& path, Journal* journal, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString damaged = QStringLiteral("журнал переименования повреждён: ") + QDir::toNativeSeparators(path);
    if (rows.isEmpty() || rows.first() != QLatin1String(Heading))
        return fail(error, damaged);

    Journal j;
    bool planWhole = false;
    QVector<int> failed;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList raw = rows.at(r).split(QLatin1Char('\t'));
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
            } else if (kind == QLatin1String("cert") && f.size() == 2) {
                j.certificate.append(f.at(1));
            } else if ((kind == QLatin1String("move") || kind == QLatin1String("copy")) && f.size() == 5) {
                JournalLine line;
                line.copy = kind == QLatin1String("copy");
                line.source = f.at(1);
                line.target = f.at(2);
                line.size = f.at(3).toLongLong();
                line.modifiedMs = f.at(4).toLongLong();
                j.lines.append(line);
            } else if (kind == QLatin1String("plan") && f.size() == 2) {
                if (f.at(1).toInt() != j.lines.size())
                    return fail(error, damaged);
                planWhole = true;
            } else {
                return fail(error, damaged);
            }
            continue;
        }
        // After the plan: the ends of the attempts. A last record cut short by a crash is ignored.
        if (kind == QLatin1String("failed") && f.size() == 2) {
            failed.append(f.at(1).toInt());
        } else if (kind == QLatin1String("wrote") && f.size() == 2) {
            if (!j.written.contains(f.at(1)))
                j.written.append(f.at(1));
        } else if (kind == QLatin1String("end") && f.size() == 2) {
            j.end = f.at(1) == QLatin1String("done") ? Journal::End::Done : Journal::End::Failed;
            j.failedLines = failed;
            failed.clear();
        }
    }
    if (!planWhole)
        return fail(error, damaged);
    *journal = j;
    return true;
}

bool RecordJournalEnd(const QString& path, Journal& journal, Journal::End end,
                      const QVector<int>& failedLines, const QStringList& written, QString* error)
{
    QByteArray text;
    for (int index : failedLines)
        appendRecord(text, {QStringLiteral("failed"), QString::number(index)});
    for (const QString& file : written)
        appendRecord(text, {QStringLiteral("wrote"), file});
    appendRecord(text, {QStringLiteral("end"), end == Journal::End::Done ? QStringLiteral("done") : QStringLiteral("failed")});
    journal.end = end;
    journal.failedLines = failedLines;
    for (const QString& file : written)
        if (!journal.written.contains(file))
            journal.written.append(file);
    return AppendFile(path, text, error);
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

LineState StateOfLine(const JournalLine& line)
{
    const QFileInfo source(line.source);
    const QFileInfo target(line.target);
    const bool hasSource = source.exists();
    const bool hasTarget = target.isFile();
    if (!hasSource && !hasTarget)
        return LineState::Lost;
    if (!hasTarget)
        return LineState::Pending;
    if (!hasSource)
        return LineState::Done;
    if (line.copy) // a copy is whole when it has the source's size and time; else it is made again
        return sameSizeAndTime(source, target) ? LineState::Done : LineState::Pending;
    return SameContent(line.source, line.target) ? LineState::Doubled : LineState::Taken;
}

void RemoveLeftoverPartFiles(const QString& stem)
{
    const QString folder = OutputFolder(stem);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // The program's own part names: ".<name>.foliant-part", and the random ones of earlier versions.
    for (const QString& name : dir.entryList({QStringLiteral(".*.foliant-part"), QStringLiteral(".*.foliant-part-*"),
                                              QStringLiteral(".foliant-part-*")},
                                             QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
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
    if (!QFileInfo::exists(JournalFileName()))
        return false;
    Journal j;
    if (!ReadJournal(JournalFileName(), &j) || !j.unfinished())
        return false;
    if (doneLines)
        *doneLines = DoneLineCount(j);
    *journal = j;
    return true;
}

QString UnfinishedJournalMessage(const Journal& journal, int doneLines)
{
    const int total = int(journal.lines.size());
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

int FilesOfStemInOutputFolder(const QString& stem)
{
    if (stem.isEmpty())
        return 0;
    const QDir folder(OutputFolder(stem));
    if (!folder.exists())
        return 0;
    return int(folder.entryList({stem + QStringLiteral("_*")}, QDir::Files | QDir::Hidden | QDir::System).size());
}

QString OutputFolderTakenMessage(const QString& stem, int count)
{
    return QStringLiteral("В папке «%1» уже есть файлы этого дела: %2. Новый план может занять их номера"
                          " или пронумеровать оставшиеся сканы заново.")
        .arg(QDir::toNativeSeparators(OutputFolder(stem)))
        .arg(count);
}
