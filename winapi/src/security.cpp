// Security identifiers, access-control lists and security descriptors as Windows lays them out.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_security.h"
#include "machine.h"
#include "tokens.h"

namespace {

constexpr DWORD kSidHeader = 8;  // revision, count, authority

// A count of 5 gives 8 + 4 * 5 = 28 bytes. The count isn't held against SID_MAX_SUB_AUTHORITIES
// here, so callers check it or compare the result with the room they have.
DWORD SidLength(BYTE sub_authorities) { return kSidHeader + 4u * sub_authorities; }

// The false it answers turns into FALSE in the BOOL functions, so an error exit can set the last
// error and return in one statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

struct Account {
  std::u16string name;
  std::u16string domain;
  std::vector<BYTE> sid;
  SID_NAME_USE use;
};

// Builds a SID in its binary layout. The authority is a six-byte big-endian number in bytes 2 to
// 7, so a small one goes into byte 7 while the zero-filled vector supplies the rest. The
// sub-authorities follow as DWORDs in native byte order. MakeSid(1, {0}) gives 12 bytes: 1, 1,
// five zeros, 1, then four zeros.
std::vector<BYTE> MakeSid(BYTE authority, std::initializer_list<DWORD> sub_authorities) {
  std::vector<BYTE> sid(SidLength(static_cast<BYTE>(sub_authorities.size())));
  sid[0] = SID_REVISION;
  sid[1] = static_cast<BYTE>(sub_authorities.size());
  sid[7] = authority;
  std::size_t offset = kSidHeader;
  for (const DWORD value : sub_authorities) {
    std::memcpy(sid.data() + offset, &value, 4);
    offset += 4;
  }
  return sid;
}

constexpr DWORD kMachineDomain[] = {21, 1402812346u, 3014298632u, 2418711530u};
constexpr DWORD kMachineUserRid = 1001;

// Gives S-1-5-21, the three machine numbers and the relative id: five sub-authorities, so 28
// bytes. Accounts of this machine thus differ only in their last four bytes.
std::vector<BYTE> LocalUserSid(DWORD rid) {
  return MakeSid(5,
                 {kMachineDomain[0], kMachineDomain[1], kMachineDomain[2], kMachineDomain[3], rid});
}

// The accounts of the stand-in machine: its one user (machine.json "user_sid" may make it
// another account, such as the local system account) and the well-known groups.
std::vector<Account> Accounts() {
  const auto settings = winapi_internal::Settings();
  const Json::Value& computer = settings->root["computer_name"];
  const std::u16string computer_name =
      computer.isString() ? winapi_internal::FromUtf8(computer.asString()) : u"FAXHOST";
  const Json::Value& sid_text = settings->root["user_sid"];
  std::vector<BYTE> user_sid =
      sid_text.isString() ? winapi_internal::SidFromText(sid_text.asString()) : std::vector<BYTE>();
  // A setting that is missing, not a string or not parsable as a SID arrives here as an empty
  // vector, so the user entry always carries a usable SID.
  if (user_sid.empty()) user_sid = LocalUserSid(kMachineUserRid);
  // FileModeOf picks entries 0, 1 and 2 by position as user, Everyone and CREATOR OWNER. New
  // accounts belong at the end; reordering the first three would change which entries count for a
  // file's mode.
  return {
      {settings->user_name, computer_name, std::move(user_sid), SidTypeUser},
      {u"Everyone", u"", MakeSid(1, {SECURITY_WORLD_RID}), SidTypeWellKnownGroup},
      {u"CREATOR OWNER", u"", MakeSid(3, {SECURITY_CREATOR_OWNER_RID}), SidTypeWellKnownGroup},
      {u"SYSTEM", u"NT AUTHORITY", MakeSid(5, {SECURITY_LOCAL_SYSTEM_RID}), SidTypeWellKnownGroup},
      {u"Administrators", u"BUILTIN",
       MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}), SidTypeAlias},
  };
}

