/*
 * Default bodies for a form field that never holds unwritten edits: nothing to finish.
 */
#include "formfield.h"

namespace vellum {
namespace Model {

FormField::FormField(QObject* parent) : QObject(parent) {}

FormField::~FormField() = default;

void FormField::finishWrites() {}

bool FormField::hasUnwrittenEdits() const
{
    return false;
}

} // namespace Model
} // namespace vellum
