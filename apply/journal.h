#pragma once
// The rename journal. Before the first file of a Rename is touched, the whole plan (every source
// and target, move or copy, each source's size and time, the certifying-sheet text) is written
// to one file in the working folder and flushed to the disk; the end of the run is appended to
// it. With it an interrupted or failed run can be finished exactly as planned, or undone, and
// the last completed run can be undone. The disk decides what is done: a moved line whose
// target exists and whose source is gone is done.
//
// A journal is read back as untrusted input: every path in it must be one this program would
// have written itself (a source "<folder inside the working folder>/<bare name>", a target
// "<stem>/<bare name>", a stem that names a folder of the working folder, written files that are
// the unit's certifying sheet or manifest), or the whole journal is refused, naming the line.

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
    // The folder of the scans when it lies outside the working folder: an absolute path, recorded
    // once; every source is then "<scansFolder>/<bare name>". Empty: every source is a relative
    // path inside the working folder.
    QString scansFolder;
    bool lzok = false;
    bool withSha = false;
    QStringList certificate; // the certifying-sheet block as the view shows it (first line empty)
    QVector<JournalLine> lines;

    End end = End::None;
    QVector<int> failedLines; // the lines the last attempt could not carry out
    QStringList written;      // files the run wrote besides the scans: certifying sheet, manifest
    // An undo of the run was begun and has not ended (stopped, or cut short): its own record,
    // after the end of the run. FindUnfinishedJournal() offers the run until the undo is done.
    bool undoing = false;

    bool unfinished() const { return end != End::Done; }
};

// The certifying sheet's file a run of the journal writes (and undo recognises as the run's own):
// the block's text after its first, empty line, as a text file (TextLinesFile).
QByteArray CertificateFileOf(const Journal& journal);

// "foliant-journal.txt", in the working folder (never in the output folder).
QString JournalFileName();

// The journal of a Rename of `plan` (withCopy is asked once per line, as Rename asks it).
Journal JournalOfPlan(const Plan& plan, const QString& stem, bool lzok,
                      const std::function<bool()>& withCopy, bool withSha);

// Why the journal could not be one this program wrote (one line naming the journal's line and
// the fault), or empty text. ReadJournal asks it of every journal it reads, WriteJournal of every
// journal it writes.
QString JournalProblem(const Journal& journal);

// Writes the whole journal (the plan and, once there is one, the end of the last attempt) through
// the whole-file writer: a part file beside it, flushed, then renamed over the old journal. A
// failed write leaves the old journal as it was.
bool WriteJournal(const QString& path, const Journal& journal, QString* error = nullptr);
// Reads a journal; false (with a reason) when there is none, it cannot be read, the name is a
// link, or it fails JournalProblem().
bool ReadJournal(const QString& path, Journal* journal, QString* error = nullptr);
// Records the end of an attempt (outcome, failed lines, files written) by appending it to the
// journal and flushing that, and keeps `journal` in step; false (with the system's reason) when it
// could not be written. A journal that does not end as this program leaves one (an end cut short
// by a crash, no journal at all) is written anew, whole. ReadJournal takes an end record that is
// not whole for none: the attempt stays unfinished.
bool RecordJournalEnd(const QString& path, Journal& journal, Journal::End end,
                      const QVector<int>& failedLines, const QStringList& written,
                      QString* error = nullptr);

// What the disk says about one line.
enum class LineState {
    Pending,  // still to do: the source is there as planned and the target is not
    Done,     // done
    Doubled,  // moved line: target and source both there, byte for byte the same (a move cut short)
    Taken,    // source there, the target name held by another file (or a link, or a folder)
    Lost,     // neither source nor target there
    Changed,  // the target is not there and the source is no longer the planned file (another
              // size or time, or not a plain file): it is left alone
    SameFile, // source and target are one file (one identity, or one path): never touched
    Unknown   // the disk could not be asked (the reason is in LineFacts::problem)
};