// Entries vary in size, so the only way to one is to walk from the first. An index equal to
// AceCount gives the place just past the last entry, which AddAce uses as the end of the used part
// and which must not be read as an entry. With two 20-byte entries behind the 8-byte header, index
// 1 lies at offset 28 and index 2 at 48. A broken chain or a larger index gives null.
const ACE_HEADER* AceAt(const ACL* acl, DWORD index) {
  const auto* bytes = reinterpret_cast<const BYTE*>(acl);
  DWORD offset = sizeof(ACL);
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    // The header has to fit before its AceSize may be read; the next test then checks that the
    // whole entry fits.
    if (offset + sizeof(ACE_HEADER) > acl->AclSize) return nullptr;
    const auto* header = reinterpret_cast<const ACE_HEADER*>(bytes + offset);
    // An entry smaller than its own header, above all one of size 0, would leave the walk standing
    // on or inside the same entry.
    if (header->AceSize < sizeof(ACE_HEADER) || offset + header->AceSize > acl->AclSize) {
      return nullptr;
    }
    if (i == index) return header;
    offset += header->AceSize;
  }
  return index == acl->AceCount ? reinterpret_cast<const ACE_HEADER*>(bytes + offset) : nullptr;
}

}  // namespace

// Takes eight sub-authorities whatever the count says; only the first count of them reach the SID.
// The memory comes from calloc and belongs to the caller until it is given to FreeSid.
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0,
                                     DWORD s1, DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6,
                                     DWORD s7, PSID* sid) {
  // The limit is 8, not the 15 a SID may hold, because there are only eight value parameters to
  // copy from.
  if (!authority || !sid || count > 8) return Fail(ERROR_INVALID_PARAMETER);
  auto* made = static_cast<BYTE*>(std::calloc(1, SidLength(count)));
  if (!made) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  made[0] = SID_REVISION;
  made[1] = count;
  std::memcpy(made + 2, authority->Value, 6);
  const DWORD values[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  std::memcpy(made + kSidHeader, values, 4u * count);
  *sid = made;
  return TRUE;
}

// Takes only pointers made by AllocateAndInitializeSid, since it hands them to free. Null is
// harmless, and the result is null in either case.
PVOID WINAPI FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

// Looks at the first two bytes only. It can't know how large the caller's memory is, so a caller
// must itself make sure that the full length the count implies is readable. The last error stays
// as it was.
BOOL WINAPI IsValidSid(PSID sid) {
  const auto* bytes = static_cast<const BYTE*>(sid);
  return bytes && bytes[0] == SID_REVISION && bytes[1] <= SID_MAX_SUB_AUTHORITIES;
}

DWORD WINAPI GetLengthSid(PSID sid) {
  return IsValidSid(sid) ? SidLength(static_cast<const BYTE*>(sid)[1]) : 0;
}

// Checks the source before measuring it, because GetLengthSid answers 0 for an invalid SID and a
// length of 0 would pass the size test.
BOOL WINAPI CopySid(DWORD destination_length, PSID destination, PSID source) {
  if (!IsValidSid(source)) return Fail(ERROR_INVALID_SID);
  const DWORD length = GetLengthSid(source);
  if (destination_length < length || !destination) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // memmove keeps the copy right even when source and destination overlap.
  std::memmove(destination, source, length);
  return TRUE;
}

BOOL WINAPI EqualSid(PSID sid1, PSID sid2) {
  if (!IsValidSid(sid1) || !IsValidSid(sid2)) return Fail(ERROR_INVALID_SID);
  // FALSE can mean "different" or "invalid". Clearing the last error here lets the caller tell the
  // two apart.
  SetLastError(ERROR_SUCCESS);
  // Lengths are compared first, so memcmp never runs past the end of the shorter SID.
  return GetLengthSid(sid1) == GetLengthSid(sid2) &&
         std::memcmp(sid1, sid2, GetLengthSid(sid1)) == 0;
}

// Meant to be called twice: first with null or small buffers to learn both sizes, then with enough
// room. The sizes count bytes for the SID and characters for the domain. For
// BUILTIN\Administrators the first call reports 16 and 8, the 8 including the terminator; the
// successful call reports 16 and 7, without it.
BOOL WINAPI LookupAccountNameW(LPCWSTR system_name, LPCWSTR account_name, PSID sid,
                               LPDWORD sid_size, LPWSTR domain_name, LPDWORD domain_size,
                               PSID_NAME_USE use) {
  if (!account_name || !sid_size || !domain_size || !use) return Fail(ERROR_INVALID_PARAMETER);
  if (system_name && *system_name) return Fail(ERROR_NONE_MAPPED);  // only the local machine
  std::u16string_view name(account_name);
  std::u16string_view domain;
  // "BUILTIN\Administrators" splits into domain and name at the first backslash. Without a
  // backslash the domain stays empty, and the first account with a matching name is taken whatever
  // its domain.
  if (const auto separator = name.find(u'\\'); separator != std::u16string_view::npos) {
    domain = name.substr(0, separator);
    name.remove_prefix(separator + 1);
  }
  for (const Account& account : Accounts()) {
    // The configured user name may be empty; without the second test an empty request would find
    // that user.
    if (!winapi_internal::NamesEqual(account.name, name) || account.name.empty()) continue;
    if (!domain.empty() && !winapi_internal::NamesEqual(account.domain, domain)) continue;
    const auto sid_length = static_cast<DWORD>(account.sid.size());
    const auto domain_length = static_cast<DWORD>(account.domain.size());
    // "<=" for the domain keeps one character for the terminator. Even Everyone, whose domain is
    // empty, therefore needs a domain buffer of at least one character.
    if (!sid || *sid_size < sid_length || !domain_name || *domain_size <= domain_length) {
      *sid_size = sid_length;
      *domain_size = domain_length + 1;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(sid, account.sid.data(), sid_length);
    std::copy(account.domain.begin(), account.domain.end(), domain_name);
    domain_name[domain_length] = 0;
    *sid_size = sid_length;
    *domain_size = domain_length;
    *use = account.use;
    return TRUE;
  }
  return Fail(ERROR_NONE_MAPPED);
}

// Writes the header only. acl_length becomes the capacity that AddAce later fills, and it must fit
// the 16-bit AclSize field, hence the 0xFFFF limit.
BOOL WINAPI InitializeAcl(PACL acl, DWORD acl_length, DWORD acl_revision) {
  if (!acl || acl_length < sizeof(ACL) || acl_length > 0xFFFF || acl_revision != ACL_REVISION) {
    // Too short a length is reported as a buffer problem even when other arguments are bad as
    // well.
    return Fail(acl_length < sizeof(ACL) ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
  }
  *acl = ACL{static_cast<BYTE>(acl_revision), 0, static_cast<WORD>(acl_length), 0, 0};
  return TRUE;
}

// Inserts a run of one or more entries before starting_ace_index. The list, the existing chain and
// the free space are all checked before the first byte moves, so a refused call leaves the ACL as
// it was.
BOOL WINAPI AddAce(PACL acl, DWORD ace_revision, DWORD starting_ace_index, LPVOID ace_list,
                   DWORD ace_list_length) {
  if (!acl || acl->AclRevision != ACL_REVISION || !ace_list || ace_revision != ACL_REVISION) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Count the entries of the list and find where the used part of the list ends.
  WORD added = 0;
  for (DWORD offset = 0; offset < ace_list_length; ++added) {
    const auto* header = reinterpret_cast<const ACE_HEADER*>(static_cast<BYTE*>(ace_list) + offset);
    // The order of the tests matters: AceSize is read only once the header is known to lie inside
    // the list. The loop can end normally only when the entries fill ace_list_length exactly.
    if (offset + sizeof(ACE_HEADER) > ace_list_length || header->AceSize < sizeof(ACE_HEADER) ||
        offset + header->AceSize > ace_list_length) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    offset += header->AceSize;
  }
  const ACE_HEADER* end = AceAt(acl, acl->AceCount);
  if (!end) return Fail(ERROR_INVALID_ACL);
  auto* bytes = reinterpret_cast<BYTE*>(acl);
  const auto used = static_cast<DWORD>(reinterpret_cast<const BYTE*>(end) - bytes);
  if (used + ace_list_length > acl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  // An index past the end, such as MAXDWORD, is clamped to AceCount and so appends.
  const DWORD index = std::min<DWORD>(starting_ace_index, acl->AceCount);
  const auto at = static_cast<DWORD>(reinterpret_cast<const BYTE*>(AceAt(acl, index)) - bytes);
  // The tail moves before the new entries are written, and the ranges may overlap. With 48 bytes
  // used and 20 new bytes at offset 28, bytes 28 to 47 move to 48 and the new entry takes their
  // place.
  std::memmove(bytes + at + ace_list_length, bytes + at, used - at);
  std::memcpy(bytes + at, ace_list, ace_list_length);
  acl->AceCount = static_cast<WORD>(acl->AceCount + added);
  return TRUE;
}

// Answers a pointer into the ACL itself, not a copy. A later AddAce in front of that entry shifts
// other bytes under the pointer.
BOOL WINAPI GetAce(PACL acl, DWORD ace_index, LPVOID* ace) {
  // The index must be below AceCount, because AceAt would accept AceCount itself and answer the
  // end position, where there is no entry.
  if (!acl || !ace || ace_index >= acl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
  const ACE_HEADER* header = AceAt(acl, ace_index);
  if (!header) return Fail(ERROR_INVALID_ACL);
  *ace = const_cast<ACE_HEADER*>(header);
  return TRUE;
}

// Produces an absolute descriptor with no control bits set, so it starts without a DACL;
// SetSecurityDescriptorDacl can then add one.
BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_INVALID_PARAMETER);
  *static_cast<SECURITY_DESCRIPTOR*>(descriptor) =
      SECURITY_DESCRIPTOR{static_cast<BYTE>(revision), 0, 0, nullptr, nullptr, nullptr, nullptr};
  return TRUE;
}

// Stores the caller's pointer without copying the ACL, so the ACL must live as long as the
// descriptor is used. A present but null DACL is kept apart from an absent one: FileModeOf answers
// 0666 for the first and nothing for the second.
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL dacl_present, PACL dacl,
                                      BOOL dacl_defaulted) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION)
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  // A self-relative descriptor holds offsets where an absolute one holds pointers, so a pointer
  // can't be stored in it.
  if (sd->Control & SE_SELF_RELATIVE) return Fail(ERROR_INVALID_SECURITY_DESCR);
  // Both bits are cleared first, so a defaulted mark from an earlier call can't survive.
  sd->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (dacl_present) {
    sd->Control |= SE_DACL_PRESENT;
    if (dacl_defaulted) sd->Control |= SE_DACL_DEFAULTED;
    sd->Dacl = dacl;
  } else {
    sd->Dacl = nullptr;
  }
  return TRUE;
}

BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, LPBOOL dacl_present,
                                      PACL* dacl, LPBOOL dacl_defaulted) {
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION || !dacl_present || !dacl ||
      !dacl_defaulted) {
    return Fail(!sd ? ERROR_INVALID_SECURITY_DESCR : ERROR_INVALID_PARAMETER);
  }
  *dacl_present = (sd->Control & SE_DACL_PRESENT) ? TRUE : FALSE;
  // Without a DACL the other two outputs keep their old values, so callers must test dacl_present
  // before using them.
  if (*dacl_present) {
    *dacl = sd->Dacl;
    *dacl_defaulted = (sd->Control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                         PSECURITY_DESCRIPTOR_CONTROL control, LPDWORD revision) {
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
  if (!sd || !control || !revision) return Fail(ERROR_INVALID_PARAMETER);
  *control = sd->Control;
  *revision = sd->Revision;
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor,
                                         SECURITY_DESCRIPTOR_CONTROL bits_of_interest,
                                         SECURITY_DESCRIPTOR_CONTROL bits_to_set) {
  // Only the inheritance bits may be changed this way.
  constexpr SECURITY_DESCRIPTOR_CONTROL kSettable =
      SE_DACL_AUTO_INHERIT_REQ | SE_SACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED |
      SE_SACL_AUTO_INHERITED | SE_DACL_PROTECTED | SE_SACL_PROTECTED;
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  }
  // A bit outside the settable set is refused in either argument, even if bits_of_interest would
  // have masked it out.
  if ((bits_of_interest | bits_to_set) & ~kSettable) return Fail(ERROR_INVALID_PARAMETER);
  // bits_of_interest selects what may change and bits_to_set gives the new values. With control
  // 0x0004 and 0x1000 in both arguments the result is 0x1004; with 0 in bits_to_set the 0x1000 bit
  // would be cleared instead.
  sd->Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>((sd->Control & ~bits_of_interest) |
                                                         (bits_to_set & bits_of_interest));
  return TRUE;
}

