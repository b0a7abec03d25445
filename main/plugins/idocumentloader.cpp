/*
 * Defines the loader job base's constructor and destructor in the program.
 */
#include "idocumentloader.h"

IDocumentLoader::IDocumentLoader(QObject* parent) : QObject(parent) {}

IDocumentLoader::~IDocumentLoader() = default;
