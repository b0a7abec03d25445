/*
 * Checks that the plugin interface and the model's meta-objects are declared so that lookups by
 * string work. A sample backend declared with Q_INTERFACES must be found by qobject_cast and by
 * qt_metacast. The meta-objects of Annotation, FormField and SettingsWidget must carry qualified
 * class names and no methods beyond those counted. A default OutlineNode's link must mean no
 * destination. The tests share no state.
 */
#include "model/annotation.h"
#include "model/document.h"
#include "model/formfield.h"
#include "model/plugin.h"
#include "model/settingswidget.h"

#include <QTest>

namespace vellum {

// A backend declared the way real ones are, to prove the interface id reaches qobject_cast.
class SamplePlugin : public QObject, public Plugin
{
    Q_OBJECT
    Q_INTERFACES(Plugin)

public:
    // Both overrides return null, since only the declaration and its interface id are under test.
    Model::Document* loadDocument(const QString&) const override { return nullptr; }
    SettingsWidget* createSettingsWidget(QWidget*) const override { return nullptr; }
};

} // namespace vellum

class TestModelInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void pluginAnswersItsInterfaceId()
    {
        vellum::SamplePlugin sample;
        QObject* object = &sample;
        vellum::Plugin* expected = &sample;
        QCOMPARE(qobject_cast<vellum::Plugin*>(object), expected);
        // The moc answers qt_metacast under the full interface id and also under the interface's
        // bare class name, so both casts must give the same pointer.
        QCOMPARE(static_cast<vellum::Plugin*>(object->qt_metacast("local.vellum.Plugin")), expected);
        QCOMPARE(static_cast<vellum::Plugin*>(object->qt_metacast("Plugin")), expected);
        QCOMPARE(qobject_interface_iid<vellum::Plugin*>(), "local.vellum.Plugin");
    }

    // Connections inside the viewer are made by signature strings, so the meta-objects must carry these
    // names and the signal its exact signature.
    void metaObjectsCarryTheirQualifiedNames()
    {
        const QMetaObject& annotation = vellum::Model::Annotation::staticMetaObject;
        QCOMPARE(annotation.className(), "vellum::Model::Annotation");
        QVERIFY(annotation.indexOfSignal("wasModified()") >= 0);
        // The method count minus the offset counts only methods declared in the class itself, so 1
        // means wasModified() is its only one; another signal or slot fails this.
        QCOMPARE(annotation.methodCount() - annotation.methodOffset(), 1);

        const QMetaObject& field = vellum::Model::FormField::staticMetaObject;
        QCOMPARE(field.className(), "vellum::Model::FormField");
        QVERIFY(field.indexOfSignal("wasModified()") >= 0);
        QCOMPARE(field.methodCount() - field.methodOffset(), 1);

        const QMetaObject& settings = vellum::SettingsWidget::staticMetaObject;
        QCOMPARE(settings.className(), "vellum::SettingsWidget");
        // SettingsWidget must declare no signals, slots or invokable methods of its own.
        QCOMPARE(settings.methodCount() - settings.methodOffset(), 0);
    }

    void linkDefaultsMeanNoDestination()
    {
        const vellum::Model::OutlineNode node;
        // A page of -1, NaN coordinates and an empty target and boundary together stand for a link
        // that leads nowhere.
        QCOMPARE(node.link.page, -1);
        QVERIFY(qIsNaN(node.link.left));
        QVERIFY(qIsNaN(node.link.top));
        QVERIFY(node.link.target.isEmpty());
        QVERIFY(node.link.boundary.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestModelInterfaces)
#include "tst_modelinterfaces.moc"
