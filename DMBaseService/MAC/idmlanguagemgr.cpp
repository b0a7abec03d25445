/*
 * Maps the seven language types to codes by their position in one table, so each enum value is the
 * index of its code. The conversions pass the language to and from the shared language manager.
 */
#include "idmlanguagemgr.h"

#include "dulanguagemanager.h"

#include <array>

namespace Drummel {
namespace {

// The order must match DMLanguageType: German at 0 through Japanese at 6.
const std::array<const char*, 7> kCodes = {"de", "en", "es", "fr", "it", "pt-BR", "ja"};

} // namespace

QString languageCodeForType(IDMLanguageMgr::DMLanguageType type)
{
    const int index = static_cast<int>(type);
    // Out-of-range values, such as a type cast from 9 or -1, fall back to English.
    if (index < 0 || index >= int(kCodes.size())) {
        return QStringLiteral("en");
    }
    return QString::fromLatin1(kCodes[std::size_t(index)]);
}

IDMLanguageMgr::DMLanguageType languageTypeForCode(const QString& code)
{
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (code == QLatin1String(kCodes[i])) {
            return static_cast<IDMLanguageMgr::DMLanguageType>(i);
        }
    }
    // An unknown code, such as "en-GB" or "DE", reads as English.
    return IDMLanguageMgr::DMLanguageTypeEnglish;
}

void IDMLanguageMgr::SetLanguageCode(DMLanguageType type)
{
    DULanguageManager::sharedObject()->setLanguageCode(languageCodeForType(type));
}

IDMLanguageMgr::DMLanguageType IDMLanguageMgr::CurrentLanguageCode()
{
    return languageTypeForCode(DULanguageManager::sharedObject()->languageCode());
}

} // namespace Drummel
