// Security identifiers, access-control lists and security descriptors, in their Windows byte
// layouts.
#pragma once

#include "winapi/windef.h"

using PSID = void*;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;

#define SECURITY_NULL_SID_AUTHORITY \
  {                                 \
    { 0, 0, 0, 0, 0, 0 }            \
  }
#define SECURITY_WORLD_SID_AUTHORITY \
  {                                  \
    { 0, 0, 0, 0, 0, 1 }             \
  }
#define SECURITY_CREATOR_SID_AUTHORITY \
  {                                    \
    { 0, 0, 0, 0, 0, 3 }               \
  }
#define SECURITY_NT_AUTHORITY \
  {                           \
    { 0, 0, 0, 0, 0, 5 }      \
  }

#define SECURITY_WORLD_RID 0x00000000u
#define SECURITY_CREATOR_OWNER_RID 0x00000000u
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012u
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
#define SECURITY_MAX_SID_SIZE 68

// Revision, count, authority, then SubAuthorityCount 32-bit sub-authorities.
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel,
};
using PSID_NAME_USE = SID_NAME_USE*;

#define ACL_REVISION 2
#define MAXDWORD 0xFFFFFFFFu

struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
};
using PACL = ACL*;

#define ACCESS_ALLOWED_ACE_TYPE 0x0
#define ACCESS_DENIED_ACE_TYPE 0x1
#define OBJECT_INHERIT_ACE 0x1
#define CONTAINER_INHERIT_ACE 0x2

struct ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
};

// The SID follows in place of SidStart.
struct ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
};
struct ACCESS_DENIED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
};

using SECURITY_DESCRIPTOR_CONTROL = WORD;
#define SE_OWNER_DEFAULTED 0x0001
#define SE_GROUP_DEFAULTED 0x0002
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008
#define SE_DACL_AUTO_INHERIT_REQ 0x0100
#define SE_SACL_AUTO_INHERIT_REQ 0x0200
#define SE_DACL_AUTO_INHERITED 0x0400
#define SE_SACL_AUTO_INHERITED 0x0800
#define SE_DACL_PROTECTED 0x1000
#define SE_SACL_PROTECTED 0x2000
#define SE_SELF_RELATIVE 0x8000
using PSECURITY_DESCRIPTOR_CONTROL = SECURITY_DESCRIPTOR_CONTROL*;

#define SECURITY_DESCRIPTOR_REVISION 1

// The absolute form: the parts are pointers.
struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
};
using PSECURITY_DESCRIPTOR = void*;
#define SECURITY_DESCRIPTOR_MIN_LENGTH (sizeof(SECURITY_DESCRIPTOR))

WINAPI_EXPORT BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority,
                                                   BYTE sub_authority_count, DWORD sub_authority0,
                                                   DWORD sub_authority1, DWORD sub_authority2,
                                                   DWORD sub_authority3, DWORD sub_authority4,
                                                   DWORD sub_authority5, DWORD sub_authority6,
                                                   DWORD sub_authority7, PSID* sid);
WINAPI_EXPORT PVOID WINAPI FreeSid(PSID sid);
WINAPI_EXPORT BOOL WINAPI IsValidSid(PSID sid);
WINAPI_EXPORT DWORD WINAPI GetLengthSid(PSID sid);
WINAPI_EXPORT BOOL WINAPI CopySid(DWORD destination_length, PSID destination, PSID source);
WINAPI_EXPORT BOOL WINAPI EqualSid(PSID sid1, PSID sid2);

// Accounts of the stand-in machine: its user, "Everyone", "SYSTEM", "Administrators",
// "CREATOR OWNER"; names may carry their domain ("DOMAIN\name").
WINAPI_EXPORT BOOL WINAPI LookupAccountNameW(LPCWSTR system_name, LPCWSTR account_name, PSID sid,
                                             LPDWORD sid_size, LPWSTR domain_name,
                                             LPDWORD domain_size, PSID_NAME_USE use);

WINAPI_EXPORT BOOL WINAPI InitializeAcl(PACL acl, DWORD acl_length, DWORD acl_revision);
WINAPI_EXPORT BOOL WINAPI AddAce(PACL acl, DWORD ace_revision, DWORD starting_ace_index,
                                 LPVOID ace_list, DWORD ace_list_length);
WINAPI_EXPORT BOOL WINAPI GetAce(PACL acl, DWORD ace_index, LPVOID* ace);

WINAPI_EXPORT BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor,
                                                       DWORD revision);
WINAPI_EXPORT BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor,
                                                    BOOL dacl_present, PACL dacl,
                                                    BOOL dacl_defaulted);
WINAPI_EXPORT BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor,
                                                    LPBOOL dacl_present, PACL* dacl,
                                                    LPBOOL dacl_defaulted);
// Only the inheritance bits (SE_DACL_PROTECTED, ...) can be set; others give
// ERROR_INVALID_PARAMETER.
WINAPI_EXPORT BOOL WINAPI SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                                       SECURITY_DESCRIPTOR_CONTROL bits_of_interest,
                                                       SECURITY_DESCRIPTOR_CONTROL bits_to_set);
WINAPI_EXPORT BOOL WINAPI GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                                       PSECURITY_DESCRIPTOR_CONTROL control,
                                                       LPDWORD revision);

// The security information of an object.
enum SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE = 0, SE_FILE_OBJECT = 1 };
using SECURITY_INFORMATION = DWORD;
#define OWNER_SECURITY_INFORMATION 0x00000001u

// A file's owner, through a handle opened with read access (READ_CONTROL): *owner points into
// the self-relative descriptor *descriptor (required), which the caller frees with LocalFree. The
// stand-in knows files only, and their owners only: other object types or information give
// ERROR_INVALID_PARAMETER. Answers ERROR_SUCCESS or the error.
WINAPI_EXPORT DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE object_type,
                                           SECURITY_INFORMATION security_information, PSID* owner,
                                           PSID* group, PACL* dacl, PACL* sacl,
                                           PSECURITY_DESCRIPTOR* descriptor);
