#include "Unit1/form2.h"
#include "Unit1/guideview.h"
#include "look/programfont.h"

#include "ui_form2.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSysInfo>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

// The guide and its pictures are compiled into the library; a static library needs its
// resources registered by hand (outside any namespace).
static void InitGuideResources()
{
    Q_INIT_RESOURCE(form2);
}

namespace {

constexpr int BandHeight = 161;    // the white band behind the heading
constexpr int GuideLeft = 5;
constexpr int GuideTop = 65;
constexpr int GuideBottomGap = 5;
constexpr int MottoGap = 10;       // second motto word ends this far left of the first
constexpr int MottoSecondTop = 23;
constexpr int HeadingGap = 70;     // from the motto to the program's name
constexpr int HeadingTop = 4;

// This build: "64 бит, 13.12.2026" (the word size of the program, the day it was compiled).
QString BuildLine()
{
    const QString date = QString::fromLatin1(__DATE__).simplified(); // "Dec 13 2026"
    const QStringList parts = date.split(QLatin1Char(' '));
    const int month = parts.size() == 3
                          ? QStringLiteral("JanFebMarAprMayJunJulAugSepOctNovDec").indexOf(parts[0]) / 3 + 1
                          : 0;
    const QString day = parts.size() == 3 ? QStringLiteral("%1.%2.%3")
                                                .arg(parts[1].toInt(), 2, 10, QLatin1Char('0'))
                                                .arg(month, 2, 10, QLatin1Char('0'))
                                                .arg(parts[2])
                                          : date;
    return QStringLiteral("%1 бит, %2").arg(QSysInfo::WordSize).arg(day);
}

QFont PixelFont(const QFont& base, int pixels, bool bold)
{
    QFont font(base);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::Form2>())
{
    InitGuideResources();
    ui->setupUi(this);
    Shape1 = ui->Shape1;
    mottoLabel1 = ui->mottoLabel1;
    mottoLabel2 = ui->mottoLabel2;
    Label1 = ui->Label1;
    RichMemo1 = ui->RichMemo1;
    Button1 = ui->Button1;

    // Closing the main window ends the program even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    setFont(ProgramFont(font())); // the same face as the main window

    QPalette band = Shape1->palette();
    band.setColor(QPalette::Window, Qt::white);
    Shape1->setPalette(band);

    mottoLabel1->setFont(PixelFont(font(), 21, true));
    mottoLabel2->setFont(PixelFont(font(), 21, true));
    SetTextColour(mottoLabel1, Qt::blue);
    SetTextColour(mottoLabel2, Qt::red);
    Label1->setFont(PixelFont(font(), 13, false));
    Label1->setText(Label1->text() + BuildLine());
    placeHeading();

    // The guide lies on the window's own colour; a selection shows only while the view has
    // the focus.
    QPalette guide = RichMemo1->palette();
    const QColor windowColour = palette().color(QPalette::Window);
    guide.setColor(QPalette::Base, windowColour);
    guide.setColor(QPalette::Inactive, QPalette::Highlight, windowColour);
    guide.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   guide.color(QPalette::Active, QPalette::Text));
    RichMemo1->setPalette(guide);
    RichMemo1->setSource(QUrl(QStringLiteral("qrc:/guide/guide.html")));
    keepGuideClearOfButton();

    setTabOrder(Button1, RichMemo1);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    // Esc closes the window, as it does a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TForm2::Button1Click);
    layOutControls();
}

TForm2::~TForm2() = default;

void TForm2::setMainWindow(QWidget* mainWindow)
{
    m_mainWindow = mainWindow;
}

void TForm2::showAbout()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TForm2::FormActivate()
{
    RichMemo1->setReadOnly(true);
}

void TForm2::Button1Click()
{
    close();
}

void TForm2::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        centreOverMainWindow();
        Button1->setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget::showEvent(event);
}

void TForm2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutControls();
}

void TForm2::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QWidget::changeEvent(event);
}

// The motto's two words and the program's name stand against the first motto word, whose
// width depends on the font the system gives.
void TForm2::placeHeading()
{
    mottoLabel1->adjustSize();
    mottoLabel2->adjustSize();
    Label1->adjustSize();
    const int mottoRight = mottoLabel1->x() + mottoLabel1->width();
    mottoLabel2->move(mottoRight - MottoGap - mottoLabel2->width(), MottoSecondTop);
    Label1->move(mottoRight + HeadingGap, HeadingTop);
}

// "Закрыть" lies over the lower right corner of the guide: the text and the scroll bars end
// above and left of it, so no line's end is ever hidden under it.
void TForm2::keepGuideClearOfButton()
{
    RichMemo1->keepClearOfCorner(Button1->size(), Button1->height() - GuideBottomGap);
}

// The band stretches with the width, the guide with both, and "Закрыть" keeps to the
// bottom-right corner.
void TForm2::layOutControls()
{
    const int w = width();
    const int h = height();
    Shape1->setGeometry(0, 0, w, BandHeight);
    RichMemo1->setGeometry(GuideLeft, GuideTop, qMax(0, w - GuideLeft),
                           qMax(0, h - GuideTop - GuideBottomGap));
    Button1->move(w - Button1->width(), h - Button1->height());
}

void TForm2::centreOverMainWindow()
{
    QWidget* owner = m_mainWindow ? m_mainWindow->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : available;
    if (over.isEmpty())
        return;

    // Before the first show the frame is not known yet and equals the client area.
    const QSize frame = frameGeometry().size();
    QPoint topLeft(over.x() + (over.width() - frame.width()) / 2,
                   over.y() + (over.height() - frame.height()) / 2);
    if (!available.isEmpty()) {
        // Keep the title bar on the screen.
        topLeft.setX(qBound(available.left(), topLeft.x(),
                            qMax(available.left(), available.right() + 1 - frame.width())));
        topLeft.setY(qBound(available.top(), topLeft.y(),
                            qMax(available.top(), available.bottom() + 1 - frame.height())));
    }
    move(topLeft);
}
