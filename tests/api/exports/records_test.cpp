// The records of the public header keep the layouts that cross the C boundary.
#include <faxapi.h>

#include <cstddef>

// Checks sizes, offsets and line bits while compiling, so a changed layout stops the build instead
// of failing a test. Five fields 65 bytes apart make 325 here, with no padding.
static_assert(sizeof(IfxCoverPageFromRecord) == 325);
static_assert(offsetof(IfxCoverPageFromRecord, company) == 0);
static_assert(offsetof(IfxCoverPageFromRecord, department) == 65);
static_assert(offsetof(IfxCoverPageFromRecord, contact) == 130);
static_assert(offsetof(IfxCoverPageFromRecord, telephone_number) == 195);
static_assert(offsetof(IfxCoverPageFromRecord, fax_number) == 260);

static_assert(sizeof(IfxCoverPageToRecord) == 260);
static_assert(offsetof(IfxCoverPageToRecord, company) == 0);
static_assert(offsetof(IfxCoverPageToRecord, department) == 65);
static_assert(offsetof(IfxCoverPageToRecord, contact) == 130);
static_assert(offsetof(IfxCoverPageToRecord, honorific) == 195);

// The password starts at 34, which leaves 9 bytes for it up to 43.
static_assert(sizeof(IfxDocumentBoxRecord) == 43);
static_assert(offsetof(IfxDocumentBoxRecord, user_name) == 0);
static_assert(offsetof(IfxDocumentBoxRecord, file_name) == 17);
static_assert(offsetof(IfxDocumentBoxRecord, password) == 34);

static_assert(sizeof(IfxDestinationRecord) == 4);
static_assert(offsetof(IfxDestinationRecord, line_type) == 0);
// The address begins where the record's size ends, so callers must allocate room for it: 12
// characters need 4 + 12 + 1 = 17 bytes.
static_assert(offsetof(IfxDestinationRecord, address) == 4);

static_assert(sizeof(IfxDestinationNameRecord) == 260);
static_assert(offsetof(IfxDestinationNameRecord, company) == 0);
static_assert(offsetof(IfxDestinationNameRecord, department) == 65);
static_assert(offsetof(IfxDestinationNameRecord, contact) == 130);
static_assert(offsetof(IfxDestinationNameRecord, honorific) == 195);

// These line types each have a bit of their own, so a mask can combine them: G3 with G4 is 0x0003.
static_assert(IFX_LINE_BIT(IFX_LINE_G3) == 0x0001 && IFX_LINE_BIT(IFX_LINE_G4) == 0x0002);
static_assert(IFX_LINE_BIT(IFX_LINE_G3_2) == 0x0004 && IFX_LINE_BIT(IFX_LINE_CLOUDFAX) == 0x8000);
