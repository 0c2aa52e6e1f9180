/*
 * Polls from a 5 ms timer, so the answer runs inside the nested event loop that a modal dialog
 * spins while the code that opened it is still blocked.
 */
#include "support/ModalAnswer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

namespace qmm {

ModalAnswer::ModalAnswer(Answer answer, std::chrono::milliseconds deadline)
    : m_answer(std::move(answer)), m_deadline(deadline) {
    m_clock.start();
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Tick(); });
    m_timer.start();
}

void ModalAnswer::Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (m_clock.elapsed() < m_deadline.count()) {
        ++m_tries;
        m_answer(modal);
        return;
    }
    // Ticks keep coming here while a modal stays open: the failure is added once, the closing is
    // tried each time.
    if (!m_failed) {
        m_failed = true;
        ADD_FAILURE() << "the modal " << modal->metaObject()->className()
                      << " was still open after " << m_deadline.count() << " ms and " << m_tries
                      << " answers; it is closed now";
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

}  // namespace qmm