// What the disk holds for one line, looked at once without following links: the facts that
// finishing and undoing decide on.
struct LineFacts {
    bool hasSource = false;         // a plain file at the source path
    bool sourceIsOther = false;     // something that is not a plain file there (a link, a folder)
    bool sourceAsPlanned = false;   // the source has the journaled size and time
    bool hasTarget = false;         // a plain file at the target path
    bool targetIsOther = false;     // a link or a folder at the target path
    bool sameFile = false;          // source and target are one file
    bool sameTime = false;          // both there with the same size and last-modified time
    QString problem;                // the disk could not be asked: file and reason
    LineState state = LineState::Unknown;
};
LineFacts LookAtLine(const JournalLine& line);
// What a first run, finishing or undoing does with one line, given what the disk holds of it:
// decided here once, carried out by resume and undo.
enum class LineJob { FirstRun, Finish, Undo };
struct LineFate {
    enum Act {
        CarryOut,           // move or copy it now
        AlreadyDone,        // finishing: done by an earlier attempt
        DropLeftoverSource, // finishing: the scan is whole under its new name, the source goes
        MoveBack,           // undo: the moved scan goes back to its source path
        RemoveTarget,       // undo: the copy (or the second name of a move cut short) goes
        Nothing,            // undo: never done, or already undone
        Leave               // left alone: `problem` names what is in the way and why
    };
    Act act = Leave;
    QString problem;
    bool shown = true; // a problem the failure message lists (not an existing target of a first run)
};
// `failedBefore`: the journal records the line as one the run never wrote (undo only).
LineFate FateOfLine(const JournalLine& line, const LineFacts& facts, LineJob job, bool failedBefore = false);

// The quick look of a first run before a move: the source is still the plain file of the plan
// (its size and time). The target is not looked at: the move never replaces a file, and when it
// fails LookAtLine says why.
bool SourceAsPlanned(const JournalLine& line);
// The same, the source looked at by its `name` in its open folder (platform.h).
class PlatformFolder;
bool SourceAsPlanned(const JournalLine& line, const PlatformFolder& folder, QStringView name);
LineState StateOfLine(const JournalLine& line);

// Why the lines of the journal must not be carried out, finished or undone at all (empty text when
// they may): the unit's folder is a link, or the folder of the scans is the unit's folder itself.
QString UnitFolderProblem(const Journal& journal);

// True when the two files hold the same bytes.
bool SameContent(const QString& a, const QString& b);

// Removes what a copy cut short by a crash leaves in the output folder: the hidden part files
// (".<name>.foliant-part-…") that copies are written to before they get their names. Empty text,
// or why the folder could not be read or a part file not removed (the folder or file, the reason).
QString RemoveLeftoverPartFiles(const QString& stem);

// Removes the part file a write of the journal cut short by a crash leaves beside it (the next
// write of the journal would replace it; undo, which writes none, removes it when it ends). Empty
// text, or the file and why it could not be removed.
QString RemoveLeftoverJournalPart(const QString& journalPath);

// Lines already done (Done or Doubled) of an unfinished journal.
int DoneLineCount(const Journal& journal);

// The journal of the working folder when it holds an unfinished run or an unfinished undo
// (Journal::undoing); false otherwise.
bool FindUnfinishedJournal(Journal* journal, int* doneLines = nullptr);

// "В рабочей папке осталось незавершённое переименование дела «…»: выполнено N из M строк
// плана, осталось K." (the unit, the lines done and left).
QString UnfinishedJournalMessage(const Journal& journal, int doneLines);

// How many files of the stem ("<stem>_…") the output folder already holds; 0 for an empty stem.
// -1 when the folder could not be read to its end (*problem names it and gives the reason).
int FilesOfStemInOutputFolder(const QString& stem, QString* problem = nullptr);
// "В папке «…» уже есть N файлов этого дела (…)." for Prepare.
QString OutputFolderTakenMessage(const QString& stem, int count);