namespace winapi_internal {

// Gives every name some SID: the listed one if Accounts has the name, otherwise one computed from
// the name alone, so the same name gets the same SID on each call.
std::vector<BYTE> AccountSid(std::u16string_view name) {
  for (const Account& account : Accounts()) {
    if (!account.name.empty() && NamesEqual(account.name, name)) return account.sid;
  }
  // A local user the machine does not list: a relative id from the upper-cased name (FNV-1a).
  std::uint32_t hash = 2166136261u;
  // Hashing the upper-cased name gives spellings that differ only in case the same SID, in step
  // with the caseless account names.
  for (const char16_t unit : UpperName(name)) {
    hash = (hash ^ unit) * 16777619u;
  }
  // The relative ids run from 2000 to 1001999, so none equals kMachineUserRid, 1001. Two different
  // names can still fall on the same id.
  return LocalUserSid(2000 + hash % 1000000);
}

// Anything malformed gives an empty vector, which Accounts takes as its cue for the default user.
// "S-1-5-32-544" becomes the parts 5, 32 and 544, hence two sub-authorities and 16 bytes.
std::vector<BYTE> SidFromText(std::string_view text) {
  // S-1-authority-sub1-...: revision 1, an authority below 2^32, up to 15 sub-authorities.
  if (text.substr(0, 4) != "S-1-") return {};
  text.remove_prefix(4);
  std::vector<unsigned long long> parts;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('-'), text.size());
    const std::string piece(text.substr(0, end));
    // Ten digits are enough for 4294967295 and too few to overflow stoull, which would throw. The
    // comparison after the conversion then refuses ten-digit values above 32 bits.
    if (piece.empty() || piece.size() > 10 ||
        piece.find_first_not_of("0123456789") != std::string::npos) {
      return {};
    }
    parts.push_back(std::stoull(piece));
    if (parts.back() > 0xFFFFFFFFull) return {};
    text.remove_prefix(end);
    // A dash must be followed by another number, so "S-1-5-" is refused here; a doubled dash fails
    // as an empty piece on the next round.
    if (!text.empty()) {
      text.remove_prefix(1);
      if (text.empty()) return {};
    }
  }
  if (parts.empty() || parts.size() > 1 + SID_MAX_SUB_AUTHORITIES) return {};
  std::vector<BYTE> sid(SidLength(static_cast<BYTE>(parts.size() - 1)));
  sid[0] = SID_REVISION;
  sid[1] = static_cast<BYTE>(parts.size() - 1);
  // Writes the authority big-endian into bytes 4 to 7: 5 puts a 5 into byte 7 and zeros into the
  // other three.
  for (int byte = 0; byte < 4; ++byte) sid[7 - byte] = static_cast<BYTE>(parts[0] >> (8 * byte));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto value = static_cast<DWORD>(parts[i]);
    std::memcpy(sid.data() + kSidHeader + 4 * (i - 1), &value, 4);
  }
  return sid;
}

