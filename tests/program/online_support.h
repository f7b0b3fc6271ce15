// The online helpers now live in program_support.h; this name stays for the tests that include it.
#pragma once
#include "program_support.h"
