#pragma once
// The rename journal. Before the first file of a Rename is touched, the whole plan (every source
// and target, move or copy, each source's size and time, the certifying-sheet text) is written
// to one file in the working folder and flushed to the disk; the end of the run is appended to
// it. With it an interrupted or failed run can be finished exactly as planned, or undone, and
// the last completed run can be undone. The disk decides what is done: a moved line whose
// target exists and whose source is gone is done.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct Plan;

struct JournalLine {
    QString source;        // as the plan gives it (relative to the working folder as a rule)
    QString target;        // the output folder and the new name
    bool copy = false;     // copied rather than moved
    qint64 size = -1;      // of the source when planned; -1 unknown
    qint64 modifiedMs = 0; // last-modified time of the source when planned; 0 unknown
};

struct Journal {
    enum class End {
        None,   // the run never ended: interrupted
        Failed, // ended with lines that could not be carried out
        Done    // every line done, the sheets written
    };

    QString stem;
    bool lzok = false;
    bool withSha = false;
    QStringList certificate; // the certifying-sheet block as the view shows it (first line empty)
    QVector<JournalLine> lines;

    End end = End::None;
    QVector<int> failedLines; // the lines the last attempt could not carry out
    QStringList written;      // files the run wrote besides the scans: certifying sheet, manifest

    bool unfinished() const { return end != End::Done; }
};

// "foliant-journal.txt", in the working folder (never in the output folder).
QString JournalFileName();

// The journal of a Rename of `plan` (withCopy is asked once per line, as Rename asks it).
Journal JournalOfPlan(const Plan& plan, const QString& stem, bool lzok,
                      const std::function<bool()>& withCopy, bool withSha);

// Writes the whole journal and waits until it is on the disk (one flush), replacing any earlier
// one.
bool WriteJournal(const QString& path, const Journal& journal, QString* error = nullptr);
// Reads a journal; false (with a reason) when there is none or it cannot be read.
bool ReadJournal(const QString& path, Journal* journal, QString* error = nullptr);
// Appends the end of a run (outcome, failed lines, files written) and keeps `journal` in step. It
// is not waited for: lost in a power cut, the run merely looks unfinished, and finishing it finds
// every line done.
bool RecordJournalEnd(const QString& path, Journal& journal, Journal::End end,
                      const QVector<int>& failedLines, const QStringList& written,
                      QString* error = nullptr);

// What the disk says about one line.
enum class LineState {
    Pending, // still to do: the source is there and the target is not (or, for a copy, not yet whole)
    Done,    // done
    Doubled, // moved line: target and source both there, byte for byte the same (a move cut short)
    Taken,   // moved line: source there, the target name held by another file
    Lost     // neither source nor target there
};
LineState StateOfLine(const JournalLine& line);

// True when the two files hold the same bytes.
bool SameContent(const QString& a, const QString& b);

// Removes what a copy cut short by a crash leaves in the output folder: the hidden part files
// (".<name>.foliant-part-…") that copies are written to before they get their names.
void RemoveLeftoverPartFiles(const QString& stem);

// Lines already done (Done or Doubled) of an unfinished journal.
int DoneLineCount(const Journal& journal);

// The journal of the working folder when it holds an unfinished run; false otherwise.
bool FindUnfinishedJournal(Journal* journal, int* doneLines = nullptr);

// "В рабочей папке осталось незавершённое переименование дела «…»: выполнено N из M строк
// плана, осталось K." (the unit, the lines done and left).
QString UnfinishedJournalMessage(const Journal& journal, int doneLines);

// How many files of the stem ("<stem>_…") the output folder already holds; 0 for an empty stem.
int FilesOfStemInOutputFolder(const QString& stem);
// "В папке «…» уже есть N файлов этого дела (…)." for Prepare.
QString OutputFolderTakenMessage(const QString& stem, int count);
