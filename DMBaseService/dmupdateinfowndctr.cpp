#include "dmupdateinfowndctr.h"

#include "dmupdateinfowndctrmac.h"

namespace Drummel {

std::shared_ptr<DMUpdateInfoWndCtr> DMUpdateInfoWndCtr::Shared()
{
    return DMUpdateInfoWndCtrMac::SharedMac();
}

} // namespace Drummel
