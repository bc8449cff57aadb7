// Whether user authentication is switched on in the capabilities database.
#pragma once

namespace faxapi {

class CapsDBIF;

// True when both "qvm" and "userauthentication" currently read exactly "on"; false for a null
// database, a missing value or any exception.
bool IsUserAuthenticationOn(CapsDBIF* caps_db);

}  // namespace faxapi
