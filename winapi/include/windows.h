// The stand-in platform's declarations of the Windows calls the system makes.
#pragma once

#include "winapi/windef.h"
#include "winapi/winerror.h"
#include "winapi/kernel_base.h"
#include "winapi/libloader.h"
#include "winapi/synch.h"
#include "winapi/fileapi.h"
#include "winapi/security.h"
#include "winapi/shell.h"
#include "winapi/winspool.h"
#include "winapi/winreg.h"
#include "winapi/profile.h"
#include "winapi/token.h"
#include "winapi/wingdi.h"
#include "winapi/winuser.h"
#include "winapi/com.h"
#include "winapi/function_discovery.h"
