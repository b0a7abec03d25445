/*
 * Asks for a bookmark name over the parent tab. The dialog is a frameless, see-through child that
 * covers its parent, paints a dim layer over it and centres a white card with a name field, Cancel
 * and Add. Add hands the file, page and name to BookmarkManager and closes only when the store
 * accepts them, while Cancel rejects; either way the dialog deletes itself on closing.
 */
#include "bookmarkdialog.h"

#include "bookmarkmanager.h"
#include "nativemessagebox.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

BookmarkDialog::BookmarkDialog(const QString& fileName, int page, QWidget* parent)
    : QDialog(parent), m_fileName(fileName), m_page(page)
{
    // No window type: the card lives inside the tab instead of floating above it.
    setWindowFlags(Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Lets the tab show through the half-transparent fill that paintEvent draws.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent != nullptr) {
        // Covers the parent at the size it has when the dialog is built; a null parent leaves the
        // default geometry.
        setGeometry(0, 0, parent->width(), parent->height());
    }
    setStyleSheet(QStringLiteral(" * { font-size: 12px; } "));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("contentWidget"));
    card->setFixedSize(350, 115);
    card->setStyleSheet(QStringLiteral("QWidget#contentWidget { background-color: white; border-radius: "
                                       "10px; border: 1px solid #e0e0e0; }"));
    outer->addWidget(card, 0, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 10, 15, 20);

    auto* label = new QLabel(QStringLiteral("Type a name for the bookmark:"), card);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: #333333; background: transparent; font-size: 13px; }"));
    layout->addWidget(label);

    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    m_nameEdit = new QLineEdit(card);
    m_nameEdit->setMinimumHeight(22);
    m_nameEdit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #ccc; border-radius: 4px; padding: 4px; }"
                       "QLineEdit:focus { border: 1px solid #ccc;   }"));
    // Example: "report.v2.pdf" on page 3 proposes "report_3". The name is cut at the first dot,
    // and a name without a dot is kept whole.
    m_nameEdit->setText((dot < 0 ? fileName : fileName.left(dot)) + QLatin1Char('_') + QString::number(page));
    // Typing replaces the proposed name rather than appending to it.
    m_nameEdit->selectAll();
    layout->addWidget(m_nameEdit);
    layout->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), card);
    cancel->setFixedSize(68, 22);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { background-color: white; color: black; border: 1px solid "
                       "#dcdcdc; border-radius: 4px; }"
                       "QPushButton:pressed { background-color: #f0f0f0; }"));
    auto* add = new QPushButton(QStringLiteral("Add"), card);
    add->setFixedSize(68, 22);
    add->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(59, 130, 247); color: white; border: none; "
                       "border-radius: 4px; }"
                       "QPushButton:pressed { background-color: rgb(47, 111, 227); }"
                       "QPushButton:disabled { background-color: #93c5fd; }"));
    // Return and Enter in the name field add, as they would in a dialog window.
    add->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);

    m_nameEdit->setFocus();

    // Cancel goes straight to reject and writes nothing.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &BookmarkDialog::onAddClicked);
}

BookmarkDialog::~BookmarkDialog()
{
    qDebug() << "~BookmarkDialog";
}

void BookmarkDialog::activateNameField()
{
    m_nameEdit->setFocus(Qt::OtherFocusReason);
}

void BookmarkDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Black at alpha 100 of 255 dims the whole tab; the card paints its own white background over
    // it.
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
}

void BookmarkDialog::onAddClicked()
{
    const QString name = m_nameEdit->text();
    // Only an empty name is refused, silently and with the dialog left open; a name made of spaces
    // is passed on as typed.
    if (name.isEmpty()) {
        return;
    }
    // Stay open when the store could not write, so that the name is not lost without a word.
    if (!BookmarkManager::instance()->addBookmark(m_fileName, m_page, name)) {
        NativeMessageBox::warning(this, QStringLiteral("The bookmark could not be saved."),
                                  QStringLiteral("The bookmarks file could not be written. Check that the "
                                                 "disk has room and that the folder may be written to."));
        return;
    }
    // With WA_DeleteOnClose set, accept closes and then deletes the dialog, so nothing of it may
    // be used after this call.
    accept();
}
