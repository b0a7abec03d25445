#ifndef DMFOUNDATION2_GLOBAL_H
#define DMFOUNDATION2_GLOBAL_H

// The library is built with hidden default visibility: only what carries this macro is its API.
#if defined(DMFOUNDATION2_LIBRARY)
#define DMFOUNDATION2_EXPORT __attribute__((visibility("default")))
#else
#define DMFOUNDATION2_EXPORT
#endif

// Lets the compiler check printf-style calls; argument positions count from 1.
#if defined(__GNUC__) || defined(__clang__)
#define DM_PRINTF_FORMAT(formatIndex, firstArgument)                                                         \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define DM_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

#endif // DMFOUNDATION2_GLOBAL_H
