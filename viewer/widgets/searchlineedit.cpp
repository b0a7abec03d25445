/*
 * A single-shot timer restarts on every user edit and, when it runs out, emits searchInitiated
 * with the text. Return stops the timer and emits at once, with modified true only when Shift
 * alone is held.
 */
#include "searchlineedit.h"

#include <QTimer>

namespace vellum {

namespace {

constexpr int kSearchDelayMs = 2000;

} // namespace

SearchLineEdit::SearchLineEdit(QWidget* parent) : ProgressLineEdit(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kSearchDelayMs);
    m_timer->setSingleShot(true);

    // textEdited fires only for edits by the user, so setText() from code starts no timer.
    connect(this, &QLineEdit::textEdited, m_timer, qOverload<>(&QTimer::start));
    connect(this, &ProgressLineEdit::returnPressed, this, &SearchLineEdit::on_returnPressed);
    connect(m_timer, &QTimer::timeout, this, &SearchLineEdit::on_timeout);
}

void SearchLineEdit::startSearch()
{
    QTimer::singleShot(0, this, &SearchLineEdit::on_timeout);
}

void SearchLineEdit::startTimer()
{
    m_timer->start();
}

void SearchLineEdit::stopTimer()
{
    m_timer->stop();
}

void SearchLineEdit::on_timeout()
{
    emit searchInitiated(text(), false);
}

void SearchLineEdit::on_returnPressed(Qt::KeyboardModifiers modifiers)
{
    m_timer->stop();

    emit searchInitiated(text(), modifiers == Qt::ShiftModifier);
}

} // namespace vellum
