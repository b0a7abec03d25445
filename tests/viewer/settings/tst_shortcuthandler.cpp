/*
 * Qt Test suite for the ShortcutHandler singleton, which is both a table model of actions and key
 * sequences and the place where key events are matched against commands. The kCommands table
 * drives the data-driven checks: each entry's member-function pointer is called through
 * matchingCommands, and its position is the model row. Every test starts from init(), which clears
 * the settings store and builds a new handler with defaults. Edits through setData stay pending
 * until submit() applies them to matching and writes them to the store, while revert() drops them
 * and reset() stages the defaults.
 */
#include "settings/shortcuthandler.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

using vellum::ShortcutHandler;

namespace {

using Match = bool (ShortcutHandler::*)(const QKeySequence&) const;

// One built-in command: its settings key, its default key and the handler member that tests a
// sequence against it.
struct Command
{
    const char* name; // store key
    // Default key; both the bare key and its keypad-modified form are expected to match.
    Qt::Key key;
    // Pointer to a const member of ShortcutHandler, invoked with ->* in matchingCommands.
    Match match;
};

// Entry order equals model row order, so an index here is also a row; tests rely on row 0 being
// skipBackward, 2 moveUp and 3 moveDown.
const std::array<Command, 6> kCommands{{
    {"skipBackward", Qt::Key_PageUp, &ShortcutHandler::matchesSkipBackward},
    {"skipForward", Qt::Key_PageDown, &ShortcutHandler::matchesSkipForward},
    {"moveUp", Qt::Key_Up, &ShortcutHandler::matchesMoveUp},
    {"moveDown", Qt::Key_Down, &ShortcutHandler::matchesMoveDown},
    {"moveLeft", Qt::Key_Left, &ShortcutHandler::matchesMoveLeft},
    {"moveRight", Qt::Key_Right, &ShortcutHandler::matchesMoveRight},
}};

// Row of moveUp both in kCommands and in the handler's model.
constexpr int kMoveUpRow = 2;

// The tests read what the handler wrote through this object, so these names must reach the
// handler's own store; the caller owns the result, and every caller wraps it in a unique_ptr.
QSettings* newStore()
{
    return new QSettings(QStringLiteral("vellum"), QStringLiteral("shortcuts"));
}

// Writes the given entries and returns a freshly created handler that reads them.
ShortcutHandler* freshHandler(const QVariantMap& stored = {})
{
    // instance() builds a new object after deletion (checked in
    // instanceIsOneObjectOwnedByTheApplication), so the handler returned below is built only after
    // the store has been written.
    delete ShortcutHandler::instance();
    std::unique_ptr<QSettings> store(newStore());
    // Removes entries left by earlier tests, so any command not given in stored falls back to its
    // defaults.
    store->clear();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        store->setValue(it.key(), it.value());
    }
    // Flushes the entries to persistent storage before the new handler opens its own QSettings.
    store->sync();
    return ShortcutHandler::instance();
}

// Indexes of the commands whose match operation accepts the sequence.
QList<int> matchingCommands(const ShortcutHandler* handler, const QKeySequence& sequence)
{
    QList<int> result;
    for (int index = 0; index < int(kCommands.size()); ++index) {
        // Collects every accepting command, so a sequence claimed by two commands yields two
        // indexes and fails the comparisons.
        if ((handler->*kCommands[index].match)(sequence)) {
            result.append(index);
        }
    }
    return result;
}

// Wraps one modifier-and-key combination as a one-key sequence, letting rows be written as
// Qt::ShiftModifier | key.
QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

} // namespace

class TestShortcutHandler : public QObject
{
    Q_OBJECT

private slots:
    // Each test begins with an empty store and a handler holding only defaults.
    void init() { freshHandler(); }
    // Deleting here also deletes any actions parented to the handler by createAction.
    void cleanup() { delete ShortcutHandler::instance(); }