// Turns a DACL into Unix permission bits. No DACL, or one with a malformed entry, gives nothing,
// so the caller has to choose a mode; a present DACL without entries gives mode 0.
std::optional<unsigned> FileModeOf(PSECURITY_DESCRIPTOR descriptor) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!descriptor || !GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) ||
      !present) {
    return std::nullopt;
  }
  // A null DACL grants everyone full access, the opposite of an empty one.
  if (!acl) return 0666u;
  // One matching bit is enough for a right to count as named; the mask need not hold them all.
  constexpr DWORD kRead = GENERIC_READ | GENERIC_ALL | 0x0001u;              // FILE_READ_DATA
  constexpr DWORD kWrite = GENERIC_WRITE | GENERIC_ALL | 0x0002u | 0x0004u;  // write, append
  const std::vector<Account> accounts = Accounts();  // user, Everyone, CREATOR OWNER, ...
  const auto same = [](const std::vector<BYTE>& known, const BYTE* sid, DWORD length) {
    return known.size() == length && std::memcmp(known.data(), sid, length) == 0;
  };
  // Per class (owner, everyone else) and right (read, write): the first entry that names it.
  std::optional<bool> decided[2][2];
  for (DWORD index = 0; index < acl->AceCount; ++index) {
    const ACE_HEADER* header = AceAt(acl, index);
    if (!header) return std::nullopt;
    // Other entry types neither grant nor refuse access here, and their bytes need not follow the
    // layout read below.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) {
      continue;
    }
    // The mask and the fixed SID header must be inside the entry before the sub-authority count is
    // read: 12 - 4 + 8 = 16 bytes at least.
    if (header->AceSize < sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + kSidHeader) {
      return std::nullopt;
    }
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    const auto* sid = reinterpret_cast<const BYTE*>(&ace->SidStart);
    const DWORD room = header->AceSize - (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD));
    const DWORD length = SidLength(sid[1]);
    // An entry of 20 bytes leaves 12 for the SID, enough for one sub-authority; a count of 2 would
    // need 16 and is refused.
    if (length > room) return std::nullopt;
    const bool everyone = same(accounts[1].sid, sid, length);
    // An entry for Everyone covers the owner too, while one for the user or CREATOR OWNER says
    // nothing about the other class.
    const bool owner =
        everyone || same(accounts[0].sid, sid, length) || same(accounts[2].sid, sid, length);
    const bool allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    const bool rights[2] = {(ace->Mask & kRead) != 0, (ace->Mask & kWrite) != 0};
    for (int right = 0; right < 2; ++right) {
      if (!rights[right]) continue;
      // Only an undecided right is set, so the order of entries counts: a denial of writing to
      // Everyone, followed by full access for the user, leaves the owner with reading alone.
      if (owner && !decided[0][right]) decided[0][right] = allow;
      if (everyone && !decided[1][right]) decided[1][right] = allow;
    }
  }
  const auto bits = [&](int who, unsigned read, unsigned write) {
    return (decided[who][0].value_or(false) ? read : 0u) |
           (decided[who][1].value_or(false) ? write : 0u);
  };
  // Group and others share one decision. Full access for the user plus reading for Everyone gives
  // 0600 | 0044 = 0644. Execute bits are never set.
  return bits(0, 0400u, 0200u) | bits(1, 0044u, 0022u);
}

}  // namespace winapi_internal
