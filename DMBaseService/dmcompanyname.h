#ifndef DMCOMPANYNAME_H
#define DMCOMPANYNAME_H

#include "dmbaseservice_global.h"

#include <string>

namespace Drummel {

// Brand names; a product's company name picks its update endpoint.
DMBASESERVICE_EXPORT extern const std::string DMCompanyNameHalvern;
DMBASESERVICE_EXPORT extern const std::string DMCompanyNameOmmeth;
DMBASESERVICE_EXPORT extern const std::string DMCompanyNameMarrowby;

} // namespace Drummel

#endif // DMCOMPANYNAME_H
