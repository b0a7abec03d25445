#include "formfield.h"

namespace vellum {
namespace Model {

FormField::FormField(QObject* parent) : QObject(parent) {}

FormField::~FormField() = default;

void FormField::finishWrites() {}

} // namespace Model
} // namespace vellum
