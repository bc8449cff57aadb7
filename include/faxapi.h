/*
 * faxapi: the client fax API of the fax printer driver.
 *
 * A client opens a session on a fax printer (IfxOpenEx), presets the settings of the fax job it
 * prints next (destinations, sender, cover letter, line type, ...), locks them (IfxLock), prints,
 * and closes the session (IfxClose). Narrow text is NUL-terminated, in the system code page.
 * Every export that takes a handle answers 1 for a handle that is not a live session.
 */
#ifndef FAXAPI_H_
#define FAXAPI_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A session, as IfxOpenEx hands it out; valid until IfxClose answers 0. */
typedef struct IfxHandleRecord* IFXHANDLE;

/* Text records: each field is a NUL-terminated text starting at a fixed offset. */
#define IFX_TEXT_SLOT 65 /* a field of up to 64 bytes and its terminator */
#define IFX_DOCUMENT_BOX_NAME_SLOT 17
#define IFX_DOCUMENT_BOX_PASSWORD_SLOT 9

/* The sender on the cover letter (IfxCoverPageFrom): 325 bytes. */
typedef struct IfxCoverPageFromRecord {
  char company[IFX_TEXT_SLOT];
  char department[IFX_TEXT_SLOT];
  char contact[IFX_TEXT_SLOT];
  char telephone_number[IFX_TEXT_SLOT];
  char fax_number[IFX_TEXT_SLOT];
} IfxCoverPageFromRecord;

/* The recipient on the cover letter (IfxCoverPageTo): 260 bytes. */
typedef struct IfxCoverPageToRecord {
  char company[IFX_TEXT_SLOT];
  char department[IFX_TEXT_SLOT];
  char contact[IFX_TEXT_SLOT];
  char honorific[IFX_TEXT_SLOT];
} IfxCoverPageToRecord;

/* The document box to store the job in (IfxDocumentBox): 43 bytes. */
typedef struct IfxDocumentBoxRecord {
  char user_name[IFX_DOCUMENT_BOX_NAME_SLOT];
  char file_name[IFX_DOCUMENT_BOX_NAME_SLOT];
  char password[IFX_DOCUMENT_BOX_PASSWORD_SLOT];
} IfxDocumentBoxRecord;

/* One destination (IfxSenderIndiv): a line-type code, then the address up to its terminator.
   Allocate sizeof(IfxDestinationRecord) plus the address with its terminator. */
typedef struct IfxDestinationRecord {
  uint32_t line_type;
  char address[];
} IfxDestinationRecord;

/* The names of one destination (IfxSenderIndiv): 260 bytes; empty fields are not set. */
typedef struct IfxDestinationNameRecord {
  char company[IFX_TEXT_SLOT];
  char department[IFX_TEXT_SLOT];
  char contact[IFX_TEXT_SLOT];
  char honorific[IFX_TEXT_SLOT];
} IfxDestinationNameRecord;

/* Line-type codes (IfxLineType, IfxDestinationRecord) and their bits in IfxGetLineType's mask. */
enum {
  IFX_LINE_G3 = 1,
  IFX_LINE_G4 = 2,
  IFX_LINE_G3_2 = 4,
  IFX_LINE_G3_3 = 5,
  IFX_LINE_G3_IN = 6,
  IFX_LINE_G3_OUT = 7,
  IFX_LINE_ISDN_G3 = 8,
  IFX_LINE_INTERNAL = 9,
  IFX_LINE_MAIL = 10,
  IFX_LINE_H323 = 11,
  IFX_LINE_SIP = 12,
  IFX_LINE_MACHINE_FAX = 13,
  IFX_LINE_MACHINE_MAIL = 14,
  IFX_LINE_MACHINE_IPFAX = 15,
  IFX_LINE_SMTP_DIRECT = 16,
  IFX_LINE_CLOUDFAX = 17
};
/* The mask bit of a line-type code (there is no code 3). */
#define IFX_LINE_BIT(code) ((code) < 3 ? 1u << ((code)-1) : 1u << ((code)-2))

/* Without a session. */
void IfxAPIStatus(int16_t* first, int16_t* second);         /* writes 3 and 0 when both are given */
int32_t IfxCheckPrinterDriver(const char* printer_name);    /* 1: a printer of this fax driver */
int32_t IfxCheckMailNotification(const char* printer_name); /* as IfxCheckPrinterDriver */
int32_t IfxCheckDirectAddress(const char* printer_name);    /* 1: typed-in addresses are disabled */
int32_t IfxGetLineType(const char* printer_name, int32_t* mask); /* adds the offered lines' bits */

/* Sessions. */
IFXHANDLE IfxOpenEx(const char* printer_name); /* null when the printer cannot be opened */
int32_t IfxClose(IFXHANDLE handle);            /* 10 while the settings are locked */
int32_t IfxLock(IFXHANDLE handle);
int32_t IfxUnlock(IFXHANDLE handle);
int32_t IfxForcedUnlock(IFXHANDLE handle);
int32_t IfxStartMultiJob(IFXHANDLE handle);
int32_t IfxEndMultiJob(IFXHANDLE handle, int32_t cancel);
int32_t IfxShowFAXUI(IFXHANDLE handle); /* 20 when the user does not confirm */
int32_t IfxGetPrinterAddress(IFXHANDLE handle, char* buffer, uint32_t size);
int32_t IfxGetTrackID(IFXHANDLE handle, char* buffer, uint32_t size);

/* Settings of the next job. */
int32_t IfxCoverPage(IFXHANDLE handle, int32_t type, int32_t date);
int32_t IfxCoverPageFrom(IFXHANDLE handle, const IfxCoverPageFromRecord* from);
int32_t IfxCoverPageMessage(IFXHANDLE handle, const char* message);
int32_t IfxCoverPageTo(IFXHANDLE handle, const IfxCoverPageToRecord* to);
int32_t IfxSpecifyCoverPage(IFXHANDLE handle, const char* path);
int32_t IfxDocumentBox(IFXHANDLE handle, const IfxDocumentBoxRecord* box);
int32_t IfxDuplicate(IFXHANDLE handle, int32_t mode);
int32_t IfxSaveAsFile(IFXHANDLE handle, int16_t type, const char* path, int16_t flag);
int32_t IfxMailNotification(IFXHANDLE handle, uint32_t flags, const char* address);
int32_t IfxLineType(IFXHANDLE handle, uint32_t line_type);
int32_t IfxSender(IFXHANDLE handle, uint32_t count, const char* addresses);
int32_t IfxSenderIndiv(IFXHANDLE handle, const IfxDestinationRecord* destination,
                       const IfxDestinationNameRecord* names);
int32_t IfxSetSenderInfo(IFXHANDLE handle, const char* sender_number, const char* protection_code);
int32_t IfxStartTime(IFXHANDLE handle, int32_t enable, uint32_t time); /* time: hours * 100 + min */
int32_t IfxTTI(IFXHANDLE handle, int32_t mode);
int32_t IfxUserCode(IFXHANDLE handle, const char* user_code);
int32_t IfxUserID(IFXHANDLE handle, const char* user_id);

/* Kept for older clients: they do nothing. */
void IfxInitialize(void);
IFXHANDLE IfxOpen(void);        /* always null */
int32_t IfxCompress(void);      /* -1 */
int32_t IfxGetSendResult(void); /* -1 */
int32_t IfxHowToSend(void);     /* -1 */
int32_t IfxResolution(void);    /* -1 */

#ifdef __cplusplus
}
#endif

#endif /* FAXAPI_H_ */
