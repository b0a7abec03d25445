#include "dmprogressctr.h"

#include "dmprogressctrmac.h"

namespace Drummel {

std::shared_ptr<DMProgressCtr> DMProgressCtr::Shared()
{
    return DMProgressCtrMac::Shared();
}

} // namespace Drummel
