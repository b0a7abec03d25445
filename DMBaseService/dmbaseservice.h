#ifndef DMBASESERVICE_H
#define DMBASESERVICE_H

#include "dmbaseservice_global.h"
#include "dmbuildversion.h"
#include "dmcompanyname.h"
#include "dmproductmeta.h"
#include "dmupdateendpoint.h"
#include "idmbuildversion.h"
#include "idmproductmeta.h"

// The library's version, as the platform's generic versioning exports it.
extern "C" {
DMBASESERVICE_EXPORT extern const double DMBaseServiceVersionNumber;
DMBASESERVICE_EXPORT extern const unsigned char DMBaseServiceVersionString[];
}

#endif // DMBASESERVICE_H
