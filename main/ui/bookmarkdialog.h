#ifndef BOOKMARKDIALOG_H
#define BOOKMARKDIALOG_H

#include <QDialog>
#include <QString>

class QLineEdit;

// A card over the dimmed document tab that asks for the name of a bookmark of one page and adds it to
// the bookmark store. A child widget of its parent, not a window; it deletes itself when closed. The
// proposed name starts selected; Return or Enter adds it like "Add".
class BookmarkDialog : public QDialog
{
    Q_OBJECT

public:
    BookmarkDialog(const QString& fileName, int page, QWidget* parent);
    ~BookmarkDialog() override;

    // Gives the name field the keyboard focus, keeping what was typed.
    void activateNameField();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onAddClicked();

    QString m_fileName; // without folder
    int m_page;         // from 1
    QLineEdit* m_nameEdit = nullptr;
};

#endif // BOOKMARKDIALOG_H
