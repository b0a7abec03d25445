#include "annotation.h"

namespace vellum {
namespace Model {

Annotation::Annotation(QObject* parent) : QObject(parent) {}

Annotation::~Annotation() = default;

} // namespace Model
} // namespace vellum
