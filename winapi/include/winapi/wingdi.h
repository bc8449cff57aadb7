#pragma once

#include "winapi/windef.h"
