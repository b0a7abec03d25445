/*
 * Holds a key-sequence list for each registered action, loads it from the "vellum"/"shortcuts"
 * settings store, and shows it as a two-column editable table. Every action passes through
 * registerAction, which takes its stored list (or its current shortcuts when nothing is stored),
 * applies it, and records it as both pending and default. Table edits change only the pending
 * lists. submit applies them to the actions and writes every action's list back to the store,
 * revert copies the applied lists back over the edits, and reset puts the defaults back into the
 * pending lists.
 */
#include "shortcuthandler.h"

#include "dmstoresettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>

namespace vellum {

namespace {

// Texts that do not parse are dropped. Qt turns some junk (such as "abc") into a sequence of
// Qt::Key_unknown rather than an empty one; binding that would claim an unknown key, so it is
// dropped as well.
QList<QKeySequence> toShortcuts(const QStringList& texts, QKeySequence::SequenceFormat format)
{
    QList<QKeySequence> shortcuts;
    for (const QString& text : texts) {
        // Trimming lets entries such as " Num+Up" from a list written with "; " still parse.
        const QKeySequence shortcut = QKeySequence::fromString(text.trimmed(), format);
        if (shortcut.isEmpty()) {
            continue;
        }
        bool known = true;
        // Every key of a multi-key sequence is checked, so a single unknown key drops the whole
        // sequence.
        for (int index = 0; index < shortcut.count(); ++index) {
            if (shortcut[index].key() == Qt::Key_unknown) {
                known = false;
                break;
            }
        }
        if (known) {
            shortcuts.append(shortcut);
        }
    }
    return shortcuts;
}

QStringList toTexts(const QList<QKeySequence>& shortcuts, QKeySequence::SequenceFormat format)
{
    QStringList texts;
    texts.reserve(shortcuts.size());
    for (const QKeySequence& shortcut : shortcuts) {
        // The caller picks the format: PortableText for the settings store, NativeText for the
        // table.
        texts.append(shortcut.toString(format));
    }
    return texts;
}

bool matches(const QAction* action, const QKeySequence& keySequence)
{
    const QList<QKeySequence> shortcuts = action->shortcuts();
    for (const QKeySequence& shortcut : shortcuts) {
        // Only an exact match counts: "Ctrl+K" tested against "Ctrl+K, Ctrl+C" is a partial match
        // and gives false.
        if (keySequence.matches(shortcut) == QKeySequence::ExactMatch) {
            return true;
        }
    }
    return false;
}

} // namespace

ShortcutHandler* ShortcutHandler::s_instance = nullptr;

ShortcutHandler* ShortcutHandler::instance()
{
    if (s_instance == nullptr) {
        // Parented to the application object, so it is deleted with it; the destructor then clears
        // this pointer so a later call makes a new one.
        s_instance = new ShortcutHandler(QCoreApplication::instance());
    }
    return s_instance;
}

ShortcutHandler::ShortcutHandler(QObject* parent)
    : QAbstractTableModel(parent),
      shortcutSettings(new Drummel::DMStoreSettings(
          Drummel::DMStoreSettings::NativePath(QStringLiteral("vellum"), QStringLiteral("shortcuts")),
          QSettings::NativeFormat, this))
{
    // The built-in actions are registered here, in this order, so they fill rows 0 to 5 of the
    // table.
    skipBackwardAction =
        createBuiltInAction(QT_TR_NOOP("Skip backward"), QStringLiteral("skipBackward"), Qt::Key_PageUp);
    skipForwardAction =
        createBuiltInAction(QT_TR_NOOP("Skip forward"), QStringLiteral("skipForward"), Qt::Key_PageDown);
    moveUpAction = createBuiltInAction(QT_TR_NOOP("Move up"), QStringLiteral("moveUp"), Qt::Key_Up);
    moveDownAction = createBuiltInAction(QT_TR_NOOP("Move down"), QStringLiteral("moveDown"), Qt::Key_Down);
    moveLeftAction = createBuiltInAction(QT_TR_NOOP("Move left"), QStringLiteral("moveLeft"), Qt::Key_Left);
    moveRightAction =
        createBuiltInAction(QT_TR_NOOP("Move right"), QStringLiteral("moveRight"), Qt::Key_Right);
}

ShortcutHandler::~ShortcutHandler()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

QAction* ShortcutHandler::createBuiltInAction(const char* text, const QString& objectName, Qt::Key key)
{
    // The bare key and the same key from the numeric keypad.
    const QList<QKeySequence> shortcuts{QKeySequence(key), QKeySequence(Qt::KeypadModifier | key)};

    auto* action = new QAction(tr(text), this);
    action->setObjectName(objectName);
    action->setShortcuts(shortcuts);
    registerAction(action);
    return action;
}

void ShortcutHandler::registerAction(QAction* action)
{
    // The shortcuts the action carries on arrival become its defaults and the fallback when the
    // store has no entry under its object name. Stored entries pass through toShortcuts, so those
    // that do not parse are dropped, and an entry with nothing valid leaves the action with no
    // shortcuts.
    const QList<QKeySequence> defaults = action->shortcuts();
    const QStringList texts =
        shortcutSettings->value(action->objectName(), toTexts(defaults, QKeySequence::PortableText))
            .toStringList();
    const QList<QKeySequence> shortcuts = toShortcuts(texts, QKeySequence::PortableText);

    action->setShortcuts(shortcuts);

    // Rows follow registration order; the object name doubles as the settings key.
    registeredActions.append(action);
    pendingShortcuts.insert(action, shortcuts);
    defaultShortcuts.insert(action, defaults);
}

QAction* ShortcutHandler::createAction(const QString& text, const QString& objectName,
                                       const QList<QKeySequence>& shortcuts)
{
    auto* action = new QAction(text, this);
    action->setObjectName(objectName);
    action->setShortcuts(shortcuts);
    registerAction(action);
    return action;
}

bool ShortcutHandler::matchesSkipBackward(const QKeySequence& keySequence) const
{
    return matches(skipBackwardAction, keySequence);
}

bool ShortcutHandler::matchesSkipForward(const QKeySequence& keySequence) const
{
    return matches(skipForwardAction, keySequence);
}

bool ShortcutHandler::matchesMoveUp(const QKeySequence& keySequence) const
{
    return matches(moveUpAction, keySequence);
}

bool ShortcutHandler::matchesMoveDown(const QKeySequence& keySequence) const
{
    return matches(moveDownAction, keySequence);
}

bool ShortcutHandler::matchesMoveLeft(const QKeySequence& keySequence) const
{
    return matches(moveLeftAction, keySequence);
}

bool ShortcutHandler::matchesMoveRight(const QKeySequence& keySequence) const
{
    return matches(moveRightAction, keySequence);
}

// A flat table: items have no children, as Qt's model contract asks of table models.
int ShortcutHandler::columnCount(const QModelIndex& parent) const
{
    // Column 0 holds the action's name and column 1 its key sequences.
    return parent.isValid() ? 0 : 2;
}

int ShortcutHandler::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(registeredActions.size());
}

