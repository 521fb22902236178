#pragma once
// The modal question and notice dialogs through which every confirmation and outcome goes.

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

enum class DialogKind { Information, Error, Confirmation };
enum class DialogButtons { YesNo, Ok };

// Results, as the dialogs return them.
enum DialogResult { ResultOk = 1, ResultClosed = 2, ResultYes = 6, ResultNo = 7 };

QString DialogCaption();       // " ФОЛИАНТ"
QString BackupNoticeCaption(); // "ФОЛИАНТ"

// A question with "Да" and "Нет" (80 wide, at the right edge, 10 apart), focus on "Нет";
// the dialog's client width is `width`. Returns 6, 7 (also Esc) or 2 (close box).
int AskYesNo(const QString& caption, const QString& message, DialogKind kind,
             DialogButtons buttons, int width);
// A notice with one OK button. Returns 1, or 2 when closed by its close box.
int ShowNotice(const QString& caption, const QString& message, DialogKind kind,
               DialogButtons buttons = DialogButtons::Ok);

// A notice with a read-only list of lines under its message (the operator can select and copy
// them) and one OK button; "lines" is the list's object name.
int ShowNoticeWithList(const QString& caption, const QString& message, DialogKind kind, const QStringList& lines);
// The outcome of a file job: a notice, with the list of its failed lines when there are any;
// information when everything was done, an error otherwise.
struct Outcome;
int ShowOutcome(const Outcome& outcome);

// Tests (and the headless front end) answer the dialogs without a person: when an answerer is
// set, it receives the built dialog, fully laid out and placed but not shown, and its return
// value is the dialog's result.
using DialogAnswerer = std::function<int(QDialog& dialog)>;
void SetDialogAnswerer(DialogAnswerer answerer);

// A question with buttons of the given captions, left to right, sized to their captions and
// centred; `defaultIndex` (the first by default) is the default and has the focus. The dialog is
// never wider than the main window: its message wraps. Returns the index of the button pressed,
// or -1 for Esc and the close box. An answerer returns ChoiceResult(index) for a button.
int AskChoice(const QString& caption, const QString& message, DialogKind kind, const QStringList& buttons,
              int defaultIndex = 0);
constexpr int ChoiceResult(int index) { return 100 + index; }
