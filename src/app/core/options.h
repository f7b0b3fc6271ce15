// The command line: one option line built from the user default "cmdline-opts" and the program's
// arguments, parsed against a fixed table of options into process-wide variables that other
// modules read directly.
#pragma once

#include <cstddef>

// Capacities (bytes, with the terminating NUL).
#define SYS_OPTION_LINE_SIZE 1024
#define SYS_OPTION_PARSE_MAX 511   // characters of the line the parser reads after the program part
#define SYS_OPTION_TOKEN_MAX 255   // characters of an option name or value

// How an option's value is read.
enum SysOptionType {
    SYSOPT_FLAG = 0,      // value ignored; the int becomes 1
    SYSOPT_BOOL = 1,      // "false"/"0" -> 0, "true"/"1" -> 1, anything else leaves it
    SYSOPT_INT = 2,       // strtol base 0 (codes 2, 3 and 4 read alike)
    SYSOPT_INT3 = 3,
    SYSOPT_INT4 = 4,
    SYSOPT_UNSIGNED = 5,  // strtoul base 0
    SYSOPT_FLOAT = 6,     // strtod, stored as float
    SYSOPT_DOUBLE = 7,    // strtod
    SYSOPT_STRING = 8,    // copied (lower case), cut to the variable's capacity
};

// One row of the option table; the table ends with a row whose name is null.
struct SysOption {
    const char* name;     // lower case
    int type;             // SysOptionType
    void* var;
    size_t capacity;      // bytes of a string variable, 0 otherwise
};
extern const SysOption sysOptionTable[];

// The option variables, with the values they hold before any option is seen.
extern int optHelp;
extern int optWidth;        // also the width of "app.resolution"
extern int optHeight;       // also the height of "app.resolution"
extern int optBpp;          // also the depth of "app.resolution"
extern int optAlpha;
extern int optHdw;
extern int optStencil;
extern int optWindow;       // 1: run in a window instead of full screen
extern int optStaccato;
extern char optTicket[260];
extern char optBypass[64];
extern char optServerIp[64];
extern char optServerPort[64];
extern char optServerOtp[64];
extern char optApid[64];
extern char optServerProtocol[128];
extern int optLog;
extern int optSide;
extern int optData;         // 1: loose data files instead of the archives
extern int optNowor;
extern int optNoinf;
extern int optBuild;
extern int optLogcomm;
extern int optLogfps;
extern int optLogweap;
extern char optScreen[64];  // also the variable of "app.video": decimal OpenGL display mask
extern int optNospawn;
extern int optConsole;

// Builds the option line, keeps argc and argv, and parses the line once. The process entry
// calls this first.
void sysInitArgs(int argc, char** argv);
// The argc and argv kept by sysInitArgs.
void sysGetArgs(int* argc, char*** argv);
// Fills the option line: a blank, the user default "cmdline-opts" and a blank when there is one,
// then every argument after the program name followed by a blank. What does not fit is dropped
// (whole arguments; a message is printed).
void sysBuildCommandLine(int argc, char** argv);
// The option line.
const char* sysGetCommandLine();
// Replaces the option line (tools and tests); cut to its capacity.
void sysSetCommandLine(const char* line);
// Parses the option line into the option variables; always returns 1.
int sysParseCommandLine();
