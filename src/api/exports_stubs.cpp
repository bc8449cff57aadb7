// The exports kept for older clients, and the interface status.
#include <faxapi.h>

extern "C" {

void IfxInitialize(void) {}

IFXHANDLE IfxOpen(void) { return nullptr; }

int32_t IfxCompress(void) { return -1; }
int32_t IfxGetSendResult(void) { return -1; }
int32_t IfxHowToSend(void) { return -1; }
int32_t IfxResolution(void) { return -1; }

void IfxAPIStatus(int16_t* first, int16_t* second) {
  if (!first || !second) return;
  *first = 3;
  *second = 0;
}

}  // extern "C"
