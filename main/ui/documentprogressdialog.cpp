/*
 * Builds a frameless, translucent, fixed-size modal card with a title, a progress bar scaled to
 * 0..1000, a status line and a Cancel button, and lets the user drag the card with the left mouse
 * button. The owner feeds onProgress while a job runs and calls onFinished when the job ends.
 * Cancel, Escape and reject only disable the button and emit cancelRequested once, and leave
 * hiding to onFinished. The card centres itself on the parent's window, or on the primary screen,
 * when it is built.
 */
#include "documentprogressdialog.h"

#include "hostwindow.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 100;
constexpr int kMarginX = 24;
constexpr int kMaxTitleLength = 38;
constexpr int kKeptTitleLength = 34;

QString shortenedTitle(const QString& title)
{
    // A title of 40 units becomes its first 34 units plus "...", 37 in all; if the 34th unit is a
    // high surrogate, only 33 are kept.
    if (title.size() <= kMaxTitleLength) {
        return title;
    }
    // Never split a character made of two UTF-16 units.
    const int kept =
        title.at(kKeptTitleLength - 1).isHighSurrogate() ? kKeptTitleLength - 1 : kKeptTitleLength;
    return title.left(kept) + QStringLiteral("...");
}

// File names, plugin messages and document texts are shown as typed, and cut with an ellipsis where
// wide letters would not fit into the card.
void setPlainText(QLabel* label, const QString& text)
{
    // Polishing first applies the style sheet's font size, so the metrics used for eliding match
    // the font the label draws with.
    label->ensurePolished();
    // The room for text is the card width minus both side margins: 380 - 2 * 24 = 332 pixels.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, kWidth - 2 * kMarginX));
}

QLabel* plainLabel(QWidget* parent, const QString& styleSheet, int minimumHeight)
{
    auto* label = new QLabel(parent);
    // Plain text format keeps a name or message that looks like markup from being rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setMinimumHeight(minimumHeight);
    label->setStyleSheet(styleSheet);
    return label;
}

} // namespace

DocumentProgressDialog::DocumentProgressDialog(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The window itself paints nothing, so the rounded card child gives the dialog its rounded
    // corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);
    setModal(true);
    // Closing the window cancels the job, so the card need not keep the window from closing.
    setProperty(HostWindow::kPassesCloseRequest, true);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("card"));
    // The card covers the whole fixed-size dialog, so the layout margins are measured from the
    // dialog's edges.
    card->setGeometry(0, 0, kWidth, kHeight);
    card->setStyleSheet(
        QStringLiteral("QWidget#card { background: rgb(250,250,250); border-radius: 12px; }"));

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(kMarginX, 20, kMarginX, 20);
    layout->setSpacing(0);

    m_titleLabel = plainLabel(
        card, QStringLiteral("color: #111827; font-size: 13px; font-weight: 600; background: transparent;"),
        16);
    setPlainText(m_titleLabel, shortenedTitle(title));
    layout->addWidget(m_titleLabel);
    layout->addSpacing(10);

    m_progressBar = new QProgressBar(card);
    // A range of 1000 steps shows tenths of a percent; onProgress maps any total onto it.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(3);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: #e5e7eb; border: none; border-radius: 2px; }"
                       "QProgressBar::chunk { background-color: #2563eb; border-radius: 2px; }"));
    layout->addWidget(m_progressBar);
    layout->addSpacing(6);

    m_statusLabel =
        plainLabel(card, QStringLiteral("color: #6b7280; font-size: 11px; background: transparent;"), 14);
    setPlainText(m_statusLabel, tr("Loading"));
    layout->addWidget(m_statusLabel);
    layout->addSpacing(6);

    m_cancelButton = new QPushButton(tr("Cancel"), card);
    m_cancelButton->setFixedSize(86, 24);
    m_cancelButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: 1px solid #d6d6d6; border-radius: 2px; "
        "color: #6b7280; font-size: 11px; }"
        "QPushButton:hover { color: #111827; border-color: #111827; }"));
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    // No focus and no default role keep Enter from pressing Cancel, so only a click on the button
    // reaches requestCancel.
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setDefault(false);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);

    connect(m_cancelButton, &QPushButton::clicked, this, &DocumentProgressDialog::requestCancel);

    // The size is already fixed here, so rect() in centerOnParentOrScreen holds the final size.
    centerOnParentOrScreen();
}

DocumentProgressDialog::~DocumentProgressDialog()
{
    qDebug() << "~DocumentProgressDialog";
}

void DocumentProgressDialog::requestCancel()
{
    // Disabled first, so that the request goes out at most once.
    if (!m_cancelButton->isEnabled()) {
        return;
    }
    m_cancelButton->setEnabled(false);
    emit cancelRequested();
}

void DocumentProgressDialog::reject()
{
    requestCancel();
}

void DocumentProgressDialog::onProgress(int current, int total, const QString& detail)
{
    // A total of zero or less switches the bar to busy mode (range 0..0) while no count is known.
    if (total <= 0) {
        m_progressBar->setRange(0, 0);
    } else {
        m_progressBar->setRange(0, 1000);
        // For example, 3 of 8 gives lround(375.0) = 375; a current value above the total shows
        // 1000, and a negative one shows 0.
        const int clamped = std::clamp(current, 0, total);
        m_progressBar->setValue(static_cast<int>(std::lround(clamped * 1000.0 / total)));
    }
    // An empty detail keeps the previous status line.
    if (!detail.isEmpty()) {
        setPlainText(m_statusLabel, detail);
    }
}

void DocumentProgressDialog::onFinished(bool)
{
    // A disabled button makes requestCancel return early, so a late click emits nothing after the
    // job has ended.
    m_cancelButton->setEnabled(false);
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(1000);
    // The card is hidden, not deleted; its owner deletes it.
    hide();
    qDebug() << "DocumentProgressDialog close";
}

void DocumentProgressDialog::centerOnParentOrScreen()
{
    QRect reference;
    if (QWidget* parent = parentWidget()) {
        QWidget* window = parent->window();
        // A visible window gives its frame geometry; otherwise the parent's own rectangle, mapped
        // to global coordinates, is used.
        if (window != nullptr && window->isVisible()) {
            reference = window->frameGeometry();
        } else {
            reference = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        }
    } else {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return;
        }
        reference = screen->availableGeometry();
    }
    // The card's centre meets the reference centre: a 1000x800 window at (0,0) has centre
    // (499,399), minus the card's centre (189,49), which gives (310,350).
    move(reference.center() - rect().center());
}

void DocumentProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Space is swallowed and does not reach QDialog's handling.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DocumentProgressDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // The offset between the pointer and the frame's top-left corner keeps the card at the same
    // place under the pointer while it moves.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void DocumentProgressDialog::mouseMoveEvent(QMouseEvent* event)
{
    // The card moves only after a left press on it, and only while the left button is still held.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void DocumentProgressDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