    void instanceIsOneObjectOwnedByTheApplication()
    {
        ShortcutHandler* handler = ShortcutHandler::instance();
        QCOMPARE(ShortcutHandler::instance(), handler);
        QCOMPARE(handler->parent(), QCoreApplication::instance());

        const QMetaObject* meta = handler->metaObject();
        QCOMPARE(meta->className(), "vellum::ShortcutHandler");
        // methodOffset skips inherited methods, so exactly three meta-methods are declared by
        // ShortcutHandler itself, in this order.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), 3);
        QCOMPARE(meta->method(meta->methodOffset()).methodSignature(), QByteArray("submit()"));
        QCOMPARE(meta->method(meta->methodOffset() + 1).methodSignature(), QByteArray("revert()"));
        QCOMPARE(meta->method(meta->methodOffset() + 2).methodSignature(), QByteArray("reset()"));

        delete handler;
        // After deletion the next call creates a new handler rather than returning the deleted
        // one.
        QVERIFY(ShortcutHandler::instance() != nullptr);
    }

    // For each command, the bare and keypad forms must match only that command; Shift, Control,
    // Alt, keypad plus Shift, and the key pressed twice must match nothing.
    void defaultsMatchTheirKeysOnly_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        QTest::addColumn<QList<int>>("expected");

