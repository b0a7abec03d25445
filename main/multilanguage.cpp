/*
 * Maps a stored language value to a translation file suffix and a framework language type, loads
 * both translators from resources, then announces the switch. The translators are installed once
 * in the constructor and only reloaded afterwards.
 */
#include "multilanguage.h"

#include "appconfig.h"
#include "idmlanguagemgr.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>

MultiLanguage* MultiLanguage::m_instance = nullptr;

namespace {

struct LanguageRow
{
    const char* suffix;
    Drummel::IDMLanguageMgr::DMLanguageType frameworkType;
};

// Unknown values fall back to English; for example 5 gives suffix "de" and German.
LanguageRow rowFor(int languageVal)
{
    using Drummel::IDMLanguageMgr;
    switch (languageVal) {
    case 2:
        return {"fr", IDMLanguageMgr::DMLanguageTypeFrench};
    case 3:
        return {"pt", IDMLanguageMgr::DMLanguageTypeBrazilianPortuguese};
    case 4:
        return {"it", IDMLanguageMgr::DMLanguageTypeItalian};
    case 5:
        return {"de", IDMLanguageMgr::DMLanguageTypeGerman};
    case 6:
        return {"es", IDMLanguageMgr::DMLanguageTypeSpanish};
    case 7:
        return {"ja", IDMLanguageMgr::DMLanguageTypeJapanese};
    default:
        return {"en", IDMLanguageMgr::DMLanguageTypeEnglish};
    }
}

void loadInto(QTranslator& translator, const QString& path)
{
    // A failed load leaves the translator empty, so its texts fall back to the English sources.
    if (!translator.load(path)) {
        qDebug() << "MultiLanguage: no translation loaded from" << path;
    }
}

} // namespace

MultiLanguage::MultiLanguage()
    : appTranslator(std::make_unique<QTranslator>()), qtTranslator(std::make_unique<QTranslator>())
{
    QCoreApplication::installTranslator(appTranslator.get());
    // Qt searches translators in reverse order of installation, so qtTranslator is consulted
    // before appTranslator.
    QCoreApplication::installTranslator(qtTranslator.get());
}

MultiLanguage::~MultiLanguage() = default;

void MultiLanguage::initAppLanguage()
{
    languageSwitch(AppConfig::instance()->getLanguageVal());
}

void MultiLanguage::languageSwitch(int languageVal)
{
    const LanguageRow row = rowFor(languageVal);
    const QString suffix = QLatin1String(row.suffix);
    loadInto(*appTranslator, QStringLiteral(":/translations/language/Translation_%1.qm").arg(suffix));
    loadInto(*qtTranslator, QStringLiteral(":/translations/language/qt_%1.qm").arg(suffix));
    // Listeners hear of the change before the framework receives the new language code.
    emit languageChanged();
    Drummel::IDMLanguageMgr::SetLanguageCode(row.frameworkType);
}

QString MultiLanguage::multilingualLink(const QString& url)
{
    // The url is returned unchanged for every language.
    return url;
}
