/*
 * Forwards language changes and title updates to the window creator's title refresh, creating the
 * shared language object first if none exists.
 */
#include "qtresponse.h"

#include "multilanguage.h"
#include "nswindowcreator.h"

QtResponse::QtResponse(NSWindowCreator* creator, QObject* parent) : QObject(parent), m_creator(creator)
{
    if (MultiLanguage::m_instance == nullptr) {
        MultiLanguage::m_instance = new MultiLanguage();
    }
    connect(MultiLanguage::m_instance, &MultiLanguage::languageChanged, this,
            [this] { m_creator->refreshWindowTitle(); });
}

void QtResponse::updateTitleText()
{
    m_creator->refreshWindowTitle();
}
