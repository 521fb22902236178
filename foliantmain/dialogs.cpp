#include "foliantmain/dialogs.h"

#include "apply/outcome.h"
#include "foliantmain/programlook.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

QString DialogCaption()
{
    return QStringLiteral(" ФОЛИАНТ");
}

QString BackupNoticeCaption()
{
    return QStringLiteral("ФОЛИАНТ");
}

namespace {

DialogAnswerer& answerer()
{
    static DialogAnswerer instance;
    return instance;
}

const int Margin = 12;         // around the content
const int IconTextGap = 12;    // between the icon and the message
const int ButtonGap = 16;      // between the message and the buttons
const int AnswerWidth = 80;    // "Да" and "Нет"
const int AnswerSpacing = 10;  // between them and to the right edge
const int MinNoticeWidth = 240;
const int ListWidth = 720;      // a notice with a list of lines, where the screen allows
const int ListRows = 12;        // lines of the list in sight at once; more scroll
const int ScreenMargin = 40;    // kept free on either side of the screen

// The widest a dialog over the main window may be to stay within it, frame included (0: no main
// window on the screen to stay within).
int MainWindowWidthLimit(const QWidget* owner)
{
    return owner && owner->isVisible() ? owner->width() - 16 : 0;
}

// The widest a dialog may be on the screen of `window` (or the primary screen).
int ScreenWidthLimit(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() - ScreenMargin : 0;
}

// The message with every word (a long path) wider than `width` elided in its middle, so that a
// wrapped message never runs off its dialog.
QString WithLongWordsElided(const QString& message, const QFontMetrics& metrics, int width)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words) {
            if (metrics.horizontalAdvance(word) > width)
                word = metrics.elidedText(word, Qt::ElideMiddle, width);
        }
        line = words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

// A message dialog: icon, message and a row of buttons, placed by hand so that the buttons of a
// question can stand exactly where they belong.
class MessageDialog : public QDialog {
public:
    MessageDialog(QWidget* parent, const QString& caption, const QString& message, DialogKind kind)
        : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                              | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    {
        setObjectName(QStringLiteral("MessageDialog"));
        // A window does not take its owner's font by itself; the dialog speaks in the same face.
        if (parent)
            setFont(parent->font());
        setWindowTitle(caption);
        setProperty("kind", int(kind));

        QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
        if (kind == DialogKind::Error)
            pixmap = QStyle::SP_MessageBoxCritical;
        else if (kind == DialogKind::Confirmation)
            pixmap = QStyle::SP_MessageBoxQuestion;
        const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(QSize(iconSize, iconSize)));
        icon->setFixedSize(iconSize, iconSize);