Qt::ItemFlags ShortcutHandler::flags(const QModelIndex& index) const
{
    switch (index.column()) {
    case 0:
        // Only the key-sequence column can be edited.
        return Qt::ItemIsEnabled;
    case 1:
        return Qt::ItemIsEnabled | Qt::ItemIsEditable;
    default:
        return Qt::NoItemFlags;
    }
}

QVariant ShortcutHandler::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case 0:
        return tr("Action");
    case 1:
        return tr("Key sequence");
    default:
        return QVariant();
    }
}

QVariant ShortcutHandler::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || index.row() < 0 ||
        index.row() >= registeredActions.size()) {
        return QVariant();
    }

    QAction* action = registeredActions.at(index.row());
    switch (index.column()) {
    case 0:
        // Mnemonic markers are stripped, so "&Move up" shows as "Move up".
        return action->text().remove(QLatin1Char('&'));
    case 1:
        // Shows the pending list, not the applied one, as native text joined by ';', which is the
        // form setData parses back.
        return toTexts(pendingShortcuts.value(action), QKeySequence::NativeText).join(QLatin1Char(';'));
    default:
        return QVariant();
    }
}

bool ShortcutHandler::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 1 || index.row() < 0 ||
        index.row() >= registeredActions.size()) {
        return false;
    }

    const QString text = value.toString();
    // Empty pieces are skipped, so "Up;;Down" gives two entries. A piece that does not parse is
    // dropped, so "Up;abc" keeps only Up.
    const QList<QKeySequence> shortcuts =
        toShortcuts(text.split(QLatin1Char(';'), Qt::SkipEmptyParts), QKeySequence::NativeText);

    // An empty text clears the list; a text of which nothing parses is refused.
    if (shortcuts.isEmpty() && !text.isEmpty()) {
        return false;
    }

    // The action itself keeps its shortcuts until submit.
    pendingShortcuts.insert(registeredActions.at(index.row()), shortcuts);
    emit dataChanged(index, index);
    return true;
}

bool ShortcutHandler::submit()
{
    // Pending lists are applied first so that the loop below stores them; every registered action
    // is written, edited or not.
    for (auto it = pendingShortcuts.cbegin(); it != pendingShortcuts.cend(); ++it) {
        it.key()->setShortcuts(it.value());
    }
    for (QAction* action : std::as_const(registeredActions)) {
        shortcutSettings->setValue(action->objectName(),
                                   toTexts(action->shortcuts(), QKeySequence::PortableText));
    }
    return true;
}

void ShortcutHandler::revert()
{
    for (auto it = pendingShortcuts.begin(); it != pendingShortcuts.end(); ++it) {
        // Drops unsubmitted edits by copying each action's applied list back into the pending
        // hash.
        it.value() = it.key()->shortcuts();
    }
}

void ShortcutHandler::reset()
{
    // Only the pending lists change; submit must follow for the actions and the store to pick up
    // the defaults.
    for (auto it = defaultShortcuts.cbegin(); it != defaultShortcuts.cend(); ++it) {
        pendingShortcuts.insert(it.key(), it.value());
    }
    // With no rows, index(-1, 1) would be invalid, so no signal is sent.
    if (!registeredActions.isEmpty()) {
        emit dataChanged(index(0, 1), index(int(registeredActions.size()) - 1, 1));
    }
}

} // namespace vellum
