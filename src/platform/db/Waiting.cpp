/*
 * Keeps the one program-wide factory for wait notices behind a mutex.
 */
#include "Waiting.h"

#include <QMutex>

namespace kovra::db {

namespace {
QMutex g_lock;
WaitNoticeFactory &factory()
{
    static WaitNoticeFactory f;
    return f;
}
} // namespace

void setWaitNoticeFactory(WaitNoticeFactory f)
{
    QMutexLocker l(&g_lock);
    factory() = std::move(f);
}

std::unique_ptr<WaitNotice> makeWaitNotice(const QString &text)
{
    // Copied under the lock but called outside it, so the factory may itself call these functions.
    WaitNoticeFactory f;
    {
        QMutexLocker l(&g_lock);
        f = factory();
    }
    return f ? f(text) : nullptr;
}

} // namespace kovra::db
