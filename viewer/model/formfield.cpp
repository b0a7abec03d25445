#include "formfield.h"

namespace vellum {
namespace Model {

FormField::FormField(QObject* parent) : QObject(parent) {}

FormField::~FormField() = default;

} // namespace Model
} // namespace vellum
