#include "files/sharedwork.h"

#include <QThread>
#include <QThreadPool>

namespace {

// Below this many files a thread of its own costs more than it saves.
constexpr qsizetype kSharedFrom = 256;
constexpr int kMaxThreads = 4;

} // namespace

int FileWorkThreads()
{
    return qBound(1, QThread::idealThreadCount(), kMaxThreads);
}

int HelpersFor(qsizetype count)
{
    return count >= kSharedFrom ? FileWorkThreads() - 1 : 0;
}

void WorkWithHelpers(int helpers, const std::function<void(bool onCaller)>& work)
{
    if (helpers <= 0) {
        work(true);
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(helpers);
    for (int k = 0; k < helpers; ++k)
        pool.start([&work] { work(false); });
    work(true);
    pool.waitForDone();
}