        text = new QLabel(this);
        text->setObjectName(QStringLiteral("message"));
        text->setTextFormat(Qt::PlainText);
        text->setText(message);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fullMessage = message;
    }

    // A read-only list under the message, one line each, that the operator can select and copy.
    void addList(const QStringList& lines)
    {
        list = new QPlainTextEdit(this);
        list->setObjectName(QStringLiteral("lines"));
        list->setReadOnly(true);
        list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        list->setPlainText(lines.join(QLatin1Char('\n')));
        rows = int(lines.size());
    }

    QPushButton* addButton(const QString& caption, const QString& name, int result)
    {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons.append(button);
        return button;
    }

    // Sizes the dialog to its message (for a question, to the given client width) and puts the
    // buttons in their row: centred, or for a question against the right edge.
    void arrange(int fixedWidth)
    {
        const int iconSize = icon->width();
        QSize textSize = text->sizeHint();
        int width = fixedWidth;
        if (width <= 0)
            width = std::max(MinNoticeWidth, Margin + iconSize + IconTextGap + textSize.width() + Margin);
        if (list && fixedWidth <= 0)
            width = std::max(width, ListWidth);
        // Never wider than the screen it is on, nor (when asked) than the main window: a long
        // message wraps.
        int limit = ScreenWidthLimit(parentWidget());
        if (widthLimit > 0)
            limit = limit > 0 ? std::min(limit, widthLimit) : widthLimit;
        if (limit > 0)
            width = std::min(width, std::max(MinNoticeWidth, limit));
        if (fixedWidth <= 0) {
            // The row of buttons always fits.
            int rowWidth = 0;
            for (QPushButton* button : buttons)
                rowWidth += std::max(75, button->sizeHint().width()) + AnswerSpacing;
            width = std::max(width, rowWidth - AnswerSpacing + 2 * Margin);
        }
        const int textWidth = width - (Margin + iconSize + IconTextGap + Margin);
        if (textSize.width() > textWidth) {
            // A message wider than the dialog wraps instead of being cut off; a path too long for
            // a line gives way in its middle (the whole message is the label's hint).
            const QString fitted = WithLongWordsElided(fullMessage, text->fontMetrics(), textWidth);
            if (fitted != fullMessage) {
                text->setText(fitted);
                text->setToolTip(fullMessage);
            }
            text->setWordWrap(true);
            textSize = QSize(textWidth, text->heightForWidth(textWidth));
        }
        int contentHeight = std::max(iconSize, textSize.height());
        icon->move(Margin, Margin + (contentHeight - iconSize) / 2);
        text->setGeometry(Margin + iconSize + IconTextGap, Margin + (contentHeight - textSize.height()) / 2,
                          textWidth, textSize.height());
        if (list) {
            const int listHeight = std::min(rows, ListRows) * list->fontMetrics().lineSpacing()
                + 2 * list->frameWidth() + 8 + list->horizontalScrollBar()->sizeHint().height();
            list->setGeometry(Margin, Margin + contentHeight + Margin, width - 2 * Margin, listHeight);
            contentHeight += Margin + listHeight;
        }

        int buttonHeight = 0;
        for (QPushButton* button : buttons)
            buttonHeight = std::max(buttonHeight, button->sizeHint().height());
        const int buttonTop = Margin + contentHeight + ButtonGap;
        if (fixedWidth > 0) {
            // Right to left: the last button 10 from the right edge, each 80 wide, 10 apart.
            int left = width;
            for (int i = int(buttons.size()) - 1; i >= 0; --i) {
                left -= AnswerWidth + AnswerSpacing;
                buttons[i]->setGeometry(left, buttonTop, AnswerWidth, buttonHeight);
            }
        } else {
            int rowWidth = 0;
            for (QPushButton* button : buttons)
                rowWidth += std::max(75, button->sizeHint().width());
            rowWidth += AnswerSpacing * (int(buttons.size()) - 1);

            int left = (width - rowWidth) / 2;
            for (QPushButton* button : buttons) {
                const int w = std::max(75, button->sizeHint().width());
                button->setGeometry(left, buttonTop, w, buttonHeight);
                left += w + AnswerSpacing;
            }
        }
        setFixedSize(width, buttonTop + buttonHeight + Margin);
    }

    // Centred on the main window (or on the screen when there is none), kept on the screen.
    void place(QWidget* mainWindow)
    {
        QRect area;
        QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
        QPoint centre = mainWindow ? mainWindow->frameGeometry().center() : area.center();
        QRect rect(QPoint(0, 0), size());
        rect.moveCenter(centre);
        if (!area.isEmpty()) {
            rect.moveRight(std::min(rect.right(), area.right()));
            rect.moveBottom(std::min(rect.bottom(), area.bottom()));
            rect.moveLeft(std::max(rect.left(), area.left()));
            rect.moveTop(std::max(rect.top(), area.top()));
        }
        setGeometry(rect);
    }

    int escapeResult = ResultClosed;
    int widthLimit = 0; // the widest a notice may be (0: as wide as its message)

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            done(escapeResult);
            return;
        }
        QDialog::keyPressEvent(event);
    }

public:
    // The close box and the system close command.
    void reject() override { done(ResultClosed); }

private:
    QLabel* icon = nullptr;
    QLabel* text = nullptr;
    QString fullMessage;
    QPlainTextEdit* list = nullptr;
    int rows = 0;
    QList<QPushButton*> buttons;
};

// The window the dialogs are centred on: the main window, else the active one.
QWidget* mainWindow()
{
    QWidget* fallback = nullptr;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (top->objectName() == QLatin1String("Form1")) {
            if (top->isVisible())
                return top;
            if (!fallback)
                fallback = top;
        }
    }
    if (QWidget* active = QApplication::activeWindow())
        return active->window();
    return fallback;
}

