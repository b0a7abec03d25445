#ifndef DMFOUNDATION2_H
#define DMFOUNDATION2_H

// The whole foundation API in one include, but for the Qt face of the store guard (dmstoresettings.h).
#include "dmstorefile.h"
#include "idmappsettings.h"
#include "idmdata.h"
#include "idmdatetime.h"
#include "idmerror.h"
#include "idmfileprovider.h"
#include "idmhttpdownload.h"
#include "idmhttpfetch.h"
#include "idmjsonreader.h"
#include "idmjsonvalue.h"
#include "idmlogconfig.h"
#include "idmstringhelper.h"
#include "idmthreadsignalstack.h"

#endif // DMFOUNDATION2_H
