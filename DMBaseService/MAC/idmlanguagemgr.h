#ifndef IDMLANGUAGEMGR_H
#define IDMLANGUAGEMGR_H

#include "dmbaseservice_global.h"

#include <QString>

namespace Drummel {

// The language of the framework's windows, as the services and the program reach it.
class DMBASESERVICE_EXPORT IDMLanguageMgr
{
public:
    // Any other value stands for English.
    enum DMLanguageType : int
    {
        DMLanguageTypeGerman = 0,
        DMLanguageTypeEnglish = 1,
        DMLanguageTypeSpanish = 2,
        DMLanguageTypeFrench = 3,
        DMLanguageTypeItalian = 4,
        DMLanguageTypeBrazilianPortuguese = 5,
        DMLanguageTypeJapanese = 6,
    };

    // Switches the framework's windows to the type's language (English outside 0 to 6).
    static void SetLanguageCode(DMLanguageType type);
    static DMLanguageType CurrentLanguageCode();
};

// "de", "en", "es", "fr", "it", "pt-BR", "ja" for 0 to 6; "en" for any other value.
DMBASESERVICE_EXPORT QString languageCodeForType(IDMLanguageMgr::DMLanguageType type);
// The exact (case-sensitive) match among the seven codes; English for any other code.
DMBASESERVICE_EXPORT IDMLanguageMgr::DMLanguageType languageTypeForCode(const QString& code);

} // namespace Drummel

#endif // IDMLANGUAGEMGR_H
