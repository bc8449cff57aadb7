/* What a sample module exports: the DLL's export table on Windows, default visibility on ELF
   (the modules are built with hidden visibility). */
#ifndef SAMPLE_MODULE_EXPORT_H
#define SAMPLE_MODULE_EXPORT_H

#ifdef _WIN32
#define SAMPLE_EXPORT_SYMBOL __declspec(dllexport)
#else
#define SAMPLE_EXPORT_SYMBOL __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define SAMPLE_EXPORT extern "C" SAMPLE_EXPORT_SYMBOL
#else
#define SAMPLE_EXPORT SAMPLE_EXPORT_SYMBOL
#endif

#endif
