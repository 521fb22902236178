// The main window's part in the queue of a day: the «Очередь…» button and Ctrl+O open the queue
// window; a unit chosen there comes into the fields and is prepared.

#include "foliantmain/filejob.h"
#include "foliantmain/form1.h"
#include "foliantmain/queuewindow.h"
#include "ui_form1.h"

#include <QAction>
#include <QFileInfo>

// m_fileJob must already exist when this runs, because the last connection is made to its finished
// signal.
void TForm1::setUpQueue()
{
    auto* open = new QAction(QStringLiteral("Очередь"), this);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    open->setShortcutContext(Qt::WindowShortcut);
    addAction(open);
    // Ctrl+O clicks the button instead of calling showQueue itself, so both take one path; click()
    // does nothing on a disabled button, so the shortcut is dead while the button is disabled.
    connect(open, &QAction::triggered, ui->queue, &QPushButton::click);
    connect(ui->queue, &QPushButton::clicked, this, [this] { showQueue(); });
    // After every file job the queue window, if one exists, refreshes its chosen unit; the
    // QPointer is null once that window has been destroyed.
    connect(m_fileJob, &FileJob::finished, this, [this] {
        if (m_queue)
            m_queue->refreshChosen();
    });
}

QueueWindow* TForm1::queueWindow()
{
    // The window is made on first use; if it is later deleted, the QPointer turns null and the
    // next call makes a new one.
    if (!m_queue) {
        m_queue = new QueueWindow(this);
        connect(m_queue, &QueueWindow::unitChosen, this, &TForm1::loadUnit);
        // A table asked for from inside the queue window opens with the field values as they are
        // now.
        connect(m_queue, &QueueWindow::tableWanted, this, [this](const QString& path) { m_queue->openTable(path, jobFields()); });
        connect(m_queue, &QueueWindow::runStopped, this, [this] { settleUnfinishedJournal(); });
    }
    return m_queue;
}

void TForm1::showQueue(const QString& table)
{
    QueueWindow* queue = queueWindow();
    queue->show();
    queue->raise();
    queue->activateWindow();
    QString path = table;
    // Fallbacks apply only when no table was given and the window has none open; a given table
    // always replaces the open one.
    if (path.isEmpty() && queue->tablePath().isEmpty()) {
        path = QueueWindow::lastTable();
        // A remembered table that is gone from disk counts as none; without a tableChooser the
        // path stays empty and nothing opens.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            path = queue->tableChooser ? queue->tableChooser(queue) : QString();
    }
    if (!path.isEmpty())
        queue->openTable(path, jobFields());
}

void TForm1::loadUnit(const JobFields& f)
{
    ui->prefix->setText(f.prefix);
    ui->viddoc->setText(f.viddoc);
    ui->fond->setText(f.fond);
    ui->Opic->setText(f.Opic);
    ui->delo->setText(f.delo);
    ui->list->setText(f.list);
    ui->ext->setText(f.ext);
    ui->front->setText(f.front);
    ui->lastlist->setText(f.lastlist);
    ui->vidnum->setCurrentIndex(f.vidnum);
    ui->razvorot->setCurrentIndex(f.razvorot);
    ui->rezhim->setCurrentIndex(f.rezhim);
    ui->isPrefix->setChecked(f.isPrefix);
    ui->isViddoc->setChecked(f.isViddoc);
    ui->isFond->setChecked(f.isFond);
    ui->isOpic->setChecked(f.isOpic);
    ui->isDelo->setChecked(f.isDelo);
    ui->isRezhim->setChecked(f.isRezhim);
    ui->lzok->setChecked(f.lzok);
    ui->addzero->setChecked(f.addzero);
    ui->withcopy->setChecked(f.withcopy);
    ui->withsha->setChecked(f.withsha);
    ui->passlist->setLines(f.passlist);
    ui->literalist->setLines(f.literalist);
    ui->oborotlist->setLines(f.oborotlist);
    ui->Table->setOrder(PlanOrder()); // a unit of the queue is planned in its natural order
    activateWindow();
    // Prepare runs last, after every field and the order are set, so it reads the unit's values.
    creatorClick();
}
