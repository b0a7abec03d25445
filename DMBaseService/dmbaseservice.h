#ifndef DMBASESERVICE_H
#define DMBASESERVICE_H

#include "dmbaseservice_global.h"
#include "dmbuildversion.h"
#include "dmcompanyname.h"
#include "dmdeviceidentifier.h"
#include "dmproductmeta.h"
#include "dmupdateendpoint.h"
#include "dmupdateinfowndctr.h"
#include "dmupdatesservice.h"
#include "dmupdatesservicegui.h"
#include "idmbuildversion.h"
#include "idmcrashwatchservice.h"
#include "idminstallprocess.h"
#include "idmproductmeta.h"
#include "idmupdatesservice.h"

// The library's version, as the platform's generic versioning exports it.
extern "C" {
DMBASESERVICE_EXPORT extern const double DMBaseServiceVersionNumber;
DMBASESERVICE_EXPORT extern const unsigned char DMBaseServiceVersionString[];
}

#endif // DMBASESERVICE_H
