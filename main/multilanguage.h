#ifndef MULTILANGUAGE_H
#define MULTILANGUAGE_H

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

// Switches the language of the program's texts and of the service framework's windows. Owns the
// translators of the program's texts and of Qt's own texts, installed into the application object
// for as long as it lives. GUI thread only.
class MultiLanguage : public QObject
{
    Q_OBJECT

public:
    MultiLanguage();
    ~MultiLanguage() override;

    // The one object, created by its first user (never deleted): take it with
    // `if (!m_instance) m_instance = new MultiLanguage();`.
    static MultiLanguage* m_instance;

    // Switches to the language stored in the configuration.
    void initAppLanguage();
    // Loads the translations of the language value (2 French, 3 Portuguese, 4 Italian, 5 German,
    // 6 Spanish, 7 Japanese, any other English), announces the change, then hands the language to
    // the service framework. The value is not stored. A missing translation file leaves its texts
    // in English.
    void languageSwitch(int languageVal);
    // The link to open for the current language; this build serves one site for every language.
    static QString multilingualLink(const QString& url);

signals:
    void languageChanged();

private:
    std::unique_ptr<QTranslator> appTranslator; // program texts
    std::unique_ptr<QTranslator> qtTranslator;  // Qt's own texts; goes first, as declared last
};

#endif // MULTILANGUAGE_H
