#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <functional>

class QWidget;

namespace qmm {

// Answers the modal dialog that the code under test opens while this object lives. Every few
// milliseconds the answer is called with the active modal widget, for as long as there is one:
// an answer given before the dialog was ready to take it is simply given again. Past the
// deadline the dialog is closed and the test fails, so a test never waits without a bound.
class ModalAnswer {
public:
    using Answer = std::function<void(QWidget* modal)>;

    explicit ModalAnswer(Answer answer,
                         std::chrono::milliseconds deadline = std::chrono::seconds(30));

    // How often the answer was given; 0 when no modal dialog showed.
    int Tries() const { return m_tries; }

private:
    void Tick();

    Answer m_answer;
    std::chrono::milliseconds m_deadline;
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_tries = 0;
    bool m_failed = false;
};

}  // namespace qmm
