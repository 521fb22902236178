// foliant-guideshots: the pictures of the user guide, taken from the program's own main window,
// and sample scans for a demonstration folder.
//
//   foliant-guideshots <output-folder>   writes example1.png, example2.png, example3.png and their
//                                        @2x versions
//   foliant-guideshots --demo <folder>   writes <folder>/FRONT/IMG_1.JPG ... IMG_12.JPG and, when
//                                        there is none, a foliant.ini that fills in a whole unit
//
// Runs without a display (offscreen) unless QT_QPA_PLATFORM says otherwise.

#include "foliantmain/dialogs.h"
#include "foliantmain/form1.h"
#include "foliantmain/planreview.h"
#include "foliantmain/plantable.h"
#include "plan/findings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

void PrintError(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

// A scanned page: paper, a few lines of "writing" and the scan's number in large figures.
QImage SampleScan(int number, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(244, 239, 224));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const int margin = size.width() / 12;
    painter.setPen(QPen(QColor(200, 190, 168), qMax(1, size.width() / 300)));
    painter.drawRect(QRect(QPoint(margin / 2, margin / 2),
                           QPoint(size.width() - margin / 2 - 1, size.height() - margin / 2 - 1)));

    painter.setPen(QPen(QColor(150, 146, 138), qMax(1, size.height() / 300)));
    const int step = qMax(6, size.height() / 30);
    for (int row = 0, y = size.height() / 2 + step; y < size.height() - 2 * margin; ++row, y += step) {
        const int length = (size.width() - 2 * margin) * (60 + (number * 37 + row * 53) % 40) / 100;
        painter.drawLine(margin, y, margin + length, y);
    }

    QFont figures(QStringLiteral("Liberation Serif"));
    figures.setPixelSize(size.height() / 4);
    figures.setBold(true);
    painter.setFont(figures);
    painter.setPen(QColor(40, 44, 96));
    painter.drawText(QRect(0, margin, size.width(), size.height() / 2 - margin), Qt::AlignCenter,
                     QString::number(number));

    QFont caption(QStringLiteral("Liberation Sans"));
    caption.setPixelSize(qMax(8, size.height() / 40));
    painter.setFont(caption);
    painter.setPen(QColor(110, 100, 90));
    painter.drawText(QRect(0, size.height() - margin, size.width() - margin, margin / 2),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("IMG_%1.JPG").arg(number));
    return image;
}

// Writes IMG_1.JPG ... IMG_<count>.JPG into <folder>/FRONT.
bool WriteScans(const QString& folder, int count, const QSize& size)
{
    const QString front = QDir(folder).filePath(QStringLiteral("FRONT"));
    if (!QDir().mkpath(front)) {
        PrintError(QStringLiteral("Не удалось создать папку %1").arg(front));
        return false;
    }
    for (int n = 1; n <= count; ++n) {
        const QString path = QDir(front).filePath(QStringLiteral("IMG_%1.JPG").arg(n));
        if (!SampleScan(n, size).save(path, "JPG", 80)) {
            PrintError(QStringLiteral("Не удалось записать %1").arg(path));
            return false;
        }
    }
    return true;
}

// The controls are found by their names, so the pictures follow any change of the window.
template <typename T>
T* Control(QWidget& window, const char* name)
{
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        throw std::runtime_error(std::string("the main window has no control ") + name);
    return control;
}

void SetText(QWidget& w, const char* name, const QString& text) { Control<QLineEdit>(w, name)->setText(text); }
void SetIndex(QWidget& w, const char* name, int index) { Control<QComboBox>(w, name)->setCurrentIndex(index); }
void SetChecked(QWidget& w, const char* name, bool on) { Control<QCheckBox>(w, name)->setChecked(on); }
void SetList(QWidget& w, const char* name, const QString& text) { Control<QPlainTextEdit>(w, name)->setPlainText(text); }

struct Example {
    const char* fileName;
    int files;
    std::function<void(QWidget&)> fill;
    // Changes the scans before Prepare (in the working folder); may be empty.
    std::function<void()> alter = nullptr;
};

