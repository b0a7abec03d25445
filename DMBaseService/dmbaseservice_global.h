#ifndef DMBASESERVICE_GLOBAL_H
#define DMBASESERVICE_GLOBAL_H

// The library is built with hidden default visibility: only what carries this macro is its API.
#if defined(DMBASESERVICE_LIBRARY)
#define DMBASESERVICE_EXPORT __attribute__((visibility("default")))
#else
#define DMBASESERVICE_EXPORT
#endif

#endif // DMBASESERVICE_GLOBAL_H