int run(MessageDialog& dialog)
{
    if (answerer())
        return answerer()(dialog);
    UseProgramIcon(); // a notice before the main window's first picture has it too
    return dialog.exec();
}

// A notice sized to its message, its first button the default with the focus.
int showNotice(MessageDialog& dialog, QWidget* owner, QPushButton* first)
{
    first->setDefault(true);
    // A long message wraps to lines that can be read: as wide as the main window, or as a list.
    if (const int limit = MainWindowWidthLimit(owner))
        dialog.widthLimit = std::max(limit, ListWidth);
    dialog.arrange(0);
    dialog.place(owner);
    first->setFocus();
    return run(dialog);
}

} // namespace

int AskYesNo(const QString& caption, const QString& message, DialogKind kind, DialogButtons buttons,
             int width)
{
    Q_UNUSED(buttons); // every question offers yes and no
    QWidget* owner = mainWindow();
    MessageDialog dialog(owner, caption, message, kind);
    QPushButton* yes = dialog.addButton(QStringLiteral("Да"), QStringLiteral("yesButton"), ResultYes);
    QPushButton* no = dialog.addButton(QStringLiteral("Нет"), QStringLiteral("noButton"), ResultNo);
    yes->setDefault(true);
    dialog.escapeResult = ResultNo;
    dialog.arrange(std::max(width, 2 * (AnswerWidth + AnswerSpacing)));
    dialog.place(owner);
    no->setFocus();
    return run(dialog);
}

int ShowNotice(const QString& caption, const QString& message, DialogKind kind, DialogButtons buttons)
{
    QWidget* owner = mainWindow();
    MessageDialog dialog(owner, caption, message, kind);
    QPushButton* first = nullptr;
    if (buttons == DialogButtons::YesNo) {
        first = dialog.addButton(QStringLiteral("Да"), QStringLiteral("yesButton"), ResultYes);
        dialog.addButton(QStringLiteral("Нет"), QStringLiteral("noButton"), ResultNo);
        dialog.escapeResult = ResultNo;
    } else {
        first = dialog.addButton(QStringLiteral("OK"), QStringLiteral("okButton"), ResultOk);
        dialog.escapeResult = ResultOk;
    }
    return showNotice(dialog, owner, first);
}

int ShowNoticeWithList(const QString& caption, const QString& message, DialogKind kind, const QStringList& lines)
{
    QWidget* owner = mainWindow();
    MessageDialog dialog(owner, caption, message, kind);
    dialog.addList(lines);
    QPushButton* ok = dialog.addButton(QStringLiteral("OK"), QStringLiteral("okButton"), ResultOk);
    dialog.escapeResult = ResultOk;
    return showNotice(dialog, owner, ok);
}

int ShowOutcome(const Outcome& outcome)
{
    const DialogKind kind = outcome.severity == Outcome::Done ? DialogKind::Information : DialogKind::Error;
    if (outcome.lines.isEmpty())
        return ShowNotice(DialogCaption(), outcome.text, kind, DialogButtons::Ok);
    return ShowNoticeWithList(DialogCaption(), outcome.text, kind, outcome.lines);
}

void SetDialogAnswerer(DialogAnswerer answerer_)
{
    answerer() = std::move(answerer_);
}

int AskChoice(const QString& caption, const QString& message, DialogKind kind, const QStringList& buttons,
              int defaultIndex)
{
    QWidget* owner = mainWindow();
    MessageDialog dialog(owner, caption, message, kind);
    QPushButton* chosen = nullptr;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* button = dialog.addButton(buttons.at(i), QStringLiteral("choice%1").arg(i), ChoiceResult(i));
        if (i == defaultIndex || !chosen)
            chosen = button;
    }
    dialog.escapeResult = ResultClosed;
    dialog.widthLimit = MainWindowWidthLimit(owner);
    dialog.arrange(0);
    dialog.place(owner);
    if (chosen) {
        chosen->setDefault(true);
        chosen->setFocus();
    }
    const int result = run(dialog);
    return result >= ChoiceResult(0) && result < ChoiceResult(int(buttons.size())) ? result - ChoiceResult(0) : -1;
}
