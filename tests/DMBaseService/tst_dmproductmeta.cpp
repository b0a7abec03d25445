/*
 * Checks the product metadata object, the exported constants and the update-endpoint override.
 * Metadata is created by MallocProductMeta from a product id, filled through setters and read back
 * through getters; Clone is then shown to give a deep copy. The name getter reports the
 * QCoreApplication application name instead of the stored value, so the second slot depends on the
 * first having run, which QtTest ensures by running slots in declaration order. The endpoint slot
 * feeds rows of environment and settings values through DMUpdateEndpoint::Override and clears both
 * after each row.
 */
#include "dmbaseservice.h"
#include "idmappsettings.h"
#include "idmdata.h"

#include <QCoreApplication>
#include <QTest>

#include <cstring>

using namespace Drummel;

class TestDMProductMeta : public QObject
{
    Q_OBJECT

private slots:
    void newMetadataHoldsOnlyTheProductId()
    {
        // Sets the application name that GetName reports here and again in
        // everyFieldKeepsItsOwnValue.
        QCoreApplication::setApplicationName("Marrowby Leaf Sight");
        const auto meta = IDMProductMeta::MallocProductMeta("10025");
        QCOMPARE(meta->GetUUID(), std::string("10025"));
        QCOMPARE(meta->GetName(), std::string("Marrowby Leaf Sight"));
        // Every text field other than the id and the name starts empty; the braced list gathers
        // copies of all ten getter results so one loop checks them.
        for (const std::string& text :
             {meta->GetPrettyName(), meta->GetVersion(), meta->GetCopyright(), meta->GetCompanyName(),
              meta->GetHomeURL(), meta->GetBuyURL(), meta->GetSupportURL(), meta->GetManualURL(),
              meta->GetFAQURL(), meta->GetDownloadURL()}) {
            QCOMPARE(text, std::string());
        }
        // With no icon set, the getter returns a null pointer.
        QVERIFY(!meta->GetIconData());
    }

    void everyFieldKeepsItsOwnValue()
    {
        const auto meta = IDMProductMeta::MallocProductMeta("1");
        // SetName does not change what GetName returns, as the check further down shows.
        meta->SetName("Other Name");
        meta->SetPrettyName("pretty");
        meta->SetUUID("10026");
        meta->SetVersion("5.0.0");
        meta->SetCopyright("(c)");
        meta->SetCompanyName("Marrowby");
        meta->SetHomeURL("home");
        meta->SetBuyURL("buy");
        meta->SetSupportURL("support");
        meta->SetManualURL("manual");
        meta->SetFAQURL("faq");
        meta->SetDownloadURL("download");
        // The length argument keeps the bytes after the embedded NUL, which the C-string
        // constructor would drop, so the round trip through IDMData is checked on binary content.
        const std::string icon("\x89PNG\0\x01", 6);
        meta->SetIconData(IDMData::MallocData(icon));

        QCOMPARE(meta->GetName(), std::string("Marrowby Leaf Sight")); // the running application's name
        QCOMPARE(meta->GetPrettyName(), std::string("pretty"));
        QCOMPARE(meta->GetUUID(), std::string("10026"));
        QCOMPARE(meta->GetVersion(), std::string("5.0.0"));
        QCOMPARE(meta->GetCopyright(), std::string("(c)"));
        QCOMPARE(meta->GetCompanyName(), std::string("Marrowby"));
        QCOMPARE(meta->GetHomeURL(), std::string("home"));
        QCOMPARE(meta->GetBuyURL(), std::string("buy"));
        QCOMPARE(meta->GetSupportURL(), std::string("support"));
        QCOMPARE(meta->GetManualURL(), std::string("manual"));
        QCOMPARE(meta->GetFAQURL(), std::string("faq"));
        QCOMPARE(meta->GetDownloadURL(), std::string("download"));
        QCOMPARE(meta->GetIconData()->ToString(), icon);
    }

