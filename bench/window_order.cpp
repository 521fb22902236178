// An order edit in the plan view of a large unit: Alt+↑ on a line of the plan, as the operator
// presses it, in the window (offscreen):
//     window_order [SCANS [EDITS]]          (10000 scans, 20 edits by default)
// The unit is written to a scratch working folder (small JPEGs, each its own bytes; each sheet
// scanned on both sides), prepared once
// and its scans checked. Then each edit is timed twice: from the key to the plan view repainted
// (the end of the view's first paint after it), and from the key to the warnings back (every
// event the key set going handled, the checks of the new order shown: the operator can act). Prints one line per edit:
// "<key to repaint ms> <key to warnings ms>", then each figure's min, median and max against its limit.

#include "foliantmain/form1.h"
#include "foliantmain/listeditor.h"
#include "foliantmain/planreview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteScans(const QString& folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 1; i <= count; ++i) {
        QImage image(24, 32, QImage::Format_RGB32);
        image.fill(QColor(240, 236, 220));
        image.setText(QStringLiteral("scan"), QString::number(i)); // bytes of its own (a comment)
        QFile file(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPG"))
            return false;
    }
    return true;
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// Notes when the plan view's lines have been painted: the end of the first paint after `start`.
class PaintClock : public QObject {
public:
    QElapsedTimer* timer = nullptr;
    double paintedMs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_inside || !timer || paintedMs >= 0)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event); // painted by the view itself
        m_inside = false;
        paintedMs = double(timer->nsecsElapsed()) / 1e6;
        return true;
    }

private:
    bool m_inside = false;
};

// "min median max" of the values.
std::string Spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%7.2f %7.2f %7.2f", values.front(), values[values.size() / 2], values.back());
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int scans = args.size() > 1 ? args.at(1).toInt() : 10000;
    const int edits = args.size() > 2 ? args.at(2).toInt() : 20;

    QTemporaryDir work;
    if (!work.isValid() || !WriteScans(work.filePath(QStringLiteral("FRONT")), scans)) {
        std::fprintf(stderr, "cannot write the scans\n");
        return 1;
    }
    QDir::setCurrent(work.path());

    TForm1 window;
    const auto text = [&window](const char* name, const QString& value) {
        window.findChild<QLineEdit*>(QLatin1String(name))->setText(value);
    };
    text("fond", QStringLiteral("12"));
    text("Opic", QStringLiteral("3"));
    text("delo", QStringLiteral("45"));
    text("list", QStringLiteral("1"));
    text("ext", QStringLiteral("JPG"));
    text("front", QStringLiteral("FRONT"));
    window.findChild<QComboBox*>(QStringLiteral("vidnum"))->setCurrentIndex(1);
    // Each sheet scanned on both sides: 10,000 scans are 5,000 sheets, within the numbering's span.
    window.findChild<ListEditor*>(QStringLiteral("oborotlist"))->setLines({QStringLiteral("1-%1").arg((scans + 1) / 2)});
    window.findChild<QCheckBox*>(QStringLiteral("lzok"))->setChecked(false);
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();
    window.creatorClick();
    while (window.planReview()->checking())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    if (window.plan().entries.size() != scans) {
        std::fprintf(stderr, "the plan has %d lines, not %d\n", int(window.plan().entries.size()), scans);
        return 1;
    }

    auto* table = window.findChild<QAbstractScrollArea*>(QStringLiteral("Table"));
    table->setFocus();
    // The current line some way down the plan: Ctrl+Home, then Down.
    Key(table, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i)
        Key(table, Qt::Key_Down, Qt::NoModifier);
    QApplication::processEvents();

    PaintClock clock;
    table->viewport()->installEventFilter(&clock);
    std::vector<double> repaint, warnings;
    for (int i = 0; i < edits; ++i) {
        QElapsedTimer timer;
        timer.start();
        clock.timer = &timer;
        clock.paintedMs = -1;
        // Up and down in turn: the order stays near the natural one.
        Key(table, i % 2 ? Qt::Key_Down : Qt::Key_Up, Qt::AltModifier);
        while (clock.paintedMs < 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents); // asleep until the next event
        const double painted = clock.paintedMs;
        // The plan numbered anew and its checks shown: what the key set going has all been handled.
        QApplication::processEvents();
        while (window.planReview()->checking())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents); // asleep until the next event
        QApplication::processEvents();
        const double back = double(timer.nsecsElapsed()) / 1e6;
        clock.timer = nullptr;
        repaint.push_back(painted);
        warnings.push_back(back);
        std::printf("%.3f %.3f\n", painted, back);
        std::fflush(stdout);
    }
    std::printf("order edit at %d scans, min median max ms:\n", scans);
    std::printf("  key to repaint    %s   <= 16\n", Spread(repaint).c_str());
    std::printf("  key to warnings   %s   <= 50\n", Spread(warnings).c_str());
    return 0;
}
