#ifndef KOV_EXPORT_H
#define KOV_EXPORT_H

/* KOV_API marks the functions that libkov.so / kov.dll export; everything else is hidden. */
#if defined(_WIN32)
#if defined(KOV_BUILDING)
#define KOV_API __declspec(dllexport)
#else
#define KOV_API __declspec(dllimport)
#endif
#else
#define KOV_API __attribute__((visibility("default")))
#endif

#endif /* KOV_EXPORT_H */