    void cloneIsIndependent()
    {
        const auto original = IDMProductMeta::MallocProductMeta("10025");
        original->SetVersion("5.0.0");
        // The clone is later compared with a literal, so this also checks the constant's value.
        original->SetCompanyName(DMCompanyNameMarrowby);
        original->SetHomeURL("https://old.example/");
        original->SetIconData(IDMData::MallocData(std::string("icon")));

        const auto clone = original->Clone();
        QCOMPARE(clone->GetUUID(), std::string("10025"));
        QCOMPARE(clone->GetVersion(), std::string("5.0.0"));
        QCOMPARE(clone->GetCompanyName(), std::string("Marrowby"));
        QCOMPARE(clone->GetHomeURL(), std::string("https://old.example/"));
        QCOMPARE(clone->GetIconData()->ToString(), std::string("icon"));

        // Changing the clone, including clearing its icon, leaves the original untouched, and a
        // later change to the original does not reach the clone, so the two share no field
        // storage.
        clone->SetHomeURL("https://new.example/");
        clone->SetVersion("5.0.1");
        clone->SetIconData(nullptr);
        QCOMPARE(original->GetHomeURL(), std::string("https://old.example/"));
        QCOMPARE(original->GetVersion(), std::string("5.0.0"));
        QVERIFY(original->GetIconData());
        original->SetBuyURL("https://buy.example/");
        QCOMPARE(clone->GetBuyURL(), std::string());
    }

    void exportedConstants()
    {
        QCOMPARE(DMCompanyNameHalvern, std::string("Halvern"));
        QCOMPARE(DMCompanyNameOmmeth, std::string("Ommeth"));
        QCOMPARE(DMCompanyNameMarrowby, std::string("Marrowby"));
        // QCOMPARE on doubles uses a fuzzy comparison, not exact equality.
        QCOMPARE(DMBaseServiceVersionNumber, 1.0);
        // The cast selects QCOMPARE's const char* overload, which compares string contents rather
        // than addresses.
        QCOMPARE(reinterpret_cast<const char*>(DMBaseServiceVersionString),
                 "@(#)PROGRAM:DMBaseService  PROJECT:DMBaseService-1\n");
    }

    void endpointOverride_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << ""
                              << ""
                              << "";
        QTest::newRow("loopback test server") << "http://127.0.0.1:4711/API/update_information/"
                                              << ""
                                              << "http://127.0.0.1:4711/API/update_information/";
        QTest::newRow("https staging") << ""
                                       << "https://staging.example/API/update_information/"
                                       << "https://staging.example/API/update_information/";
        QTest::newRow("environment wins") << "http://127.0.0.1:1/"
                                          << "https://staging.example/"
                                          << "http://127.0.0.1:1/";
        QTest::newRow("plain http refused") << "http://staging.example/"
                                            << ""
                                            << "";
        QTest::newRow("refused setting") << ""
                                         << "http://192.0.2.10:8080/"
                                         << "";
        QTest::newRow("refused environment does not fall back") << "ftp://127.0.0.1/"
                                                                << "https://staging.example/"
                                                                << "";
    }

    void endpointOverride()
    {
        QFETCH(QString, environment);
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        QCOMPARE(DMUpdateEndpoint::EnvironmentVariable, "DM_UPDATE_ENDPOINT");
        QCOMPARE(DMUpdateEndpoint::SettingsKey, "DMUpdateEndpointKey");
        // An empty string still sets the variable; the https staging row shows an empty
        // environment value is treated as unset, so the setting is used.
        qputenv(DMUpdateEndpoint::EnvironmentVariable, environment.toUtf8());
        IDMAppSettings::Shared()->SetString(setting.toStdString(), DMUpdateEndpoint::SettingsKey);
        QCOMPARE(QString::fromStdString(DMUpdateEndpoint::Override()), expected);
        // Both are cleared so their values cannot carry into the next row or a later slot.
        qunsetenv(DMUpdateEndpoint::EnvironmentVariable);
        IDMAppSettings::Shared()->RemoveValue(DMUpdateEndpoint::SettingsKey);
    }
};

// Builds a QCoreApplication without GUI support and runs the slots in declaration order.
QTEST_GUILESS_MAIN(TestDMProductMeta)
#include "tst_dmproductmeta.moc"
