/* A client of the fax API: checks a printer, opens a session on it, presets a few settings,
   locks and unlocks them and closes the session, printing what each call answers.
   Usage: faxapi_client [PRINTER] */
#include <faxapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int32_t show(const char* call, int32_t code) {
  printf("  %-40s -> %d\n", call, (int)code);
  return code;
}

int main(int argc, char** argv) {
  const char* printer = argc > 1 ? argv[1] : "Fax";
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

  IfxCoverPageToRecord to;
  memset(&to, 0, sizeof to);
  strcpy(to.company, "Example Ltd.");
  strcpy(to.contact, "A. Reader");

  const char address[] = "0123456789";
  IfxDestinationRecord* destination = malloc(sizeof *destination + sizeof address);
  if (!destination) return 1;
  destination->line_type = IFX_LINE_G3;
  memcpy(destination->address, address, sizeof address);
  IfxDestinationNameRecord names;
  memset(&names, 0, sizeof names);
  strcpy(names.contact, "A. Reader");

  show("IfxSenderIndiv", IfxSenderIndiv(session, destination, &names));
  show("IfxCoverPage (all, dated)", IfxCoverPage(session, 1, 1));
  show("IfxCoverPageTo", IfxCoverPageTo(session, &to));
  show("IfxCoverPageMessage", IfxCoverPageMessage(session, "Please find the offer attached."));
  show("IfxTTI (header printed)", IfxTTI(session, 2));
  show("IfxStartTime (18:30)", IfxStartTime(session, 1, 1830));
  show("IfxLock", IfxLock(session));

  char track_id[64];
  if (show("IfxGetTrackID", IfxGetTrackID(session, track_id, sizeof track_id)) == 0)
    printf("  track ID: %s\n", track_id);

  show("IfxUnlock", IfxUnlock(session));
  const int32_t closed = show("IfxClose", IfxClose(session));
  free(destination);
  return closed == 0 ? 0 : 1;
}