// The storage unit of every example and how it is numbered; each example then types its own lists.
void FillUnit(QWidget& w, const QString& delo, int vidnum, const QString& list, bool lzok)
{
    SetText(w, "prefix", QStringLiteral("ГА"));
    SetText(w, "viddoc", QStringLiteral("Д"));
    SetText(w, "fond", QStringLiteral("12"));
    SetText(w, "Opic", QStringLiteral("3"));
    SetText(w, "delo", delo);
    SetIndex(w, "vidnum", vidnum);
    SetText(w, "list", list);
    SetChecked(w, "lzok", lzok);
}

const QList<Example>& Examples()
{
    static const QList<Example> examples{
        // Spreads; sheets 3-6 and 7б missing; lettered 0а, 7а, 7в; the reverse of sheet 8 and
        // the front of sheet 9 scanned apart because of unnumbered sheets between them.
        {"example1.png", 13,
         [](QWidget& w) {
             FillUnit(w, QStringLiteral("45"), 0, QStringLiteral("0"), true);
             SetList(w, "passlist", QStringLiteral("3-6 7б"));
             SetList(w, "literalist", QStringLiteral("0 7 7 7"));
             SetList(w, "oborotlist", QStringLiteral("8"));
         }},
        // Five single sheets and the certifying sheet: front, reverse, front, reverse.
        {"example2.png", 11,
         [](QWidget& w) {
             FillUnit(w, QStringLiteral("46"), 1, QStringLiteral("1"), true);
             SetList(w, "oborotlist", QStringLiteral("1-5"));
         }},
        // A unit numbered in parts: this part starts at sheet 101, without the certifying sheet.
        {"example3.png", 10,
         [](QWidget& w) {
             FillUnit(w, QStringLiteral("47"), 0, QStringLiteral("101"), false);
         }},
        // The checks: a page scanned twice and one sheet more on the paper certifying sheet
        // than the scans cover, listed under the plan.
        {"example4.png", 10,
         [](QWidget& w) {
             FillUnit(w, QStringLiteral("48"), 0, QStringLiteral("1"), false);
             SetText(w, "lastlist", QStringLiteral("11"));
         },
         [] {
             QFile::remove(QStringLiteral("FRONT/IMG_5.JPG"));
             QFile::copy(QStringLiteral("FRONT/IMG_4.JPG"), QStringLiteral("FRONT/IMG_5.JPG"));
         }},
    };
    return examples;
}

constexpr int ShotWidth = 842;  // the window's designed width
constexpr int ShotHeight = 640; // tall enough for the whole plan of each example
constexpr int PictureWidth = 700; // fits the guide's view at its designed size

// "example1.png", or "example1@2x.png" at twice the scale.
QString PictureName(const char* fileName, int scale)
{
    const QString name = QString::fromLatin1(fileName);
    return scale == 1 ? name : name.chopped(4) + QStringLiteral("@%1x.png").arg(scale);
}

// The window drawn at `scale` device pixels to a pixel, made PictureWidth (times `scale`) wide.
QImage Shot(QWidget& window, int scale)
{
    QImage shot(window.size() * scale, QImage::Format_RGB32);
    shot.setDevicePixelRatio(scale);
    window.render(&shot);
    shot.setDevicePixelRatio(1);
    shot = shot.scaledToWidth(PictureWidth * scale, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    // A thin frame sets the picture off from the guide, which has the window's colour too.
    QPainter frame(&shot);
    frame.setPen(QPen(QColor(128, 128, 128), scale));
    frame.drawRect(QRectF(shot.rect()).adjusted(scale / 2.0, scale / 2.0, -scale / 2.0, -scale / 2.0));
    frame.end();
    return shot;
}

bool TakePicture(const Example& example, const QString& outputFolder)
{
    // A scratch working folder with a plain name: the pictures show it as the output folder's.
    QDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("Оцифровка")));
    work.removeRecursively();
    if (!WriteScans(work.path(), example.files, QSize(120, 170)))
        return false;
    // The window reads and writes its settings in the working folder: keep them in the scratch one.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());

    QString notice;
    SetDialogAnswerer([&notice](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            notice += label->text() + QLatin1Char(' ');
        return int(ResultOk);
    });

    if (example.alter)
        example.alter();
    bool ok = false;
    try {
        TForm1 window;
        window.resize(ShotWidth, ShotHeight);
        window.show();
        QApplication::processEvents();
        example.fill(window);
        window.creatorClick();
        // The scans' warnings fill in when their check is done.
        QElapsedTimer waited;
        waited.start();
        while (window.planReview()->checking() && waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        auto* table = Control<PlanTable>(window, "Table");
        table->verticalScrollBar()->setValue(0);
        table->horizontalScrollBar()->setValue(0);
        QApplication::processEvents();

        if (!notice.isEmpty() || table->lineCount() == 0) {
            PrintError(QStringLiteral("%1: Подготовить не дала плана: %2")
                           .arg(QString::fromLatin1(example.fileName), notice));
        } else {
            // The picture at the guide's width, and twice as fine for screens at twice the scale.
            ok = true;
            for (const int scale : {1, 2}) {
                const QString path = QDir(outputFolder).filePath(PictureName(example.fileName, scale));
                QImageWriter writer(path, "png");
                if (!writer.write(Shot(window, scale))) {
                    PrintError(QStringLiteral("Не удалось записать %1: %2").arg(path, writer.errorString()));
                    ok = false;
                }
            }
        }
        window.close();
    } catch (const std::exception& e) {
        PrintError(QString::fromLocal8Bit(e.what()));
    }
    SetDialogAnswerer(nullptr);
    QDir::setCurrent(previous);
    work.removeRecursively();
    return ok;
}

