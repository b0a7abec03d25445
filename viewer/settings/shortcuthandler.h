#ifndef VELLUM_SHORTCUTHANDLER_H
#define VELLUM_SHORTCUTHANDLER_H

#include <QAbstractTableModel>
#include <QHash>
#include <QKeySequence>
#include <QList>

class QAction;
class QSettings;

namespace vellum {

// Key sequences of the navigation commands, persisted in the store "vellum"/"shortcuts", and a
// two-column table (action, key sequences) for editing them. The actions are never added to a
// widget; they only hold the key-sequence lists that the match operations test.
class ShortcutHandler : public QAbstractTableModel
{
    Q_OBJECT

public:
    static ShortcutHandler* instance();
    ~ShortcutHandler() override;

    void registerAction(QAction* action);
    QAction* createAction(const QString& text, const QString& objectName,
                          const QList<QKeySequence>& shortcuts);

    // Test the applied shortcuts, not pending edits.
    bool matchesSkipBackward(const QKeySequence& keySequence) const;
    bool matchesSkipForward(const QKeySequence& keySequence) const;
    bool matchesMoveUp(const QKeySequence& keySequence) const;
    bool matchesMoveDown(const QKeySequence& keySequence) const;
    bool matchesMoveLeft(const QKeySequence& keySequence) const;
    bool matchesMoveRight(const QKeySequence& keySequence) const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

public slots:
    bool submit() override;
    void revert() override;
    void reset();

private:
    Q_DISABLE_COPY_MOVE(ShortcutHandler)
    explicit ShortcutHandler(QObject* parent);

    QAction* createBuiltInAction(const char* text, const QString& objectName, Qt::Key key);

    static ShortcutHandler* s_instance;

    QSettings* shortcutSettings; // child of this object
    QList<QAction*> registeredActions;
    QHash<QAction*, QList<QKeySequence>> pendingShortcuts;
    QHash<QAction*, QList<QKeySequence>> defaultShortcuts;

    // Children of this object.
    QAction* skipBackwardAction = nullptr;
    QAction* skipForwardAction = nullptr;
    QAction* moveUpAction = nullptr;
    QAction* moveDownAction = nullptr;
    QAction* moveLeftAction = nullptr;
    QAction* moveRightAction = nullptr;
};

} // namespace vellum

#endif // VELLUM_SHORTCUTHANDLER_H
