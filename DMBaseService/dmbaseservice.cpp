#include "dmbaseservice.h"

extern "C" {
const double DMBaseServiceVersionNumber = 1.0;
const unsigned char DMBaseServiceVersionString[] = "@(#)PROGRAM:DMBaseService  PROJECT:DMBaseService-1\n";
}