        for (int index = 0; index < int(kCommands.size()); ++index) {
            const Command& command = kCommands[index];
            const QByteArray name = command.name;
            QTest::newRow((name + " bare").constData()) << keys(command.key) << QList<int>{index};
            QTest::newRow((name + " keypad").constData())
                << keys(Qt::KeypadModifier | command.key) << QList<int>{index};
            QTest::newRow((name + " shift").constData())
                << keys(Qt::ShiftModifier | command.key) << QList<int>{};
            QTest::newRow((name + " control").constData())
                << keys(Qt::ControlModifier | command.key) << QList<int>{};
            QTest::newRow((name + " alt").constData()) << keys(Qt::AltModifier | command.key) << QList<int>{};
            QTest::newRow((name + " keypad shift").constData())
                << keys(Qt::KeypadModifier | Qt::ShiftModifier | command.key) << QList<int>{};
            // A two-key sequence never matches, even when both keys are the command's own key.
            QTest::newRow((name + " twice").constData())
                << QKeySequence(command.key, command.key) << QList<int>{};
        }
        // Keys outside the table, Key_unknown and the empty sequence match no command.
        QTest::newRow("home") << keys(Qt::Key_Home) << QList<int>{};
        QTest::newRow("space") << keys(Qt::Key_Space) << QList<int>{};
        QTest::newRow("unknown key") << keys(Qt::Key_unknown) << QList<int>{};
        QTest::newRow("empty") << QKeySequence() << QList<int>{};
    }

    void defaultsMatchTheirKeysOnly()
    {
        QFETCH(QKeySequence, sequence);
        QFETCH(QList<int>, expected);

        QCOMPARE(matchingCommands(ShortcutHandler::instance(), sequence), expected);
    }

    // Display and edit text both show the defaults joined by ';', yet nothing is written to the
    // store before submit().
    void defaultsAreShownAndNotWritten()
    {
        ShortcutHandler* handler = ShortcutHandler::instance();
        QCOMPARE(handler->rowCount(), 6);
        QCOMPARE(handler->columnCount(), 2);

        const QStringList texts{"Skip backward", "Skip forward", "Move up",
                                "Move down",     "Move left",    "Move right"};
        for (int row = 0; row < int(kCommands.size()); ++row) {
            QCOMPARE(handler->data(handler->index(row, 0)).toString(), texts.at(row));
            const QKeySequence bare(kCommands[row].key);
            const QKeySequence keypad(Qt::KeypadModifier | kCommands[row].key);
            // For moveUp this gives "Up;Num+Up", the literal used elsewhere in this suite.
            const QString expected =
                bare.toString(QKeySequence::NativeText) + ';' + keypad.toString(QKeySequence::NativeText);
            QCOMPARE(handler->data(handler->index(row, 1)).toString(), expected);
            QCOMPARE(handler->data(handler->index(row, 1), Qt::EditRole).toString(), expected);
        }

        std::unique_ptr<QSettings> store(newStore());
        QCOMPARE(store->allKeys(), QStringList());
    }

    // Each row stores one value under "moveUp", lists sequences that must match only moveUp and
    // ones that must not, and gives the expected display text.
    void storedEntries_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QList<QKeySequence>>("matching");
        QTest::addColumn<QList<QKeySequence>>("notMatching");
        QTest::addColumn<QString>("shown");

        const QKeySequence up(Qt::Key_Up);
        const QKeySequence ctrlU(Qt::ControlModifier | Qt::Key_U);
        const QKeySequence keypadUp(Qt::KeypadModifier | Qt::Key_Up);
        const QKeySequence ctrlA(Qt::ControlModifier | Qt::Key_A);
        const QKeySequence ctrlB(Qt::ControlModifier | Qt::Key_B);

        // Blanks and tabs around each entry are trimmed, and a stored list replaces the defaults,
        // so bare Up stops matching.
        QTest::newRow("surrounding blanks")
            << QVariant(QStringList{" Ctrl+U ", "\tNum+Up"}) << QList<QKeySequence>{ctrlU, keypadUp}
            << QList<QKeySequence>{up} << "Ctrl+U;Num+Up";
        QTest::newRow("junk next to a valid text")
            << QVariant(QStringList{"nonsense key", "Ctrl+U"}) << QList<QKeySequence>{ctrlU}
            << QList<QKeySequence>{up, keypadUp, keys(Qt::Key_unknown)} << "Ctrl+U";
        // Unparsable entries such as "Ctrl+Foo" and "abc" are dropped instead of becoming
        // Key_unknown entries, so those sequences do not match.
        QTest::newRow("unknown key name dropped")
            << QVariant(QStringList{"Ctrl+Foo", "abc", "Up"}) << QList<QKeySequence>{up}
            << QList<QKeySequence>{keys(Qt::Key_unknown), keys(Qt::ControlModifier | Qt::Key_unknown)}
            << "Up";
        QTest::newRow("empty text dropped")
            << QVariant(QStringList{"", "Ctrl+U"}) << QList<QKeySequence>{ctrlU} << QList<QKeySequence>{up}
            << "Ctrl+U";
        // A stored list that parses to nothing leaves the command with no shortcuts and an empty
        // cell, not with its defaults.
        QTest::newRow("only junk leaves nothing")
            << QVariant(QStringList{"abc"}) << QList<QKeySequence>{}
            << QList<QKeySequence>{up, keypadUp, keys(Qt::Key_unknown)} << "";
        QTest::newRow("empty list leaves nothing")
            << QVariant(QStringList{}) << QList<QKeySequence>{} << QList<QKeySequence>{up, keypadUp} << "";
        // A two-combination entry is kept and shown with ", ", but it never matches either single
        // combination.
        QTest::newRow("two combinations never match single keys")
            << QVariant(QStringList{"Ctrl+A, Ctrl+B"}) << QList<QKeySequence>{}
            << QList<QKeySequence>{ctrlA, ctrlB, up} << "Ctrl+A, Ctrl+B";
        // A plain string is read like a one-entry list.
        QTest::newRow("single string") << QVariant(QString("Ctrl+U")) << QList<QKeySequence>{ctrlU}
                                       << QList<QKeySequence>{up} << "Ctrl+U";
    }

    void storedEntries()
    {
        QFETCH(QVariant, stored);
        QFETCH(QList<QKeySequence>, matching);
        QFETCH(QList<QKeySequence>, notMatching);
        QFETCH(QString, shown);

        // Only moveUp is stored; the check at the end shows that Down still matches moveDown at
        // index 3.
        ShortcutHandler* handler = freshHandler({{QStringLiteral("moveUp"), stored}});
        const int moveUp = kMoveUpRow;
        for (const QKeySequence& sequence : matching) {
            // Comparing against the whole list also proves no other command accepts the sequence.
            QCOMPARE(matchingCommands(handler, sequence), QList<int>{moveUp});
        }
        for (const QKeySequence& sequence : notMatching) {
            QVERIFY2(!handler->matchesMoveUp(sequence), qPrintable(sequence.toString()));
        }
        QCOMPARE(handler->data(handler->index(moveUp, 1)).toString(), shown);

        // The other actions keep their defaults.
        QCOMPARE(matchingCommands(handler, keys(Qt::Key_Down)), QList<int>{3});
    }

    // Edit text is split on ';', parts are trimmed and empty or unparsable parts dropped; entirely
    // empty text clears the cell, but non-empty text that leaves nothing is refused and the cell
    // keeps "Up;Num+Up".
    void setData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");

        const QString unchanged = QStringLiteral("Up;Num+Up");
        QTest::newRow("empty text clears") << "" << true << "";
        QTest::newRow("two sequences") << "Ctrl+U;Num+Up" << true << "Ctrl+U;Num+Up";
        // " Ctrl+U ; Alt+U " splits into two trimmed parts and is shown as "Ctrl+U;Alt+U".
        QTest::newRow("blanks around parts") << " Ctrl+U ; Alt+U " << true << "Ctrl+U;Alt+U";
        QTest::newRow("empty parts skipped") << ";;Ctrl+U;" << true << "Ctrl+U";
        QTest::newRow("junk part dropped") << "abc;Ctrl+U" << true << "Ctrl+U";
        QTest::newRow("two combinations") << "Ctrl+A, Ctrl+B" << true << "Ctrl+A, Ctrl+B";
        // ";" is not empty text, yet it leaves no parts, so it is refused instead of clearing like
        // "".
        QTest::newRow("separator alone refused") << ";" << false << unchanged;
        QTest::newRow("blanks refused") << "   " << false << unchanged;
        QTest::newRow("junk refused") << "abc" << false << unchanged;
        QTest::newRow("unknown key refused") << "Ctrl+Foo" << false << unchanged;
    }

    void setData()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);

        ShortcutHandler* handler = ShortcutHandler::instance();
        QSignalSpy changed(handler, &QAbstractItemModel::dataChanged);
        const QModelIndex cell = handler->index(kMoveUpRow, 1);

        QCOMPARE(handler->setData(cell, text, Qt::EditRole), accepted);
        QCOMPARE(handler->data(cell).toString(), shown);
        if (accepted) {
            // An accepted edit emits a single dataChanged whose range is exactly this cell and
            // whose role list is empty.
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), cell);
            QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), cell);
            QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>());
        } else {
            QCOMPARE(changed.count(), 0);
        }

        // Pending edits do not reach matching or the store before submit().
        QVERIFY(handler->matchesMoveUp(keys(Qt::Key_Up)));
        // Even after "Ctrl+U;Num+Up" is staged, matching still uses the applied defaults.
        QVERIFY(!handler->matchesMoveUp(keys(Qt::ControlModifier | Qt::Key_U)));
        std::unique_ptr<QSettings> store(newStore());
        QCOMPARE(store->allKeys(), QStringList());
    }

    // Only column 1 with EditRole on a valid index is editable; every other call returns false,
    // emits nothing and changes no text.
    void setDataRefusesOtherCellsAndRoles()
    {
        ShortcutHandler* handler = ShortcutHandler::instance();
        QSignalSpy changed(handler, &QAbstractItemModel::dataChanged);

        QVERIFY(!handler->setData(handler->index(kMoveUpRow, 0), "Ctrl+U", Qt::EditRole));
        QVERIFY(!handler->setData(handler->index(kMoveUpRow, 1), "Ctrl+U", Qt::DisplayRole));
        QVERIFY(!handler->setData(QModelIndex(), "Ctrl+U", Qt::EditRole));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(handler->data(handler->index(kMoveUpRow, 1)).toString(), QStringLiteral("Up;Num+Up"));
        QCOMPARE(handler->data(handler->index(kMoveUpRow, 0)).toString(), QStringLiteral("Move up"));
    }

    // submit() applies all pending edits at once, emits no dataChanged, and writes every action,
    // including untouched ones with their defaults and cleared ones as an empty list.
    void submitAppliesAndWritesEveryAction()
    {
        ShortcutHandler* handler = ShortcutHandler::instance();
        QVERIFY(handler->setData(handler->index(kMoveUpRow, 1), "Ctrl+U;Num+8", Qt::EditRole));
        // Empty text clears skipBackward, so after submit PageUp matches nothing.
        QVERIFY(handler->setData(handler->index(0, 1), "", Qt::EditRole));

        QSignalSpy changed(handler, &QAbstractItemModel::dataChanged);
        QVERIFY(handler->submit());
        QCOMPARE(changed.count(), 0);

        QCOMPARE(matchingCommands(handler, keys(Qt::ControlModifier | Qt::Key_U)), QList<int>{kMoveUpRow});
        QCOMPARE(matchingCommands(handler, keys(Qt::KeypadModifier | Qt::Key_8)), QList<int>{kMoveUpRow});
        QVERIFY(!handler->matchesMoveUp(keys(Qt::Key_Up)));
        QVERIFY(!handler->matchesSkipBackward(keys(Qt::Key_PageUp)));

        std::unique_ptr<QSettings> store(newStore());
        QStringList keysWritten = store->allKeys();
        keysWritten.sort();
        QCOMPARE(keysWritten,
                 QStringList({"moveDown", "moveLeft", "moveRight", "moveUp", "skipBackward", "skipForward"}));
        // Entries are written as portable key texts, such as "Num+8" for the keypad 8.
        QCOMPARE(store->value("moveUp").toStringList(), QStringList({"Ctrl+U", "Num+8"}));
        QCOMPARE(store->value("skipBackward").toStringList(), QStringList());
        QCOMPARE(store->value("moveDown").toStringList(), QStringList({"Down", "Num+Down"}));

        // The next handler reads what was written.
        handler = freshHandler(
            {{"moveUp", store->value("moveUp")}, {"skipBackward", store->value("skipBackward")}});
        QCOMPARE(matchingCommands(handler, keys(Qt::ControlModifier | Qt::Key_U)), QList<int>{kMoveUpRow});
        // The written empty list is read back as "no shortcuts", not as a missing entry that would
        // bring the defaults back.
        QCOMPARE(matchingCommands(handler, keys(Qt::Key_PageUp)), QList<int>{});
    }

    // revert() copies the applied lists back over the pending ones without emitting dataChanged,
    // so the following submit() has no edit left to apply.
    void revertRestoresTheAppliedLists()
    {
        ShortcutHandler* handler = ShortcutHandler::instance();
        const QModelIndex cell = handler->index(kMoveUpRow, 1);
        QVERIFY(handler->setData(cell, "Ctrl+U", Qt::EditRole));

        QSignalSpy changed(handler, &QAbstractItemModel::dataChanged);
        handler->revert();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(handler->data(cell).toString(), QStringLiteral("Up;Num+Up"));

        // Nothing pending is left to submit.
        handler->submit();
        QVERIFY(handler->matchesMoveUp(keys(Qt::Key_Up)));
        QVERIFY(!handler->matchesMoveUp(keys(Qt::ControlModifier | Qt::Key_U)));
    }

    // reset() stages the defaults for every row with one dataChanged spanning column 1 of rows 0
    // through 5, but matching and the store change only on submit().
    void resetRestoresDefaultsOnSubmit()
    {
        ShortcutHandler* handler =
            freshHandler({{"moveUp", QStringList{"Ctrl+U"}}, {"skipForward", QStringList{}}});
        QVERIFY(!handler->matchesMoveUp(keys(Qt::Key_Up)));

        QSignalSpy changed(handler, &QAbstractItemModel::dataChanged);
        handler->reset();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), handler->index(0, 1));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), handler->index(5, 1));
        QCOMPARE(handler->data(handler->index(kMoveUpRow, 1)).toString(), QStringLiteral("Up;Num+Up"));

        // reset() alone neither applies nor writes.
        QVERIFY(!handler->matchesMoveUp(keys(Qt::Key_Up)));
        std::unique_ptr<QSettings> store(newStore());
        QCOMPARE(store->value("moveUp").toStringList(), QStringList{"Ctrl+U"});

        handler->submit();
        QVERIFY(handler->matchesMoveUp(keys(Qt::Key_Up)));
        // skipForward was stored as an empty list; after reset and submit its keypad form matches
        // again.
        QVERIFY(handler->matchesSkipForward(keys(Qt::KeypadModifier | Qt::Key_PageDown)));
        const QList<std::pair<const char*, QStringList>> expected{
            {"skipBackward", {"PgUp", "Num+PgUp"}}, {"skipForward", {"PgDown", "Num+PgDown"}},
            {"moveUp", {"Up", "Num+Up"}},           {"moveDown", {"Down", "Num+Down"}},
            {"moveLeft", {"Left", "Num+Left"}},     {"moveRight", {"Right", "Num+Right"}}};
        for (const auto& [key, texts] : expected) {
            QCOMPARE(store->value(key).toStringList(), texts);
        }
    }

    // Both orientations use the same display-role headers; a third section and other roles give an
    // invalid QVariant.
    void headerFlagsAndAmpersands()
    {
        ShortcutHandler* handler = ShortcutHandler::instance();
        for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            QCOMPARE(handler->headerData(0, orientation).toString(), QStringLiteral("Action"));
            QCOMPARE(handler->headerData(1, orientation).toString(), QStringLiteral("Key sequence"));
            QVERIFY(!handler->headerData(2, orientation).isValid());
            QVERIFY(!handler->headerData(0, orientation, Qt::EditRole).isValid());
        }

        // Only the key-sequence column is editable, and an invalid index has no flags.
        QCOMPARE(handler->flags(handler->index(0, 0)), Qt::ItemFlags(Qt::ItemIsEnabled));
        QCOMPARE(handler->flags(handler->index(0, 1)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
        QCOMPARE(handler->flags(QModelIndex()), Qt::ItemFlags());
        QVERIFY(!handler->data(handler->index(0, 0), Qt::ToolTipRole).isValid());

        // createAction adds a row for the new action owned by the handler; every '&' is removed
        // from its label, so "&&" leaves two spaces.
        QAction* action = handler->createAction("&Save && close", "saveAndClose", {QKeySequence(Qt::Key_F2)});
        QCOMPARE(action->parent(), handler);
        QCOMPARE(handler->rowCount(), 7);
        QCOMPARE(handler->data(handler->index(6, 0)).toString(), QStringLiteral("Save  close"));
        QCOMPARE(handler->data(handler->index(6, 1)).toString(), QStringLiteral("F2"));
    }

    // At creation a stored entry for the action's key replaces its default list, with the same
    // trimming and dropping of junk; reset and submit bring the action back to F2.
    void createdActionReadsTheStore()
    {
        ShortcutHandler* handler = freshHandler({{"saveAndClose", QStringList{" Ctrl+S ", "junk"}}});
        QAction* action = handler->createAction("Save", "saveAndClose", {QKeySequence(Qt::Key_F2)});
        QCOMPARE(action->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::ControlModifier | Qt::Key_S)});

        handler->reset();
        handler->submit();
        QCOMPARE(action->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_F2)});
    }

    // A flat table: no item has children, as Qt's model contract asks.
    void modelContract()
    {
        ShortcutHandler* handler = ShortcutHandler::instance();
        // A valid index has no children, so both counts are zero for it.
        QCOMPARE(handler->rowCount(handler->index(0, 0)), 0);
        QCOMPARE(handler->columnCount(handler->index(0, 0)), 0);

        // The tester watches the model's signals while an edit and a reset run and reports any
        // inconsistency as a test failure.
        QAbstractItemModelTester tester(handler, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(handler->setData(handler->index(1, 1), "Ctrl+PgDown", Qt::EditRole));
        handler->reset();
    }
};

// Creates the application object that instance() uses as the handler's parent, then runs every
// private slot as a test.
QTEST_MAIN(TestShortcutHandler)
#include "tst_shortcuthandler.moc"
