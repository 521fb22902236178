// The main window's ways in besides the mouse: the keyboard focus shown from the start, and a
// folder or a table file dropped from a file manager.

#include "foliantmain/folderdrop.h"
#include "foliantmain/form1.h"
#include "ui_form1.h"

#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

namespace {

// Styles draw the focus frame once a window counts as driven by the keyboard (after the first
// Tab). The operator is shown where the focus is from the first activation on.
class FocusShownAtStart : public QObject {
public:
    explicit FocusShownAtStart(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            auto* window = static_cast<QWidget*>(watched);
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            if (QWidget* focused = window->focusWidget())
                focused->update();
            window->removeEventFilter(this);
        }
        return false;
    }
};

// The Latin letter on the key that carries `cyrillic` in the standard Russian layout (ЙЦУКЕН),
// so that Alt with that key works whichever of the two layouts is on.
QChar LatinOnSameKey(QChar cyrillic)
{
    static const QString russian = QStringLiteral("ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ");
    static const QString latin = QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNM");
    const int at = russian.indexOf(cyrillic.toUpper());
    return at < 0 ? QChar() : latin.at(at);
}

// A label's Alt+letter gives its editor the focus also from the key's Latin side.
void AddLatinMnemonic(QWidget* window, QLabel* label)
{
    const QString mnemonic = QKeySequence::mnemonic(label->text()).toString();
    const QChar latin = mnemonic.isEmpty() ? QChar() : LatinOnSameKey(mnemonic.back());
    QWidget* buddy = label->buddy();
    if (latin.isNull() || !buddy)
        return;
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + latin), window);
    QObject::connect(shortcut, &QShortcut::activated, buddy, [buddy] { buddy->setFocus(Qt::ShortcutFocusReason); });
}

} // namespace

void TForm1::setUpKeyboardAndDrops()
{
    for (QLabel* label : {ui->Label5, ui->Label6, ui->Label11})
        AddLatinMnemonic(this, label);
    new FocusShownAtStart(this);
    m_frontToolTip = ui->front->toolTip();
    // While a folder is dragged over the window, the source-folder field shows it, marked, so
    // that the operator sees where the drop would go; leaving puts the field back.
    new FolderDropTarget(
        this,
        [this](const QString& folder) {
            ui->front->setText(folder);
            activateWindow();
        },
        [this](const QString& folder) {
            QLineEdit* front = ui->front;
            if (!folder.isEmpty()) {
                if (!front->property("dropTyped").isValid())
                    front->setProperty("dropTyped", front->text());
                front->setText(folder);
                front->setStyleSheet(QStringLiteral("QLineEdit { background: palette(highlight);"
                                                    " color: palette(highlighted-text); }"));
                front->setToolTip(QStringLiteral("Отпустите папку: она станет папкой сканов."));
                return;
            }
            const QVariant typed = front->property("dropTyped");
            if (!typed.isValid())
                return;
            front->setText(typed.toString());
            front->setProperty("dropTyped", QVariant());
            front->setStyleSheet(QString());
            front->setToolTip(m_frontToolTip);
        },
        [this](const QString& table) { showQueue(table); });
}
