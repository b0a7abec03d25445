#include "dmcompanyname.h"

namespace Drummel {

const std::string DMCompanyNameHalvern = "Halvern";
const std::string DMCompanyNameOmmeth = "Ommeth";
const std::string DMCompanyNameMarrowby = "Marrowby";

} // namespace Drummel