// The demonstration: twelve scans and, unless the folder has its own settings, the fields of a
// realistic unit (a lettered sheet, a reverse side scanned apart, «по» as the paper certifying
// sheet gives it), so that the first plan a newcomer sees is clean and shows what the tool does.
int WriteDemo(const QString& folder)
{
    if (!WriteScans(folder, 12, QSize(900, 1270)))
        return 1;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    int result = 0;
    if (!QFileInfo::exists(QStringLiteral("foliant.ini"))) {
        QStringList said;
        SetDialogAnswerer([&said](QDialog& dialog) {
            if (auto* text = dialog.findChild<QLabel*>(QStringLiteral("message")))
                said << text->text();
            return int(ResultOk);
        });
        try {
            TForm1 window;
            FillUnit(window, QStringLiteral("45"), 0, QStringLiteral("1"), true);
            SetList(window, "literalist", QStringLiteral("4"));
            SetList(window, "oborotlist", QStringLiteral("7"));
            // «по»: the last sheet for which the unit needs exactly its twelve scans.
            for (int last = 1; last < 40; ++last) {
                SetText(window, "lastlist", QString::number(last));
                if (ExpectedScans(window.jobFields()) == 12)
                    break;
            }
            window.creatorClick();
            const Findings found = window.planReview()->findings();
            for (const QString& line : FindingLines(found))
                said << line;
            if (!said.isEmpty())
                PrintError(QStringLiteral("Демонстрация: первый план не чист: ") + said.join(QStringLiteral("; ")));
            // The window keeps its fields in foliant.ini as it goes.
        } catch (const std::exception& e) {
            PrintError(QString::fromLocal8Bit(e.what()));
            result = 1;
        }
        SetDialogAnswerer(nullptr);
    }
    QDir::setCurrent(previous);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    // Offscreen, on a screen as large as a desktop's (the window keeps itself within its screen;
    // Qt 5's offscreen screen is smaller than the window).
    QTemporaryDir screenFolder;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        QByteArray platform("offscreen");
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        QFile screen(screenFolder.filePath(QStringLiteral("screen.json")));
        if (screen.open(QIODevice::WriteOnly)) {
            screen.write(R"({ "screens": [ { "name": "Desktop", "x": 0, "y": 0, "width": 1920,
                         "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
            screen.close();
            platform += ":configfile=" + screen.fileName().toUtf8();
        }
#endif
        qputenv("QT_QPA_PLATFORM", platform);
    }
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (args.size() == 2 && args.first() == QLatin1String("--demo"))
        return WriteDemo(QDir(args.at(1)).absolutePath());

    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        PrintError(QStringLiteral("Использование: foliant-guideshots <папка для картинок>"));
        return 2;
    }
    const QString output = QDir(args.first()).absolutePath();
    if (!QDir().mkpath(output)) {
        PrintError(QStringLiteral("Не удалось создать папку %1").arg(output));
        return 1;
    }
    bool ok = true;
    for (const Example& example : Examples())
        ok = TakePicture(example, output) && ok;
    return ok ? 0 : 1;
}
