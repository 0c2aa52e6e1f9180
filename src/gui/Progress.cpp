/*
 * Runs a callable on a worker thread while a nested event loop keeps the caller's thread painting,
 * then joins the worker, so the call returns only after it.
 */
#include "gui/Progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <thread>

namespace qmm {

void RunWithProgress(QWidget* parent, const QString& text, const std::function<void()>& work) {
    QProgressDialog dialog(text, QString(), 0, 0, parent);
    dialog.setObjectName(QStringLiteral("Progress"));
    dialog.setWindowTitle(QObject::tr("Working"));
    dialog.setAccessibleName(text);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setCancelButton(nullptr);
    dialog.hide();
    // Short work shows nothing; what takes longer says so.
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &dialog, &QWidget::show);
    later.start(500);
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so that quit runs on the loop's own thread; if the work ends before exec starts,
        // the event waits and still stops the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

}  // namespace qmm
