/*
 * Defines the image exporter job base's constructor and destructor in the program.
 */
#include "idocumentimageexporter.h"

IDocumentImageExporter::IDocumentImageExporter(QObject* parent) : QObject(parent) {}

IDocumentImageExporter::~IDocumentImageExporter() = default;
