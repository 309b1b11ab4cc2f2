#pragma once
// Network calls of the DICOM links run on the thread pool; their result comes back on the GUI thread.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace usws {

// Runs work on the pool and hands its result to `done` on the GUI thread, unless `context` is gone.
template <class R, class Work, class Done>
void offThread(QObject* context, Work work, Done done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        R result = work();
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(), [guard, done = std::move(done), result = std::move(result)]() mutable {
                if (guard) done(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace usws
