/* A client of the fax API: checks a printer, opens a session on it, presets a few settings,
   locks and unlocks them and closes the session, printing what each call answers. With
   --keep-locked it stops once the settings are locked, leaving the records for the driver's next
   job, as a client does that prints now.
   Usage: faxapi_client [PRINTER] [--keep-locked] */
#include <faxapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int32_t show(const char* call, int32_t code) {
  printf("  %-40s -> %d\n", call, (int)code);
  return code;
}

int main(int argc, char** argv) {
  const char* printer = "Fax";
  int keep_locked = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--keep-locked") == 0)
      keep_locked = 1;
    else
      printer = argv[i];
  }
  int16_t status_first = 0, status_second = 0;
  int32_t lines = 0;

  IfxAPIStatus(&status_first, &status_second);
  printf("fax API status %d, %d\n", status_first, status_second);

  printf("printer \"%s\":\n", printer);
  show("IfxCheckPrinterDriver", IfxCheckPrinterDriver(printer));
  show("IfxCheckMailNotification", IfxCheckMailNotification(printer));
  show("IfxCheckDirectAddress", IfxCheckDirectAddress(printer));
  if (show("IfxGetLineType", IfxGetLineType(printer, &lines)) == 0)
    printf("  line types offered: mask 0x%04x\n", (unsigned)lines);

  IFXHANDLE session = IfxOpenEx(printer);
  if (!session) {
    printf("  IfxOpenEx                                -> no session\n");
    return 1;
  }
  printf("  IfxOpenEx                                -> a session\n");
  char address[64];
  if (show("IfxGetPrinterAddress", IfxGetPrinterAddress(session, address, sizeof address)) == 0)
    printf("  network address: %s\n", address);

  IfxCoverPageFromRecord from;
  memset(&from, 0, sizeof from);
  strcpy(from.company, "Tolva Trading");
  strcpy(from.department, "Sales");
  strcpy(from.contact, "B. Writer");
  strcpy(from.telephone_number, "03-5555-0100");
  strcpy(from.fax_number, "03-5555-0199");

  IfxCoverPageToRecord to;
  memset(&to, 0, sizeof to);
  strcpy(to.company, "Example Ltd.");
  strcpy(to.department, "Purchasing");
  strcpy(to.contact, "A. Reader");

  /* Two addressees: a fax number with the reader's name, and an e-mail address. */
  const char fax_number[] = "03-1234-5678";
  const char mail_address[] = "purchasing@example.com";
  IfxDestinationRecord* fax = malloc(sizeof *fax + sizeof fax_number);
  IfxDestinationRecord* mail = malloc(sizeof *mail + sizeof mail_address);
  if (!fax || !mail) return 1;
  fax->line_type = IFX_LINE_G3;
  memcpy(fax->address, fax_number, sizeof fax_number);
  mail->line_type = IFX_LINE_MAIL;
  memcpy(mail->address, mail_address, sizeof mail_address);
  IfxDestinationNameRecord names;
  memset(&names, 0, sizeof names);
  strcpy(names.company, "Example Ltd.");
  strcpy(names.contact, "A. Reader");
  IfxDestinationNameRecord no_names;
  memset(&no_names, 0, sizeof no_names);

  show("IfxSenderIndiv (fax)", IfxSenderIndiv(session, fax, &names));
  show("IfxSenderIndiv (e-mail)", IfxSenderIndiv(session, mail, &no_names));
  show("IfxSetSenderInfo", IfxSetSenderInfo(session, "12", ""));
  show("IfxCoverPage (recipient typed in, dated)", IfxCoverPage(session, 2, 1));
  show("IfxCoverPageFrom", IfxCoverPageFrom(session, &from));
  show("IfxCoverPageTo", IfxCoverPageTo(session, &to));
  show("IfxCoverPageMessage", IfxCoverPageMessage(session, "Please find the offer attached."));
  show("IfxSpecifyCoverPage", IfxSpecifyCoverPage(session, "C:\\Sheets\\offer.fcp"));
  show("IfxTTI (header printed)", IfxTTI(session, 2));
  show("IfxStartTime (18:30)", IfxStartTime(session, 1, 1830));
  show("IfxMailNotification (errors, to me)",
       IfxMailNotification(session, 1, "b.writer@tolva.example"));
  show("IfxUserCode", IfxUserCode(session, "0042"));

  /* Asked before locking: the locked settings carry it, and a locked session refuses it. */
  char track_id[64];
  if (show("IfxGetTrackID", IfxGetTrackID(session, track_id, sizeof track_id)) == 0)
    printf("  track ID: %s\n", track_id);

  show("IfxLock", IfxLock(session));

  if (keep_locked) {
    printf("  (the settings stay locked for the next job on \"%s\")\n", printer);
    free(fax);
    free(mail);
    return 0;
  }

  show("IfxUnlock", IfxUnlock(session));
  const int32_t closed = show("IfxClose", IfxClose(session));
  free(fax);
  free(mail);
  return closed == 0 ? 0 : 1;
}
